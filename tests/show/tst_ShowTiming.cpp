#include "core/PathBytes.h"
#include "GatedLister.h"
#include "platform/BreakGuard.h"
#include "show/RunShow.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"
#include "ShowLog.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>

// The show's clock, driven tick by tick: how many pictures a show of D seconds with K seconds
// per picture shows, on which tick it ends, how the Close button ends it, and how a change
// that falls due while its job still runs is made.
class tst_ShowTiming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void ticks_data();
    void ticks();
    void closeButtonKeepsPosition();
    void changeDueDuringJob();
    void preparedChangeNeedsNoWalk();
    void imageFolderChangedDuringShow();
    void runShowEndsWithCloseButton();
    void previewReturnsAtOnce();
    void oneBreakAtATime();

private:
    static void addPictures(const ShowFixture &fixture);
};

void tst_ShowTiming::initTestCase()
{
    ShowLog::install();
}

void tst_ShowTiming::init()
{
    ShowLog::clear();
}

void tst_ShowTiming::addPictures(const ShowFixture &fixture)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        QVERIFY(!fixture.addPicture(name, 32, 24).isEmpty());
}

void tst_ShowTiming::ticks_data()
{
    QTest::addColumn<int>("D");
    QTest::addColumn<int>("K");
    QTest::addColumn<int>("pictures"); // shown in the whole show, the first included
    QTest::addColumn<int>("endTick");

    QTest::newRow("D=120 K=7") << 120 << 7 << 18 << 120;
    QTest::newRow("D=120 K=10") << 120 << 10 << 12 << 120;
    // The countdown also runs out on tick 14: the show ends without a change.
    QTest::newRow("D=14 K=7: no change on the last tick") << 14 << 7 << 2 << 14;
    QTest::newRow("D=15 K=7") << 15 << 7 << 3 << 15;
    QTest::newRow("D=1") << 1 << 7 << 1 << 1;
    QTest::newRow("D=0 ends after one tick") << 0 << 7 << 1 << 1;
    QTest::newRow("negative D counts as 0") << -30 << 7 << 1 << 1;
    QTest::newRow("K=1 changes every tick") << 5 << 1 << 5 << 5;
    QTest::newRow("K=0 changes every tick") << 5 << 0 << 5 << 5;
    QTest::newRow("negative K changes every tick") << 5 << -3 << 5 << 5;
    // Counting down from the smallest integer would overflow.
    QTest::newRow("smallest K changes every tick") << 5 << INT_MIN << 5 << 5;
    QTest::newRow("K longer than the show") << 10 << 60 << 1 << 10;
}

void tst_ShowTiming::ticks()
{
    QFETCH(int, D);
    QFETCH(int, K);
    QFETCH(int, pictures);
    QFETCH(int, endTick);

    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(D, K);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    auto *gauge = window.findChild<QProgressBar *>(QStringLiteral("barGauge"));
    QVERIFY(gauge);
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), qMax(0, D));
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 0); // the constructor only builds
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);
    QVERIFY(!window.isFinished());

    int tick = 0;
    while (!window.isFinished() && tick < qMax(D, 0) + 5) {
        const int before = ShowLog::count(QStringLiteral("showing "));
        ++tick;
        QVERIFY(ShowDriver::tick(window));
        QCOMPARE(gauge->value(), qMin(tick, qMax(0, D)));
        if (window.isFinished())
            QCOMPARE(ShowLog::count(QStringLiteral("showing ")), before);
    }
    QCOMPARE(tick, endTick);
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), pictures);

    // Ticks after the end change nothing.
    window.OnTimerCenter();
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), pictures);
    QCOMPARE(finished.count(), 1);
}

void tst_ShowTiming::closeButtonKeepsPosition()
{
    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(120, 1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    for (int i = 0; i < 2; ++i)
        QVERIFY(ShowDriver::tick(window));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);
    QVERIFY(window.pictureReady()); // d.jpg, prepared but never shown

    auto *label = window.findChild<QLabel *>(QStringLiteral("labImgName"));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("btnClose"));
    QVERIFY(label && close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    const QByteArray onScreen = pathBytes(label->text());
    QCOMPARE(onScreen, fixture.imageDir() + "c.jpg");

    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());
    // The next show goes on after the picture that was on screen.
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
    window.OnTimerCenter();
    window.ShowNextPicture();
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
}

void tst_ShowTiming::changeDueDuringJob()
{
    // Each picture in a folder of its own: every job lists folders, so the gate can hold it.
    ShowFixture fixture;
    for (const char *name : {"A/a.jpg", "B/b.jpg", "C/c.jpg", "D/d.jpg"}) {
        QDir().mkpath(pathText(fixture.imageDir() + QByteArray(name).left(1)));
        QVERIFY(!fixture.addPicture(name, 32, 24).isEmpty());
    }
    auto info = fixture.settings(120, 3);
    GatedLister gate;
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);

    // Ticks 1 and 2 change nothing; the prepared B/b.jpg goes on screen on tick 3, and the job
    // for the picture after it is held.
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(ShowDriver::tick(window));
    gate.arm();
    window.OnTimerCenter();
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);
    QVERIFY(gate.waitEntered());
    const int callsHeld = gate.calls();

    // Tick 6 finds its change unprepared: it waits for the job, and so does tick 9's. Neither
    // starts a walk of its own.
    for (int t = 4; t <= 9; ++t)
        window.OnTimerCenter();
    QVERIFY(window.changePending());
    QVERIFY(window.walkInProgress());
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);
    QCOMPARE(gate.calls(), callsHeld);

    // Released during tick 10's second: the two due changes are one change, made at once.
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
    QCOMPARE(gate.mostAtOnce(), 1);

    // The countdown runs from tick 9, when the change fell due: the next change is on tick 12.
    QVERIFY(ShowDriver::tick(window)); // 10
    QVERIFY(ShowDriver::tick(window)); // 11
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);
    QVERIFY(ShowDriver::tick(window)); // 12
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 4);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("d.jpg"));
}

