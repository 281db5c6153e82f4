/*
 * Exercises camera detection in two layers: the CameraScan functions against a fabricated /proc
 * tree, then CameraWatch and MeetingState against the real /proc with a temporary directory in
 * place of /dev. In the second layer a child process holds a plain file named like a video device,
 * and the tests run the event loop until the answer changes. Children go into a shared list that
 * is emptied after each test, so a test that fails midway leaves no sleeper behind.
 */
#include "CameraWatch.h"
#include "MeetingState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Known = SessionState::Known;

namespace {

// Upper bound only: the QTRY macros return once the condition holds, so a generous value costs
// time only when a test fails.
constexpr int kDeadlineMs = 20000;
// The scan must disregard this pid. The data row "4242 3 DEV/video0" spells the same number as
// text, so change both together.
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
        // Only FILE and NOFD lines may have two fields; any other line needs a third, because
        // parts[2] is read without a check.
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString pidDir = root + QLatin1Char('/') + parts[0];
        // mkpath also succeeds on an existing directory, so several lines can describe one pid,
        // such as "100 0 ..." and "100 1 ...".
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
        // With devDir "/tmp/t/dev", "DEV/video0" becomes "/tmp/t/dev/video0", while
        // "socket:[1234]" stays as it is. The link may dangle, since symlink() does not need its
        // target to exist.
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
    void cleanup();

private:
    QList<QProcess *> m_children;
    QProcess *holdOpen(const QString &path);
};

QProcess *tst_CameraWatch::holdOpen(const QString &path)
{
    auto *child = new QProcess(this);
    // The child gets the file as its standard input and keeps it open while it runs, so the holder
    // has a pid other than ours. The 600 second sleep outlasts the waits.
    child->setStandardInputFile(path);
    child->start(QStringLiteral("sleep"), {QStringLiteral("600")});
    // Listed before the start is confirmed, so cleanup() also frees a child that failed to start.
    m_children.append(child);
    return child->waitForStarted() ? child : nullptr;
}

// Qt Test calls this after every test function and data row, even a failed one. Each child is
// reaped before deletion, and the list is cleared so the next run sees no dangling pointers.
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
    // Created out of order because the expected list is sorted. "videox" shows that no digit is
    // needed after the prefix, and the directory "video-dir" that a matching name is not enough.
    for (const char *name : {"video1", "video0", "vhci", "media0", "videox"})
        QVERIFY(touch(dev.filePath(QLatin1String(name))));
    QVERIFY(QDir().mkdir(dev.filePath(QStringLiteral("video-dir"))));
    // The scan returns canonical paths, so the expectation must resolve any symlink in the
    // temporary path too.
    const QString base = QDir(dev.path()).canonicalPath();
    QCOMPARE(CameraScan::videoDevices(dev.path()),
             (QStringList{base + "/video0", base + "/video1", base + "/videox"}));
    QVERIFY(CameraScan::videoDevices(dev.filePath(QStringLiteral("absent"))).isEmpty());
}

void tst_CameraWatch::scanFindsHolders_data()
{
    QTest::addColumn<QStringList>("proc");
    QTest::addColumn<Known>("expected");

    // "other" exists in the device directory but is not a video device, so holding it does not
    // count.
    QTest::newRow("nobody holds a device")
        << QStringList{"100 0 /dev/null", "100 1 socket:[1234]", "200 5 DEV/other"} << Known::No;
    QTest::newRow("another program holds video0")
        << QStringList{"100 0 /dev/null", "300 7 DEV/video0"} << Known::Yes;
    QTest::newRow("the second device counts as well")
        << QStringList{"300 0 pipe:[9]", "300 9 DEV/video1"} << Known::Yes;
    QTest::newRow("only we hold it") << QStringList{"4242 3 DEV/video0"} << Known::No;
    QTest::newRow("self is us, not another program")
        << QStringList{"self 3 DEV/video0", "thread-self 3 DEV/video0"} << Known::No;
    // Link targets must equal a device path in full; a prefix match in either direction would turn
    // this row into Yes.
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
    // Guards the rows below: with an empty device list, the ones expecting No could pass without
    // testing anything.
    QCOMPARE(devices.size(), 2);
    QVERIFY(buildProc(procRoot, proc, QDir(dev).canonicalPath()));

    QCOMPARE(CameraScan::heldByOthers(procRoot, devices, kOwnPid), expected);
}

void tst_CameraWatch::missingProcIsUnknown()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A process root that cannot be listed gives Unknown, unlike unreadable fd tables under a
    // readable root, which give No.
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
    QCOMPARE(watch.inUse(), Known::No);
    // Attached after the first answer is known, so the counts below cover only the two flips, one
    // signal each.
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
    // Construction may already have scanned, so the wait below compares against this baseline
    // instead of a fixed number.
    const int before = watch.scans();

    QFile mine(video);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    // The open is seen (a scan follows) but we are not another program.
    QTRY_VERIFY_WITH_TIMEOUT(watch.scans() > before, kDeadlineMs);
    // The answer was No from the start, so this proves something only after the wait for a new
    // scan. The file is still open here, as "mine" lives until the function ends.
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
    // Held under a name that is not a video device first. The rename keeps the descriptor open, so
    // video2 appears already in use, with no later open to announce it.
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
    QCOMPARE(state.cameraInUse(), Known::No);

    QVERIFY(holdOpen(video));
    QTRY_COMPARE_WITH_TIMEOUT(state.cameraInUse(), Known::Yes, kDeadlineMs);
    // A lower bound, unlike the exact counts expected of inUseChanged above.
    QVERIFY(spy.count() >= 1);
    // Checked once the camera reads Yes: the other facts must stay Unknown and not fall to No.
    QCOMPARE(state.idle(), Known::Unknown);
    QCOMPARE(state.locked(), Known::Unknown);
    QCOMPARE(state.fullscreen(), Known::Unknown);
    QCOMPARE(state.doNotDisturb(), Known::Unknown);
    QCOMPARE(state.microphoneInUse(), Known::Unknown);
}

// Provides a QCoreApplication, whose event loop the waits and signals need, without requiring a
// display.
QTEST_GUILESS_MAIN(tst_CameraWatch)
#include "tst_CameraWatch.moc"
