#include "session/linux/CameraWatch.h"
#include "session/linux/MeetingState.h"
#include "session/linux/ScanDebounce.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>


namespace {

constexpr int kDeadlineMs = 20000;
constexpr qint64 kOwnPid = 4242;

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// A fake /proc: "<pid>/fd/<n>" links made from lines like "17 3 DEV/video0", where DEV stands
// for the fake device directory. A pid whose fd is "FILE" gets a plain file there instead of
// a directory (a table that cannot be listed); "NOFD" gets no fd entry at all.
bool buildProc(const QString &root, const QStringList &lines, const QString &devDir)
{
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString pidDir = root + QLatin1Char('/') + parts[0];
        if (!QDir().mkpath(pidDir))
            return false;
        if (parts[1] == QLatin1String("FILE")) {
            if (!touch(pidDir + QLatin1String("/fd")))
                return false;
            continue;
        }
        if (parts[1] == QLatin1String("NOFD"))
            continue;
        if (!QDir().mkpath(pidDir + QLatin1String("/fd")))
            return false;
        QString target = parts[2];
        target.replace(QLatin1String("DEV"), devDir);
        const QByteArray link = QFile::encodeName(pidDir + QLatin1String("/fd/") + parts[1]);
        if (::symlink(QFile::encodeName(target).constData(), link.constData()) != 0)
            return false;
    }
    return true;
}

} // namespace

class tst_CameraWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsOnlyVideoDevices();
    void scanFindsHolders_data();
    void scanFindsHolders();
    void missingProcIsUnknown();
    void openAndCloseByAnotherProgramFlipTheFact();
    void ownOpensDoNotCount();
    void noDeviceMeansNoScanUntilOneAppears();
    void meetingStateAnswersOnlyTheCamera();
    void debounceEndsWithinItsMaximumUnderAStorm_data();
    void debounceEndsWithinItsMaximumUnderAStorm();
    void danglingOrLoopingLinkLeavesNoPoll();
    void scanRunsOnAWorkerAndIsAppliedOnTheGuiThread();
    void cleanup();

private:
    QList<QProcess *> m_children;
    QProcess *holdOpen(const QString &path);
};

QProcess *tst_CameraWatch::holdOpen(const QString &path)
{
    auto *child = new QProcess(this);
    child->setStandardInputFile(path);
    child->start(QStringLiteral("sleep"), {QStringLiteral("600")});
    m_children.append(child);
    return child->waitForStarted() ? child : nullptr;
}

void tst_CameraWatch::cleanup()
{
    for (QProcess *child : std::as_const(m_children)) {
        child->kill();
        child->waitForFinished();
        delete child;
    }
    m_children.clear();
}

void tst_CameraWatch::listsOnlyVideoDevices()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    for (const char *name : {"video1", "video0", "vhci", "media0", "videox"})
        QVERIFY(touch(dev.filePath(QLatin1String(name))));
    QVERIFY(QDir().mkdir(dev.filePath(QStringLiteral("video-dir"))));
    const QString base = QDir(dev.path()).canonicalPath();
    QCOMPARE(CameraScan::videoDevices(dev.path()),
             (QStringList{base + "/video0", base + "/video1", base + "/videox"}));
    QVERIFY(CameraScan::videoDevices(dev.filePath(QStringLiteral("absent"))).isEmpty());
}

void tst_CameraWatch::scanFindsHolders_data()
{
    QTest::addColumn<QStringList>("proc");
    QTest::addColumn<Known>("expected");

    QTest::newRow("nobody holds a device")
        << QStringList{"100 0 /dev/null", "100 1 socket:[1234]", "200 5 DEV/other"} << Known::No;
    QTest::newRow("another program holds video0")
        << QStringList{"100 0 /dev/null", "300 7 DEV/video0"} << Known::Yes;
    QTest::newRow("the second device counts as well")
        << QStringList{"300 0 pipe:[9]", "300 9 DEV/video1"} << Known::Yes;
    QTest::newRow("only we hold it") << QStringList{"4242 3 DEV/video0"} << Known::No;
    QTest::newRow("self is us, not another program")
        << QStringList{"self 3 DEV/video0", "thread-self 3 DEV/video0"} << Known::No;
    QTest::newRow("a name that only starts like the device")
        << QStringList{"300 4 DEV/video0.bak", "300 5 DEV/video"} << Known::No;
    QTest::newRow("unreadable tables before the holder are passed over")
        << QStringList{"101 FILE", "102 NOFD", "999 2 DEV/video0"} << Known::Yes;
    QTest::newRow("unreadable tables alone")
        << QStringList{"101 FILE", "102 NOFD"} << Known::No;
}

