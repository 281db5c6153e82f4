#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// The listening end of a one-byte notice between a user's own processes: a local socket,
// reachable by this user only, on which each connection may send one byte. The byte's value
// is the notice's kind: 0 .. kinds-1 are notices, anything else, and whatever follows the
// first byte, is ignored, and a client that sends nothing is dropped after a while. Used by
// the guards that keep one resident copy and one break at a time.
class NoticeServer : public QObject
{
    Q_OBJECT
public:
    // `kinds` notices are known: bytes 0 .. kinds-1.
    explicit NoticeServer(int clientPatienceMs, int kinds = 1, QObject *parent = nullptr);

    // Listens at `path`, removing what stands there first: only the holder of the lock that
    // owns the path may call it, since anything left there was left by a holder that died.
    // False when it cannot listen; errorString() says why.
    bool listen(const QString &path);
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }

Q_SIGNALS:
    void noticeReceived(int kind);

private:
    void acceptClients();
    void readNotice(QLocalSocket *client);

    QLocalServer m_server;
    int m_clientPatienceMs;
    int m_kinds;
};