void tst_ShowTiming::preparedChangeNeedsNoWalk()
{
    ShowFixture fixture;
    QDir().mkpath(pathText(fixture.imageDir() + "A"));
    QDir().mkpath(pathText(fixture.imageDir() + "B"));
    fixture.addPicture("A/a.jpg", 64, 48);
    const QByteArray b = fixture.addPicture("B/b.jpg", 640, 480);
    auto info = fixture.settings(120, 1);
    GatedLister gate;
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(window.pictureReady());

    // Any listing from here on is held: the change must not need one.
    gate.arm();
    const int callsBefore = gate.calls();
    window.OnTimerCenter();
    auto *label = window.findChild<QLabel *>(QStringLiteral("labImgName"));
    QCOMPARE(label->text(), pathText(b));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);
    // The position is written by the store's worker, which needs no listing either.
    QVERIFY(QTest::qWaitFor([&] { return !window.storeInProgress(); }, ShowDriver::DeadlineMs));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("b.jpg"));
    // The only walk since is the one preparing the change after this.
    QVERIFY(gate.waitEntered());
    QCOMPARE(gate.calls(), callsBefore + 1);
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));
}

void tst_ShowTiming::imageFolderChangedDuringShow()
{
    // The settings window of the resident program chooses another folder during a preview,
    // which clears the position: the show hears of it, and the next change comes from the new
    // folder.
    ShowFixture fixture;
    addPictures(fixture);
    ShowFixture other;
    const QByteArray x = other.addPicture("x.jpg", 32, 24);
    auto info = fixture.settings(120, 1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(window.pictureReady()); // b.jpg, from the old folder

    info->SetImageFolder(other.imageDir());
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("labImgName"))->text(), pathText(x));
    TqzPrjInfo stored(fixture.location());
    QCOMPARE(stored.searchWork() + '|' + stored.imgFileName(), QByteArray("|x.jpg"));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);
}

void tst_ShowTiming::runShowEndsWithCloseButton()
{
    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(120, 7);
    bool seen = false, visible = false;
    Qt::WindowFlags flags;
    QRect geometry;
    // Runs in the event loop that RunShow turns until the show window is up, then presses Close.
    std::function<void()> pressClose = [&] {
        TfrmImgViewer *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            window = window ? window : qobject_cast<TfrmImgViewer *>(widget);
        // The window is up at once; Close is pressed once the first picture is on it.
        if (!window || !window->isVisible() || window->changesMade() == 0) {
            QTimer::singleShot(0, this, pressClose);
            return;
        }
        seen = true;
        visible = window->isVisible();
        flags = window->windowFlags();
        geometry = window->geometry();
        window->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    };
    QTimer::singleShot(0, this, pressClose);
    RunShow(*info);
    QVERIFY(seen);
    QVERIFY(visible);
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(geometry, QRect(0, 0, 1920, 1080));
    // RunShow destroyed its window.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmImgViewer *>(widget));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("a.jpg"));
}

void tst_ShowTiming::previewReturnsAtOnce()
{
    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(120, 7);
    QPointer<TfrmImgViewer> window;
    bool ran = false;
    bool goneWhenRun = false;
    window = StartPreviewShow(*info, [&] {
        ran = true;
        goneWhenRun = window.isNull();
    });
    // Returned with the show running: nothing waited for the first picture.
    QVERIFY(window);
    QVERIFY(window->isStarted());
    QVERIFY(window->isVisible());
    QVERIFY(ShowDriver::waitSettled(*window));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);

    window->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QVERIFY(!ran); // the window goes first
    QTRY_VERIFY_WITH_TIMEOUT(ran, ShowDriver::DeadlineMs);
    QVERIFY(goneWhenRun);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("a.jpg"));
}

void tst_ShowTiming::oneBreakAtATime()
{
    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(120, 7);

    // A break is on the screen (here: held by the test, as another process would hold it).
    {
        BreakGuard running;
        QVERIFY(running.tryTake());
        QSignalSpy forward(&running, &BreakGuard::bringForwardRequested);
        bool ran = false;
        QCOMPARE(StartPreviewShow(*info, [&] { ran = true; }), nullptr);
        // No second show: the running one is asked to come forward, and the caller hears
        // that its preview is over.
        QTRY_VERIFY_WITH_TIMEOUT(forward.count() == 1, ShowDriver::DeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(ran, ShowDriver::DeadlineMs);
        QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 0);
        QCOMPARE(fixture.storedImgFileName(), QByteArray());
    }

    // A preview holds the break for its length, and gives it up when it ends.
    bool ran = false;
    QPointer<TfrmImgViewer> window = StartPreviewShow(*info, [&] { ran = true; });
    QVERIFY(window);
    QVERIFY(BreakGuard().isBreakRunning());
    QVERIFY(!BreakGuard().tryTake());
    window->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(ran, ShowDriver::DeadlineMs);
    QVERIFY(!BreakGuard().isBreakRunning());
    QVERIFY(BreakGuard().tryTake());
}

QTEST_MAIN(tst_ShowTiming)
#include "tst_ShowTiming.moc"