void tst_CameraWatch::scanFindsHolders()
{
    QFETCH(QStringList, proc);
    QFETCH(Known, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dev = root.filePath(QStringLiteral("dev"));
    const QString procRoot = root.filePath(QStringLiteral("proc"));
    QVERIFY(QDir().mkpath(dev) && QDir().mkpath(procRoot));
    for (const char *name : {"video0", "video1", "other"})
        QVERIFY(touch(dev + QLatin1Char('/') + QLatin1String(name)));
    const QStringList devices = CameraScan::videoDevices(dev);
    QCOMPARE(devices.size(), 2);
    QVERIFY(buildProc(procRoot, proc, QDir(dev).canonicalPath()));

    QCOMPARE(CameraScan::heldByOthers(procRoot, devices, kOwnPid), expected);
}

void tst_CameraWatch::missingProcIsUnknown()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QCOMPARE(CameraScan::heldByOthers(root.filePath(QStringLiteral("no-proc")),
                                      {root.filePath(QStringLiteral("video0"))}, kOwnPid),
             Known::Unknown);
}

void tst_CameraWatch::openAndCloseByAnotherProgramFlipTheFact()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const QString video = dev.filePath(QStringLiteral("video0"));
    QVERIFY(touch(video));

    CameraWatch watch(QStringLiteral("/proc"), dev.path());
    QVERIFY(watch.eventDriven());
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    QSignalSpy spy(&watch, &CameraWatch::inUseChanged);

    QProcess *child = holdOpen(video);
    QVERIFY(child);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);
    QCOMPARE(spy.count(), 1);

    child->kill();
    QVERIFY(child->waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    QCOMPARE(spy.count(), 2);
}

void tst_CameraWatch::ownOpensDoNotCount()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const QString video = dev.filePath(QStringLiteral("video0"));
    QVERIFY(touch(video));
    CameraWatch watch(QStringLiteral("/proc"), dev.path());
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    const int before = watch.scans();

    QFile mine(video);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    // The open is seen (a scan follows) but we are not another program.
    QTRY_VERIFY_WITH_TIMEOUT(watch.scans() > before && !watch.scanning(), kDeadlineMs);
    QCOMPARE(watch.inUse(), Known::No);
}

void tst_CameraWatch::noDeviceMeansNoScanUntilOneAppears()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QVERIFY(touch(dev.filePath(QStringLiteral("null"))));
    CameraWatch watch(QStringLiteral("/proc"), dev.path());
    QCOMPARE(watch.inUse(), Known::No);
    QCOMPARE(watch.scans(), 0);

    // A camera plugged in while it is already held (a program that grabbed it at once).
    const QString staged = QDir(dev.path()).filePath(QStringLiteral(".staged"));
    QVERIFY(touch(staged));
    QProcess *child = holdOpen(staged);
    QVERIFY(child);
    QVERIFY(QFile::rename(staged, dev.filePath(QStringLiteral("video2"))));
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);

    // And unplugged: the device is gone, so no camera is in use.
    QVERIFY(QFile::remove(dev.filePath(QStringLiteral("video2"))));
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
}

void tst_CameraWatch::meetingStateAnswersOnlyTheCamera()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const QString video = dev.filePath(QStringLiteral("video0"));
    QVERIFY(touch(video));
    // No sound server there: the microphone stays Unknown and the test touches no real one.
    MeetingState state(QStringLiteral("/proc"), dev.path(),
                       QStringLiteral("unix:") + dev.filePath(QStringLiteral("no-server")));
    QSignalSpy spy(&state, &SessionState::changed);
    QTRY_COMPARE_WITH_TIMEOUT(state.cameraInUse(), Known::No, kDeadlineMs);

    QVERIFY(holdOpen(video));
    QTRY_COMPARE_WITH_TIMEOUT(state.cameraInUse(), Known::Yes, kDeadlineMs);
    QVERIFY(spy.count() >= 1);
    QCOMPARE(state.idle(), Known::Unknown);
    QCOMPARE(state.locked(), Known::Unknown);
    QCOMPARE(state.fullscreen(), Known::Unknown);
    QCOMPARE(state.doNotDisturb(), Known::Unknown);
    QCOMPARE(state.microphoneInUse(), Known::Unknown);
}

void tst_CameraWatch::debounceEndsWithinItsMaximumUnderAStorm_data()
{
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<bool>("eachEventAlone");
    // Opened and closed every 0.1 s: the quiet moment never comes, the maximum wait ends it.
    QTest::newRow("every 0.1 s") << qint64(100) << false;
    QTest::newRow("every 10 ms") << qint64(10) << false;
    // Every 0.3 s: each event is its own look, a quiet moment after it.
    QTest::newRow("every 0.3 s") << qint64(300) << true;
}

