#include "RunShow.h"
#include "ShowFixture.h"
#include "ShowLog.h"
#include "TfrmImgViewer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

// The show's clock, driven tick by tick: how many pictures a show of D seconds with K seconds
// per picture shows, on which tick it ends, and how the Close button ends it.
class tst_ShowTiming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void ticks_data();
    void ticks();
    void closeButtonKeepsPosition();
    void runShowEndsWithCloseButton();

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
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1); // the first, during creation
    QVERIFY(!window.isFinished());

    int tick = 0;
    while (!window.isFinished() && tick < qMax(D, 0) + 5) {
        const int before = ShowLog::count(QStringLiteral("showing "));
        ++tick;
        window.OnTimerCenter();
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
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    for (int i = 0; i < 2; ++i)
        window.OnTimerCenter();
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);

    auto *label = window.findChild<QLabel *>(QStringLiteral("labImgName"));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("btnClose"));
    QVERIFY(label && close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    const QByteArray onScreen = QFile::encodeName(label->text());
    QCOMPARE(onScreen, fixture.imageDir() + "c.jpg");

    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());
    // The next show goes on after the picture that was on screen.
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
    window.OnTimerCenter();
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 3);
}

void tst_ShowTiming::runShowEndsWithCloseButton()
{
    ShowFixture fixture;
    addPictures(fixture);
    auto info = fixture.settings(120, 7);
    bool seen = false, visible = false;
    Qt::WindowFlags flags;
    QRect geometry;
    // Runs in the event loops of RunShow until the show window is up, then presses Close.
    std::function<void()> pressClose = [&] {
        TfrmImgViewer *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            window = window ? window : qobject_cast<TfrmImgViewer *>(widget);
        if (!window || !window->isVisible()) {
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

QTEST_MAIN(tst_ShowTiming)
#include "tst_ShowTiming.moc"
