#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class ControlSession;
class QLocalSocket;

// A one-byte notice between a user's own processes: a local socket, reachable by this user
// only, on which each connection may send one byte. The byte's value is the notice's kind:
// 0 .. kinds-1 are notices, anything else, and whatever follows the first byte, is ignored,
// and a client that sends nothing is dropped after a while. Used by the guards that keep one
// resident copy and one break at a time. Use from the GUI thread.
//
// One kind may open a conversation instead (setConversationKind()): its connection is not
// closed after the byte but handed over as a ControlSession, which reads a request line.
class NoticeServer : public QObject
{
    Q_OBJECT
public:
    // `kinds` notices are known: bytes 0 .. kinds-1.
    explicit NoticeServer(int clientPatienceMs, int kinds = 1, QObject *parent = nullptr);
    ~NoticeServer() override;

    // Listens at `path`, removing what stands there first: only the holder of the lock that
    // owns the path may call it, since anything left there was left by a holder that died.
    // False when it cannot listen; errorString() says why.
    bool listen(const QString &path);
    bool isListening() const { return m_server.isListening(); }
    // The byte `kind` opens a conversation (conversationStarted()) rather than a notice.
    void setConversationKind(int kind) { m_conversationKind = kind; }
    QString errorString() const { return m_server.errorString(); }

    // The sending end: the notice `kind` to whoever listens at `path`, waiting `budgetMs` at
    // most. True when it has left for a listener. A listener in this very process gets it
    // through the event loop: it cannot read from a socket while its sender waits.
    static bool send(const QString &path, char kind, int budgetMs);
    // Whether anyone listens at `path`: one connection, nothing sent.
    static bool anyoneListening(const QString &path, int budgetMs);

Q_SIGNALS:
    void noticeReceived(int kind);
    // A conversation's connection, handed over; it deletes itself when closed. A receiver
    // connects to its requested() at once.
    void conversationStarted(ControlSession *session);

private:
    void acceptClients();
    void readNotice(QLocalSocket *client);
    void take(int kind);

    QLocalServer m_server;
    QString m_path;
    int m_clientPatienceMs;
    int m_kinds;
    int m_conversationKind = -1;
};
