#include "NoticeServer.h"

#include <QLocalSocket>
#include <QTimer>

NoticeServer::NoticeServer(int clientPatienceMs, int kinds, QObject *parent)
    : QObject(parent), m_clientPatienceMs(clientPatienceMs), m_kinds(kinds)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &NoticeServer::acceptClients);
}

bool NoticeServer::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void NoticeServer::acceptClients()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        // Never more than the one byte that matters sits in memory.
        client->setReadBufferSize(1);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readNotice(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(m_clientPatienceMs, client, [client] {
            client->abort();
            client->deleteLater();
        });
        if (client->bytesAvailable() > 0)
            readNotice(client);
    }
}

void NoticeServer::readNotice(QLocalSocket *client)
{
    char byte = 0;
    if (client->read(&byte, 1) != 1)
        return;
    // One byte per connection; whatever follows is not read.
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    const int kind = static_cast<unsigned char>(byte);
    if (kind < m_kinds)
        Q_EMIT noticeReceived(kind);
}
