#include "core/PathBytes.h"
#include "GatedLister.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"
#include "ShowLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif


// The window is up and live while a job walks or decodes: the gauge ticks, Close is heard,
// and the show ends on time. A walk still running when the show ends is abandoned: it is
// told to stop, and what it finds is neither shown nor stored.
class tst_ShowLiveness : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void windowUpWhileFirstWalkIsHeld();
    void showEndsDuringHeldWalk_data();
    void showEndsDuringHeldWalk();
    void liveWhileListingAHugeFolder();

private:
    static bool abandonedJobsDone(const GatedLister &gate);
};

void tst_ShowLiveness::initTestCase()
{
    ShowLog::install();
}

void tst_ShowLiveness::init()
{
    ShowLog::clear();
}

bool tst_ShowLiveness::abandonedJobsDone(const GatedLister &gate)
{
    return QThreadPool::globalInstance()->waitForDone(ShowDriver::DeadlineMs) && gate.running() == 0;
}

void tst_ShowLiveness::windowUpWhileFirstWalkIsHeld()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(120, 7);
    GatedLister gate;
    gate.arm();
    TfrmImgViewer window(*info, gate.lister()); // the real one-second timer
    window.start();
    QVERIFY(gate.waitEntered());

    // start() has returned with the walk held: the screen is covered and the gauge runs.
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *gauge = window.findChild<QProgressBar *>(QStringLiteral("barGauge"));
    QTRY_VERIFY_WITH_TIMEOUT(gauge->value() >= 2, ShowDriver::DeadlineMs);
    QVERIFY(window.changePending());
    QCOMPARE(window.changesMade(), 0);
    QCOMPARE(gate.calls(), 1);

    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QCOMPARE(finished.count(), 1); // at once, with the walk still held
    QVERIFY(!window.isVisible());
    gate.open();
    QVERIFY(abandonedJobsDone(gate));
    QVERIFY(gate.sawCancel());
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 0);
    QCOMPARE(fixture.storedImgFileName(), QByteArray());
}

void tst_ShowLiveness::showEndsDuringHeldWalk_data()
{
    QTest::addColumn<int>("heldCall");
    QTest::addColumn<bool>("byClose");
    QTest::addColumn<QByteArray>("stored"); // the picture stored when the show is over

    // Listings: the root for a.jpg (1); for the next change the root again (2), then B (3).
    QTest::newRow("first walk, gauge full") << 1 << false << QByteArray("0.jpg");
    QTest::newRow("first walk, Close") << 1 << true << QByteArray("0.jpg");
    QTest::newRow("next walk, gauge full") << 3 << false << QByteArray("a.jpg");
    QTest::newRow("next walk, Close") << 3 << true << QByteArray("a.jpg");
}

void tst_ShowLiveness::showEndsDuringHeldWalk()
{
    QFETCH(int, heldCall);
    QFETCH(bool, byClose);
    QFETCH(QByteArray, stored);

    ShowFixture fixture;
    QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "B")));
    fixture.addPicture("a.jpg", 64, 48);
    fixture.addPicture("B/b.jpg", 64, 48);
    auto info = fixture.settings(3, 1);
    info->SetPosition(QByteArray(), "0.jpg"); // comes before a.jpg
    GatedLister gate;
    gate.armAt(heldCall);
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    window.start();
    QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));
    const int shown = ShowLog::count(QStringLiteral("showing "));
    QCOMPARE(shown, heldCall == 1 ? 0 : 1);

    if (byClose) {
        window.btnCloseClick();
    } else {
        // Every tick a change falls due and waits for the held walk; the third tick ends the
        // show all the same.
        window.OnTimerCenter();
        window.OnTimerCenter();
        QVERIFY(!window.isFinished());
        window.OnTimerCenter();
    }
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());

    gate.open();
    QVERIFY(abandonedJobsDone(gate));
    QVERIFY(gate.sawCancel());
    QTest::qWait(0); // whatever the job posted is delivered now, and must change nothing
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), shown);
    QCOMPARE(fixture.storedImgFileName(), stored);
    QCOMPARE(gate.mostAtOnce(), 1);
}

void tst_ShowLiveness::liveWhileListingAHugeFolder()
{
    // A real folder of 100,000 entries, read by the real lister: the window is up while the
    // first walk reads it, and Close ends the show at once. (Under wine 20,000: there every
    // new name costs a look through the whole folder.)
#ifdef Q_OS_WIN
    constexpr int Entries = 20000;
#else
    constexpr int Entries = 100000;
#endif
    QTemporaryDir big(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/palvora-big-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/palvora-big-XXXXXX"));
    QVERIFY(big.isValid());
    const QByteArray dir = pathBytes(big.path()) + '/';
    for (int i = 0; i < Entries; ++i) {
        const QByteArray path = dir + QByteArray::number(i).rightJustified(6, '0') + ".jpg";
#ifdef Q_OS_WIN
        QVERIFY2(QFile(pathText(path)).open(QIODevice::WriteOnly), path.constData());
#else
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        ::close(fd);
#endif
    }
    ShowFixture fixture;
    auto info = fixture.settings(10, 2);
    info->SetDirImage(dir);
    // The tail of the folder: 9 names are left.
    const QByteArray stored = QByteArray::number(Entries - 10).rightJustified(6, '0') + ".jpg";
    info->SetImgFileName(stored);

    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    window.start();
    QVERIFY(window.isVisible());
    QVERIFY(window.walkInProgress());
    window.OnTimerCenter();
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("barGauge"))->value(), 1);
    window.btnCloseClick();
    QVERIFY(window.isFinished());
    QVERIFY(QThreadPool::globalInstance()->waitForDone(ShowDriver::DeadlineMs));
    QTest::qWait(0);
    QCOMPARE(fixture.storedImgFileName(), stored);
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 0);
    QCOMPARE(ShowLog::count(QStringLiteral("error: ")), 0);
}

QTEST_MAIN(tst_ShowLiveness)
#include "tst_ShowLiveness.moc"
