#include "platform/BreakGuard.h"

#include "platform/NoticeServer.h"
#include "platform/PrivateRuntimeDir.h"

#include <QDir>
#include <QLockFile>

namespace {

// The asking process waits this long at most: a holder that hangs must not hang the tray.
constexpr int kRequestBudgetMs = 500;

// A client that has not sent its byte by then is dropped. The cheap check connects and
// leaves without a word, which ends the connection at once anyway.
constexpr int kClientPatienceMs = 2000;

} // namespace

BreakGuard::BreakGuard(const QString &runtimeDir, QObject *parent)
    : QObject(parent), m_runtimeDir(QDir::cleanPath(runtimeDir))
{
}

BreakGuard::BreakGuard(QObject *parent) : BreakGuard(PrivateRuntimeDir::defaultPath(), parent) {}

BreakGuard::~BreakGuard()
{
    release();
}

QString BreakGuard::lockFilePath() const
{
    return m_runtimeDir + QStringLiteral("/break.lock");
}

QString BreakGuard::socketPath() const
{
    return PrivateRuntimeDir::socketName(m_runtimeDir, QStringLiteral("break"));
}

bool BreakGuard::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

bool BreakGuard::isListening() const
{
    return m_server && m_server->isListening();
}

bool BreakGuard::tryTake()
{
    if (holdsLock())
        return true;

    const QString problem = PrivateRuntimeDir::problem(m_runtimeDir, true);
    if (!problem.isEmpty()) {
        PrivateRuntimeDir::warn(
            QStringLiteral("not using %1 to keep to one break at a time: %2. This break runs "
                           "without that guard.")
                .arg(m_runtimeDir, problem));
        return true;
    }

    // A living holder keeps an flock on the file (on Windows, the file open without leave to
    // delete it), and Qt never removes a lock file it cannot lock that way: a break longer than
    // the stale time keeps its lock. A killed holder is known by its PID at once.
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        PrivateRuntimeDir::warn(
            QStringLiteral("cannot create %1 (%2). This break runs without the one-break guard.")
                .arg(lockFilePath(), lock->error() == QLockFile::PermissionError
                                         ? QStringLiteral("permission denied")
                                         : QStringLiteral("unknown error")));
        return true;
    }
    m_lock = std::move(lock);

    // We hold the lock, so whatever stands at the path was left by a holder that was killed.
    auto server = std::make_unique<NoticeServer>(kClientPatienceMs);
    if (!server->listen(socketPath())) {
        PrivateRuntimeDir::warn(QStringLiteral("cannot listen on %1 (%2). Preview will not bring "
                                               "this break to the front.")
                                    .arg(socketPath(), server->errorString()));
        return true;
    }
    connect(server.get(), &NoticeServer::noticeReceived, this, &BreakGuard::bringForwardRequested);
    m_server = std::move(server);
    return true;
}

void BreakGuard::release()
{
    // Socket file first, lock last: a process taking the lock in between must not lose its
    // fresh socket to our clean-up.
    m_server.reset();
    m_lock.reset();
}


bool BreakGuard::isBreakRunning() const
{
    if (!PrivateRuntimeDir::problem(m_runtimeDir, false).isEmpty())
        return false;
    return NoticeServer::anyoneListening(socketPath(), kRequestBudgetMs);
}

bool BreakGuard::requestBringForward() const
{
    // A directory someone else controls could hold anybody's socket.
    if (!PrivateRuntimeDir::problem(m_runtimeDir, false).isEmpty())
        return false;
    return NoticeServer::send(socketPath(), 0, kRequestBudgetMs);
}
