#pragma once

#include "session/linux/ScanDebounce.h"
#include "session/SessionState.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QSocketNotifier;

// Who holds a video device: the open file descriptors of the processes we may read under
// `procRoot` (only our own user's), our own process left out. A camera held by another
// program is what a video call looks like from here.
namespace CameraScan {
// The video devices ("video*") in `devDir`, as absolute paths with the directory resolved,
// sorted. Names that lead to nothing (dangling or looping links) are left out: nobody can
// hold those open. Empty when there are none or the directory cannot be read.
QStringList videoDevices(const QString &devDir);
// Yes when a process other than `ownPid` has one of `devices` open; No when none has; Unknown
// when `procRoot` cannot be listed at all. Processes whose descriptors cannot be read (other
// users', ones that ended during the scan) are passed over.
SessionState::Known heldByOthers(const QString &procRoot, const QStringList &devices,
                                 qint64 ownPid);
} // namespace CameraScan

// Watches the video devices and says whether another program holds one open. Driven by
// inotify: an open or close of a device (and a device plugged in or out) asks for a scan of
// `procRoot`, gathered over a short quiet moment so a burst of opens costs one scan, and never
// put off for longer than kMaxWaitMs. The scan reads thousands of descriptor tables, so it runs
// on a worker thread; its answer is applied on this object's thread, and one scan at a time
// runs. Without any device nothing is scanned at all; a device name that leads nowhere (a
// dangling or looping link) is no device. Only a device that exists but cannot be watched (or
// no inotify at all) brings a scan every kFallbackPollMs.
class CameraWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;
    static constexpr int kMaxWaitMs = 1000;
    static constexpr int kFallbackPollMs = 5000;

    // Who holds one of these devices; called on a worker thread.
    using Scan = std::function<SessionState::Known(const QStringList &devices)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit CameraWatch(QString procRoot = QStringLiteral("/proc"),
                         QString devDir = QStringLiteral("/dev"), qint64 ownPid = -1,
                         QObject *parent = nullptr);
    // With the scan and the clock of the caller's choice (tests).
    CameraWatch(Scan scan, QString devDir, Clock clock, QObject *parent = nullptr);
    ~CameraWatch() override;

    SessionState::Known inUse() const { return m_inUse; }
    // Whether device opens are seen as they happen (false: the slow poll stands in).
    bool eventDriven() const { return m_notifier != nullptr; }
    // Whether the slow poll runs.
    bool polling() const { return m_fallbackPoll.isActive(); }
    // Whether a scan runs now.
    bool scanning() const { return m_scanning; }
    // The number of scans of the process tree started so far; the benchmark and tests read it.
    int scans() const { return m_scans; }

Q_SIGNALS:
    void inUseChanged();

private:
    void start();
    void readEvents();
    void updateDevices();
    void scanSoon();
    void startScan();
    void scanFinished();
    void apply(SessionState::Known now);

    Scan m_scan;
    QString m_devDir;
    Clock m_clock;
    int m_inotify = -1;
    int m_dirWatch = -1;
    QSocketNotifier *m_notifier = nullptr;
    QStringList m_devices;
    QList<int> m_deviceWatches;
    ScanDebounce m_debounce{kDebounceMs, kMaxWaitMs};
    QTimer m_debounceTimer;
    QTimer m_fallbackPoll;
    QFutureWatcher<SessionState::Known> m_running;
    bool m_scanning = false;
    // Something changed while a scan ran: scan again once it is done.
    bool m_again = false;
    SessionState::Known m_inUse = SessionState::Known::Unknown;
    int m_scans = 0;
};
