#pragma once

#include "SessionState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

// Who holds a video device: the open file descriptors of the processes we may read under
// `procRoot` (only our own user's), our own process left out. A camera held by another
// program is what a video call looks like from here.
namespace CameraScan {
// The video devices ("video*") in `devDir`, as absolute paths with the directory resolved,
// sorted. Empty when there are none or the directory cannot be read.
QStringList videoDevices(const QString &devDir);
// Yes when a process other than `ownPid` has one of `devices` open; No when none has; Unknown
// when `procRoot` cannot be listed at all. Processes whose descriptors cannot be read (other
// users', ones that ended during the scan) are passed over.
SessionState::Known heldByOthers(const QString &procRoot, const QStringList &devices,
                                 qint64 ownPid);
} // namespace CameraScan

// Watches the video devices and says whether another program holds one open. Driven by
// inotify: an open or close of a device (and a device plugged in or out) asks for a scan of
// `procRoot`, gathered over a short moment so a burst of opens costs one scan. Without any
// device nothing is scanned at all; only where inotify is missing does it fall back to a scan
// every `fallbackPollMs`, and then only while devices exist.
class CameraWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;
    static constexpr int kFallbackPollMs = 5000;

    explicit CameraWatch(QString procRoot = QStringLiteral("/proc"),
                         QString devDir = QStringLiteral("/dev"), qint64 ownPid = -1,
                         QObject *parent = nullptr);
    ~CameraWatch() override;

    SessionState::Known inUse() const { return m_inUse; }
    // Whether device opens are seen as they happen (false: the slow poll stands in).
    bool eventDriven() const { return m_notifier != nullptr; }
    // The number of scans of the process tree so far; the benchmark and tests read it.
    int scans() const { return m_scans; }

Q_SIGNALS:
    void inUseChanged();

private:
    void readEvents();
    void updateDevices();
    void rescan();

    QString m_procRoot;
    QString m_devDir;
    qint64 m_ownPid;
    int m_inotify = -1;
    int m_dirWatch = -1;
    QSocketNotifier *m_notifier = nullptr;
    QStringList m_devices;
    QList<int> m_deviceWatches;
    QTimer m_debounce;
    QTimer m_fallbackPoll;
    SessionState::Known m_inUse = SessionState::Known::Unknown;
    int m_scans = 0;
};
