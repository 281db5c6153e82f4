#include "platform/NoticeServer.h"

#include "platform/ControlSession.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QLocalSocket>
#include <QTimer>

namespace {

// The servers that listen in this process, by path.
QHash<QString, NoticeServer *> &listenersHere()
{
    static QHash<QString, NoticeServer *> listeners;
    return listeners;
}

} // namespace

NoticeServer::NoticeServer(int clientPatienceMs, int kinds, QObject *parent)
    : QObject(parent), m_clientPatienceMs(clientPatienceMs), m_kinds(kinds)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &NoticeServer::acceptClients);
}

NoticeServer::~NoticeServer()
{
    if (!m_path.isEmpty() && listenersHere().value(m_path) == this)
        listenersHere().remove(m_path);
}

bool NoticeServer::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    if (!m_server.listen(path))
        return false;
    m_path = path;
    listenersHere().insert(path, this);
    return true;
}

bool NoticeServer::send(const QString &path, char kind, int budgetMs)
{
    if (NoticeServer *here = listenersHere().value(path)) {
        // Dropped with the server, should it go before the event loop comes to it.
        const int value = static_cast<unsigned char>(kind);
        QMetaObject::invokeMethod(here, [here, value] { here->take(value); },
                                  Qt::QueuedConnection);
        return true;
    }

    const QDeadlineTimer deadline(budgetMs);
    QLocalSocket socket;
    // Read access too, though nothing comes back: on Windows the socket learns whether the
    // pipe is still there by peeking into it, which a write-only pipe refuses, and it would
    // take that for the listener's hang-up.
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false; // nobody listens, or a socket left by a holder that was killed
    if (socket.write(&kind, 1) != 1)
        return false;
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    // Written is received: Qt's Windows pipes have no buffer, so a write ends only when the
    // listener has read it, and a Unix socket keeps what it was given.
    const bool sent = socket.bytesToWrite() == 0;
    socket.abort();
    return sent;
}

bool NoticeServer::anyoneListening(const QString &path, int budgetMs)
{
    if (listenersHere().contains(path))
        return true;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    const bool listening = socket.waitForConnected(budgetMs);
    socket.abort();
    return listening;
}

void NoticeServer::acceptClients()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        // Never more than the one byte that matters sits in memory.
        client->setReadBufferSize(1);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readNotice(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        auto *patience = new QTimer(client);
        patience->setObjectName(QStringLiteral("patience"));
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, client, [client] {
            client->abort();
            client->deleteLater();
        });
        patience->start(m_clientPatienceMs);
        if (client->bytesAvailable() > 0)
            readNotice(client);
    }
}

void NoticeServer::readNotice(QLocalSocket *client)
{
    char byte = 0;
    if (client->read(&byte, 1) != 1)
        return;
    client->disconnect(this);
    if (int(static_cast<unsigned char>(byte)) == m_conversationKind) {
        // The session keeps its own patience for the request line.
        delete client->findChild<QTimer *>(QStringLiteral("patience"), Qt::FindDirectChildrenOnly);
        disconnect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // Ours to the end: a conversation still open when the server goes goes with it.
        Q_EMIT conversationStarted(new ControlSession(client, m_clientPatienceMs, this));
        return;
    }
    // One byte per connection; whatever follows is not read.
    client->abort();
    client->deleteLater();
    take(static_cast<unsigned char>(byte));
}

void NoticeServer::take(int kind)
{
    if (kind < m_kinds)
        Q_EMIT noticeReceived(kind);
}
