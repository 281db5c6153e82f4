#include "platform/LockedChannel.h"

#include "platform/NoticeServer.h"
#include "platform/PrivateRuntimeDir.h"

#include <QDir>
#include <QLockFile>

LockedChannel::LockedChannel(const QString &runtimeDir, const QString &stem, Words words)
    : m_runtimeDir(QDir::cleanPath(runtimeDir)), m_stem(stem), m_words(std::move(words))
{
}

LockedChannel::~LockedChannel()
{
    release();
}

QString LockedChannel::lockFilePath() const
{
    return m_runtimeDir + QLatin1Char('/') + m_stem + QStringLiteral(".lock");
}

QString LockedChannel::socketPath() const
{
    return PrivateRuntimeDir::socketName(m_runtimeDir, m_stem);
}

bool LockedChannel::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

bool LockedChannel::isListening() const
{
    return m_server && m_server->isListening();
}

LockedChannel::Take LockedChannel::take()
{
    if (holdsLock())
        return Take::Held;

    const QString problem = PrivateRuntimeDir::problem(m_runtimeDir, true);
    if (!problem.isEmpty()) {
        PrivateRuntimeDir::warn(QStringLiteral("not using %1 to %2: %3. %4 runs without that "
                                               "guard.")
                                    .arg(m_runtimeDir, m_words.purpose, problem, m_words.who));
        return Take::Unguarded;
    }

    // A living holder keeps an flock on the file (on Windows, the file open without leave to
    // delete it), and Qt never removes a lock file it cannot lock that way: a lock held for
    // hours stays held. A holder that was killed is known by its PID at once.
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return Take::Held;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return Take::Busy;
    PrivateRuntimeDir::warn(
        QStringLiteral("cannot create %1 (%2). %3 runs without the %4.")
            .arg(lockFilePath(),
                 lock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                             : QStringLiteral("unknown error"),
                 m_words.who, m_words.guardName));
    return Take::Unguarded;
}

NoticeServer *LockedChannel::listen(int clientPatienceMs, int kinds, const QString &consequence)
{
    // Only the lock holder may touch the socket path: anyone else could take it away from the
    // holder. We hold the lock, so whatever stands at the path was left by one that was killed.
    if (m_server || !holdsLock())
        return nullptr;
    auto server = std::make_unique<NoticeServer>(clientPatienceMs, kinds);
    if (!server->listen(socketPath())) {
        PrivateRuntimeDir::warn(QStringLiteral("cannot listen on %1 (%2). %3")
                                    .arg(socketPath(), server->errorString(), consequence));
        return nullptr;
    }
    m_server = std::move(server);
    return m_server.get();
}

void LockedChannel::release()
{
    m_server.reset();
    m_lock.reset();
}

bool LockedChannel::directoryIsPrivate() const
{
    return PrivateRuntimeDir::problem(m_runtimeDir, false).isEmpty();
}

bool LockedChannel::send(char notice, int budgetMs) const
{
    return directoryIsPrivate() && NoticeServer::send(socketPath(), notice, budgetMs);
}

bool LockedChannel::anyoneListening(int budgetMs) const
{
    return directoryIsPrivate() && NoticeServer::anyoneListening(socketPath(), budgetMs);
}

ControlSession::Outcome LockedChannel::ask(char kind, const QByteArray &request,
                                           int answerBudgetMs,
                                           const std::function<void(const QByteArray &)> &onLine) const
{
    if (!directoryIsPrivate())
        return ControlSession::Outcome::NotRunning;
    return ControlSession::ask(socketPath(), kind, request, answerBudgetMs, onLine);
}
