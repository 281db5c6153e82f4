#include "session/linux/CameraWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kDeviceEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
constexpr uint32_t kDirEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

bool isVideoName(const char *name)
{
    return qstrncmp(name, "video", 5) == 0;
}

// The file descriptor table of one process: readdir and readlinkat rather than QDir and
// QFileInfo, because a busy session has thousands of descriptors and each QFileInfo would
// stat a link that points at sockets and pipes.
bool holdsAny(int procFd, const char *pid, const QSet<QByteArray> &devices)
{
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "%s/fd", pid);
    const int fdDir = ::openat(procFd, fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return false;   // another user's process, or one that has just ended
    DIR *dir = ::fdopendir(fdDir);
    if (!dir) {
        ::close(fdDir);
        return false;
    }
    bool found = false;
    char target[PATH_MAX];
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (n <= 0)
            continue;
        if (devices.contains(QByteArray(target, int(n)))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

QStringList CameraScan::videoDevices(const QString &devDir)
{
    const QDir dir(devDir);
    const QString base = dir.canonicalPath();
    if (base.isEmpty())
        return {};
    QStringList out;
    const QStringList names =
        dir.entryList({QStringLiteral("video*")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = base + QLatin1Char('/') + name;
        // QFileInfo follows links: a dangling or looping one does not exist.
        if (QFileInfo::exists(path))
            out.append(path);
    }
    return out;
}

SessionState::Known CameraScan::heldByOthers(const QString &procRoot, const QStringList &devices,
                                             qint64 ownPid)
{
    const int procFd =
        ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return Known::Unknown;
    DIR *proc = ::fdopendir(procFd);
    if (!proc) {
        ::close(procFd);
        return Known::Unknown;
    }
    QSet<QByteArray> wanted;
    for (const QString &device : devices)
        wanted.insert(QFile::encodeName(device));
    const QByteArray own = QByteArray::number(ownPid);

    Known result = Known::No;
    if (!wanted.isEmpty()) {
        while (const dirent *entry = ::readdir(proc)) {
            const char *name = entry->d_name;
            if (name[0] < '1' || name[0] > '9' || own == name)
                continue;
            if (holdsAny(::dirfd(proc), name, wanted)) {
                result = Known::Yes;
                break;
            }
        }
    }
    ::closedir(proc);
    return result;
}

CameraWatch::CameraWatch(QString procRoot, QString devDir, qint64 ownPid, QObject *parent)
    : CameraWatch(
          [procRoot = std::move(procRoot),
           own = ownPid >= 0 ? ownPid : QCoreApplication::applicationPid()](
              const QStringList &devices) {
              return CameraScan::heldByOthers(procRoot, devices, own);
          },
          std::move(devDir),
          [] {
              QElapsedTimer timer;
              timer.start();
              return timer.msecsSinceReference();
          },
          parent)
{
}

CameraWatch::CameraWatch(Scan scan, QString devDir, Clock clock, QObject *parent)
    : QObject(parent), m_scan(std::move(scan)), m_devDir(std::move(devDir)),
      m_clock(std::move(clock))
{
    m_debounceTimer.setSingleShot(true);
    // Precise: a coarse timer may fire before the quiet moment is over, and the maximum wait
    // is what the debounce promises.
    m_debounceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_debounceTimer, &QTimer::timeout, this, &CameraWatch::startScan);
    m_fallbackPoll.setInterval(kFallbackPollMs);
    connect(&m_fallbackPoll, &QTimer::timeout, this, &CameraWatch::startScan);
    connect(&m_running, &QFutureWatcher<SessionState::Known>::finished, this,
            &CameraWatch::scanFinished);
    start();
}

void CameraWatch::start()
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        m_dirWatch = ::inotify_add_watch(m_inotify, QFile::encodeName(m_devDir).constData(),
                                         kDirEvents | IN_ONLYDIR);
        if (m_dirWatch < 0) {
            ::close(m_inotify);
            m_inotify = -1;
        }
    }
    if (m_inotify >= 0) {
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CameraWatch::readEvents);
    }
    updateDevices();
    startScan();
}

CameraWatch::~CameraWatch()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void CameraWatch::readEvents()
{
    // Events are only a cue to look again; what they name does not matter beyond "a device
    // came or went" against "a device was opened or closed".
    alignas(inotify_event) char buffer[4096];
    bool devicesChanged = false;
    bool touched = false;
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->wd == m_dirWatch) {
                if (event->len > 0 && isVideoName(event->name))
                    devicesChanged = true;
            } else if (event->mask & (kDeviceEvents | IN_IGNORED)) {
                touched = true;
            }
        }
    }
    if (devicesChanged)
        updateDevices();
    if (devicesChanged || touched)
        scanSoon();
}

void CameraWatch::scanSoon()
{
    m_debounce.event(m_clock());
    const qint64 wait = qMax<qint64>(0, *m_debounce.dueAt() - m_clock());
    m_debounceTimer.start(int(qMin<qint64>(wait, kMaxWaitMs)));
}

void CameraWatch::updateDevices()
{
    if (m_inotify >= 0) {
        for (int wd : std::as_const(m_deviceWatches))
            ::inotify_rm_watch(m_inotify, wd);
        m_deviceWatches.clear();
    }
    m_devices = CameraScan::videoDevices(m_devDir);
    if (m_inotify >= 0) {
        for (const QString &device : std::as_const(m_devices)) {
            const int wd =
                ::inotify_add_watch(m_inotify, QFile::encodeName(device).constData(), kDeviceEvents);
            if (wd >= 0)
                m_deviceWatches.append(wd);
        }
    }
    // Devices that lead nowhere are not in the list at all, so a failed watch here is a
    // device that exists and still cannot be watched (no inotify, the watch limit reached).
    const bool poll = !m_devices.isEmpty() && (m_inotify < 0 || m_deviceWatches.size() < m_devices.size());
    if (poll && !m_fallbackPoll.isActive())
        m_fallbackPoll.start();
    else if (!poll)
        m_fallbackPoll.stop();
}

void CameraWatch::startScan()
{
    m_debounceTimer.stop();
    m_debounce.clear();
    if (m_devices.isEmpty()) {
        // No camera at all: nothing to read in /proc.
        if (!m_scanning)
            apply(SessionState::Known::No);
        else
            m_again = true;
        return;
    }
    if (m_scanning) {
        m_again = true;
        return;
    }
    m_scanning = true;
    ++m_scans;
    // The worker gets copies: it may outlive this object, never touching it.
    m_running.setFuture(QtConcurrent::run([scan = m_scan, devices = m_devices] {
        return scan(devices);
    }));
}

void CameraWatch::scanFinished()
{
    m_scanning = false;
    apply(m_devices.isEmpty() ? SessionState::Known::No : m_running.result());
    if (m_again) {
        // A device was opened, closed, plugged or unplugged during the scan, so its answer
        // may be stale already: look again, gathered like any other event.
        m_again = false;
        scanSoon();
    }
}

void CameraWatch::apply(SessionState::Known now)
{
    if (now != m_inUse) {
        m_inUse = now;
        Q_EMIT inUseChanged();
    }
}
