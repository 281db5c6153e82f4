#include "platform/InstanceGuard.h"

#include "platform/NoticeServer.h"

#include "platform/PrivateRuntimeDir.h"

#include <QDir>
#include <QLockFile>


namespace {

// A later copy waits this long at most for its notice to leave; it is about to end anyway,
// but a resident copy that hangs must not make every later start hang with it.
constexpr int kNoticeBudgetMs = 500;

// A client that has not sent its byte by then is dropped: a notice is one byte, written right
// after connecting.
constexpr int kDefaultClientPatienceMs = 2000;

using PrivateRuntimeDir::warn;

} // namespace

QString InstanceGuard::defaultRuntimeDir()
{
    return PrivateRuntimeDir::defaultPath();
}

InstanceGuard::InstanceGuard(const QString &runtimeDir, QObject *parent)
    : QObject(parent), m_runtimeDir(QDir::cleanPath(runtimeDir)),
      m_clientPatienceMs(kDefaultClientPatienceMs)
{
}

InstanceGuard::~InstanceGuard()
{
    // Socket file first, lock last: see the member order in the header.
    m_server.reset();
    m_lock.reset();
}

QString InstanceGuard::lockFilePath() const
{
    return m_runtimeDir + QStringLiteral("/palvora.lock");
}

QString InstanceGuard::socketPath() const
{
    return PrivateRuntimeDir::socketName(m_runtimeDir, QStringLiteral("palvora"));
}

bool InstanceGuard::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

bool InstanceGuard::isListening() const
{
    return m_server && m_server->isListening();
}

void InstanceGuard::setClientPatience(int milliseconds)
{
    m_clientPatienceMs = milliseconds;
}

bool InstanceGuard::CheckSingleInstance(Notice notice)
{
    if (holdsLock())
        return true;

    const QString problem = PrivateRuntimeDir::problem(m_runtimeDir, true);
    if (!problem.isEmpty()) {
        warn(QStringLiteral("not using %1 to keep a single copy running: %2. This copy runs "
                            "without that guard.")
                 .arg(m_runtimeDir, problem));
        return true;
    }

    // The default stale time is fine for a lock held for hours: a holder that is alive keeps
    // an flock on the file (on Windows, the file open without leave to delete it), and Qt
    // never removes a file it cannot lock that way. A holder that was killed is noticed at
    // once by its PID.
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        NotifyRunningInstance(notice);
        return false;
    }
    warn(QStringLiteral("cannot create %1 (%2). This copy runs without the single-copy guard.")
             .arg(lockFilePath(),
                  lock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                              : QStringLiteral("unknown error")));
    return true;
}

void InstanceGuard::ListenForNotices()
{
    // Only the lock holder may touch the socket path: anyone else could take it away from the
    // resident copy.
    if (m_server || !holdsLock())
        return;

    // We hold the lock, so whatever stands at the path was left by a copy that was killed.
    constexpr int kinds = int(Notice::ShowBreakOptions) + 1;
    auto server = std::make_unique<NoticeServer>(m_clientPatienceMs, kinds);
    if (!server->listen(socketPath())) {
        warn(QStringLiteral("cannot listen on %1 (%2). A second start will not open this "
                            "copy's settings window.")
                 .arg(socketPath(), server->errorString()));
        return;
    }
    connect(server.get(), &NoticeServer::noticeReceived, this, [this](int kind) {
        if (kind == int(Notice::ShowSettings))
            Q_EMIT noticeReceived();
        else if (kind == int(Notice::ShowBreakOptions))
            Q_EMIT breakOptionsRequested();
    });
    m_server = std::move(server);
}


bool InstanceGuard::NotifyRunningInstance(Notice notice)
{
    // A directory someone else controls could hold anybody's socket.
    if (!PrivateRuntimeDir::problem(m_runtimeDir, false).isEmpty())
        return false;
    // Nobody listens: no window yet, or a socket left by a killed copy.
    return NoticeServer::send(socketPath(), char(notice), kNoticeBudgetMs);
}
