#include "InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A later copy waits this long at most for its notice to leave; it is about to end anyway,
// but a resident copy that hangs must not make every later start hang with it.
constexpr int kNoticeBudgetMs = 500;

// A client that has not sent its byte by then is dropped: a notice is one byte, written right
// after connecting.
constexpr int kDefaultClientPatienceMs = 2000;

void warn(const QString &line)
{
    std::fprintf(stderr, "Palvora: %s\n", qPrintable(line));
    std::fflush(stderr);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty when `dir` is a directory that only we can reach: not a symlink, owned by our
// effective uid, mode exactly 0700. Otherwise the reason, in words for the user. With
// `create`, a missing directory is made first (and its mode set, whatever the umask).
// The checks run on an open descriptor, so what we check is what we chmod.
QString privateDirProblem(const QString &dir, bool create)
{
    const QByteArray path = QFile::encodeName(dir);
    bool created = false;
    if (create) {
        if (::mkdir(path.constData(), 0700) == 0)
            created = true;
        else if (errno != EEXIST)
            return QStringLiteral("it cannot be created (%1)").arg(errnoText(errno));
    }

    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link;
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (error == ENOTDIR)
            return QStringLiteral("it is not a directory");
        return QStringLiteral("it cannot be opened (%1)").arg(errnoText(error));
    }

    QString problem;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        problem = QStringLiteral("it cannot be examined (%1)").arg(errnoText(errno));
    } else if (st.st_uid != ::geteuid()) {
        problem = QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    } else {
        if (created && (st.st_mode & 07777) != 0700) {
            // A strict umask took bits off; the directory is new and ours, so set it right.
            if (::fchmod(fd, 0700) == 0)
                ::fstat(fd, &st);
        }
        if ((st.st_mode & 07777) != 0700)
            problem = QStringLiteral("its mode is %1 instead of 0700")
                          .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
    }
    ::close(fd);
    return problem;
}

} // namespace

QString InstanceGuard::defaultRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QFileInfo(xdg).isDir())
        return QDir::cleanPath(xdg) + QStringLiteral("/palvora");
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/palvora-")
        + QString::number(::geteuid());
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
    return m_runtimeDir + QStringLiteral("/palvora.socket");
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

bool InstanceGuard::CheckSingleInstance()
{
    if (holdsLock())
        return true;

    const QString problem = privateDirProblem(m_runtimeDir, true);
    if (!problem.isEmpty()) {
        warn(QStringLiteral("not using %1 to keep a single copy running: %2. This copy runs "
                            "without that guard.")
                 .arg(m_runtimeDir, problem));
        return true;
    }

    // The default stale time is fine for a lock held for hours: a holder that is alive keeps
    // an flock on the file, and Qt never removes a file whose flock it cannot take. A holder
    // that was killed is noticed at once by its PID.
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        NotifyRunningInstance();
        return false;
    }
    warn(QStringLiteral("cannot create %1 (%2). This copy runs without the single-copy guard.")
             .arg(lockFilePath(),
                  lock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                              : QStringLiteral("unknown error")));
    return true;
}

QObject *InstanceGuard::GetMainWindow() const
{
    return m_window.data();
}

void InstanceGuard::SetMainWindow(QObject *window)
{
    m_window = window;
    // Only the lock holder may touch the socket path: anyone else could take it away from the
    // resident copy.
    if (m_server || !holdsLock())
        return;

    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so whatever stands at the path was left by a copy that was killed.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        warn(QStringLiteral("cannot listen on %1 (%2). A second start will not open this "
                            "copy's settings window.")
                 .arg(socketPath(), server->errorString()));
        return;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &InstanceGuard::acceptClients);
    m_server = std::move(server);
}

void InstanceGuard::acceptClients()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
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

void InstanceGuard::readNotice(QLocalSocket *client)
{
    char byte = 1;
    if (client->read(&byte, 1) != 1)
        return;
    // One byte per connection; whatever follows is not read.
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    if (byte == 0)
        Q_EMIT noticeReceived();
}

void InstanceGuard::NotifyRunningInstance()
{
    // A directory someone else controls could hold anybody's socket.
    if (!privateDirProblem(m_runtimeDir, false).isEmpty())
        return;

    const QDeadlineTimer deadline(kNoticeBudgetMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::WriteOnly);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return; // nobody listens: no window yet, or a socket left by a killed copy

    const char notice = 0;
    if (socket.write(&notice, 1) != 1)
        return;
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    socket.abort();
}