// A restarting debounce under a camera opened every 0.1 s never let the look happen: the
// answer must come within the maximum wait, however the events keep coming.
void tst_CameraWatch::debounceEndsWithinItsMaximumUnderAStorm()
{
    QFETCH(qint64, gapMs);
    QFETCH(bool, eachEventAlone);
    const qint64 quiet = CameraWatch::kDebounceMs;
    const qint64 maxWait = CameraWatch::kMaxWaitMs;
    ScanDebounce debounce(quiet, maxWait);
    QCOMPARE(debounce.dueAt(), std::nullopt);

    // 20 s of events, and time for the last look after them; the clock steps a millisecond
    // at a time, and a look starts as soon as it is due.
    QList<qint64> looks;
    qint64 firstWaiting = -1;
    qint64 longestWait = 0;
    for (qint64 now = 0; now <= 20000 + maxWait; ++now) {
        if (now <= 20000 && now % gapMs == 0) {
            debounce.event(now);
            if (firstWaiting < 0)
                firstWaiting = now;
        }
        if (debounce.dueAt() && *debounce.dueAt() <= now) {
            longestWait = std::max(longestWait, now - firstWaiting);
            looks.append(now);
            debounce.clear();
            firstWaiting = -1;
        }
    }
    QVERIFY2(longestWait <= maxWait, qPrintable(QString::number(longestWait)));
    QVERIFY(!looks.isEmpty());
    QVERIFY(looks.first() <= maxWait);
    QCOMPARE(debounce.dueAt(), std::nullopt);   // the last events were looked at too
    if (eachEventAlone) {
        QCOMPARE(looks.size(), int(20000 / gapMs) + 1);
        QCOMPARE(looks.first(), quiet);
    } else {
        // Gathered, not one look per event.
        QVERIFY(looks.size() <= 20000 / maxWait + 1);
    }
}

// A /dev/video* link that leads nowhere (a dangling one, one that points at itself) cannot
// be watched, and it used to switch on the 5 s poll of /proc for good.
void tst_CameraWatch::danglingOrLoopingLinkLeavesNoPoll()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QVERIFY(::symlink("gone", QFile::encodeName(dev.filePath(QStringLiteral("video0"))).constData()) == 0);
    QVERIFY(::symlink("video1", QFile::encodeName(dev.filePath(QStringLiteral("video1"))).constData()) == 0);
    int scans = 0;
    CameraWatch watch([&scans](const QStringList &) { ++scans; return Known::Yes; }, dev.path(),
                      [] { return qint64(0); });
    QVERIFY(watch.eventDriven());
    QVERIFY(!watch.polling());
    QCOMPARE(watch.inUse(), Known::No);
    QCOMPARE(watch.scans(), 0);
    QVERIFY(CameraScan::videoDevices(dev.path()).isEmpty());

    // A real device beside them is watched, not polled.
    QVERIFY(touch(dev.filePath(QStringLiteral("video2"))));
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);
    QVERIFY(!watch.polling());
}

// The scan of /proc takes up to half a second on a busy session: it must not run on the GUI
// thread, and its answer must come back to it.
void tst_CameraWatch::scanRunsOnAWorkerAndIsAppliedOnTheGuiThread()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QVERIFY(touch(dev.filePath(QStringLiteral("video0"))));
    QMutex mutex;
    QList<QThread *> scannedOn;
    QSemaphore release;
    Known answer = Known::Yes;
    const auto scan = [&](const QStringList &devices) {
        {
            QMutexLocker lock(&mutex);
            scannedOn.append(QThread::currentThread());
        }
        // Held until the test lets go: the GUI thread must stay free meanwhile.
        release.acquire();
        return devices.size() == 1 ? answer : Known::Unknown;
    };
    CameraWatch watch(scan, dev.path(), [] { return qint64(0); });
    QThread *appliedOn = nullptr;
    connect(&watch, &CameraWatch::inUseChanged, this,
            [&] { appliedOn = QThread::currentThread(); });

    // The constructor came back while the scan is still held.
    QVERIFY(watch.scanning());
    QCOMPARE(watch.inUse(), Known::Unknown);
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);
    QCOMPARE(appliedOn, QThread::currentThread());
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(scannedOn.size(), 1);
        QVERIFY(scannedOn.first() != QThread::currentThread());
    }

    // An open while a scan runs does not start a second one beside it; one more follows.
    answer = Known::No;
    QFile device(dev.filePath(QStringLiteral("video0")));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QTRY_VERIFY_WITH_TIMEOUT(watch.scanning(), kDeadlineMs);
    device.close();
    QVERIFY(device.open(QIODevice::ReadOnly));
    device.close();
    release.release(8);   // enough for every scan the events may still bring
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.scanning(), kDeadlineMs);
}

QTEST_GUILESS_MAIN(tst_CameraWatch)
#include "tst_CameraWatch.moc"
