#include "platform/ControlSession.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// How long the asking end waits to reach the resident copy: a copy that hangs must not make
// every script that asks it hang with it.
constexpr int kConnectBudgetMs = 2000;

} // namespace

ControlSession::ControlSession(QLocalSocket *socket, int patienceMs, QObject *parent)
    : QObject(parent), m_socket(socket), m_patience(new QTimer(this))
{
    m_socket->setParent(this);
    // The request is short; a client that sends more than that sends something else.
    m_socket->setReadBufferSize(MaxRequestBytes + 1);
    connect(m_socket, &QLocalSocket::readyRead, this, &ControlSession::readRequest);
    connect(m_socket, &QLocalSocket::disconnected, this, &ControlSession::drop);
    m_patience->setSingleShot(true);
    connect(m_patience, &QTimer::timeout, this, &ControlSession::drop);
    m_patience->start(patienceMs);
    if (m_socket->state() != QLocalSocket::ConnectedState)
        QTimer::singleShot(0, this, &ControlSession::drop);
    else if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &ControlSession::readRequest);
}

ControlSession::~ControlSession()
{
    m_socket->disconnect(this);
}

bool ControlSession::isOpen() const
{
    return !m_closed;
}

void ControlSession::readRequest()
{
    if (m_closed || m_requested)
        return;
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > MaxRequestBytes)
            drop();
        return;
    }
    QByteArray line = m_socket->readLine(MaxRequestBytes + 1);
    if (!line.endsWith('\n')) {
        drop();
        return;
    }
    line.chop(1);
    m_requested = true;
    m_patience->stop();
    Q_EMIT requested(line);
}

void ControlSession::answer(const QByteArray &line)
{
    if (m_closed)
        return;
    m_socket->write(line + '\n');
    m_socket->flush();
}

void ControlSession::finish()
{
    if (m_closed)
        return;
    // The answer leaves before the connection closes: disconnectFromServer waits for what is
    // still to be written.
    m_socket->disconnectFromServer();
    drop();
}

void ControlSession::drop()
{
    if (m_closed)
        return;
    m_closed = true;
    m_patience->stop();
    if (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() == 0)
        m_socket->abort();
    Q_EMIT closed();
    deleteLater();
}

ControlSession::Outcome ControlSession::ask(const QString &path, char kind,
                                            const QByteArray &request, int answerBudgetMs,
                                            const std::function<void(const QByteArray &)> &onLine)
{
    QLocalSocket socket;
    // Read and write: the answer comes back on the same connection.
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectBudgetMs))
        return Outcome::NotRunning;
    socket.write(QByteArray(1, kind) + request + '\n');
    QDeadlineTimer written(kConnectBudgetMs);
    while (socket.bytesToWrite() > 0 && !written.hasExpired()) {
        if (!socket.waitForBytesWritten(int(written.remainingTime())))
            break;
    }
    bool answered = false;
    const auto takeLines = [&] {
        while (socket.canReadLine()) {
            QByteArray line = socket.readLine();
            line.chop(1);
            answered = true;
            onLine(line);
        }
    };
    for (;;) {
        takeLines();
        if (socket.state() != QLocalSocket::ConnectedState)
            break;
        if (!socket.waitForReadyRead(answerBudgetMs)) {
            if (socket.state() == QLocalSocket::ConnectedState)
                break; // no word within the budget
        }
    }
    // What came in with the hang-up.
    takeLines();
    return answered ? Outcome::Answered : Outcome::NoAnswer;
}
