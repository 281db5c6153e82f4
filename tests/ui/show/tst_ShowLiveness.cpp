#include "GatedLister.h"
#include "RunShow.h"
#include "ShowFixture.h"
#include "ShowLog.h"
#include "TfrmImgViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

TfrmImgViewer *findShowWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfrmImgViewer *>(widget))
            return window;
    return nullptr;
}

// Counts paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Notes whether a show window was ever shown.
class ShowWatcher : public QObject
{
public:
    bool shown = false;
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TfrmImgViewer *>(object))
            shown = true;
        return false;
    }
};

} // namespace

// The window stays live while a folder is being listed: the gauge ticks, Close is heard,
// the window repaints. A change that falls due meanwhile never starts a second walk, and a
// close takes effect once the walk is over, also during the very first walk.
class tst_ShowLiveness : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void liveDuringWalk();
    void endsDuringFirstWalk();
    void runShowEndsBeforeShowing();
    void liveWhileListingAHugeFolder();
};

void tst_ShowLiveness::initTestCase()
{
    ShowLog::install();
}

void tst_ShowLiveness::init()
{
    ShowLog::clear();
}

void tst_ShowLiveness::liveDuringWalk()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48); // one picture: every change lists the folder again
    auto info = fixture.settings(10, 2);
    GatedLister gate;
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    auto *gauge = window.findChild<QProgressBar *>(QStringLiteral("barGauge"));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("btnClose"));
    PaintCounter painted;
    gauge->installEventFilter(&painted);
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);
    window.OnTimerCenter(); // tick 1

    bool entered = false, walking = false, repainted = false, finishedDuring = true;
    int gaugeDuring = -1, callsDuring = -1, shownDuring = -1;
    // Runs in the event loop that the walk keeps turning while the listing is held.
    QTimer::singleShot(0, this, [&] {
        entered = gate.waitEntered();
        walking = window.walkInProgress();
        callsDuring = gate.calls();
        const int paintsBefore = painted.paints;
        // Ticks 3 to 5; the change due on tick 4 is dropped.
        for (int i = 0; i < 3; ++i)
            window.OnTimerCenter();
        gaugeDuring = gauge->value();
        repainted = QTest::qWaitFor([&] { return painted.paints > paintsBefore; }, 30000);
        shownDuring = ShowLog::count(QStringLiteral("showing "));
        QTest::mouseClick(close, Qt::LeftButton);
        finishedDuring = window.isFinished();
        callsDuring = qMax(callsDuring, gate.calls());
        gate.open();
    });
    const int callsBefore = gate.calls();
    gate.arm();
    window.OnTimerCenter(); // tick 2: a change, whose walk is held at its first listing

    QVERIFY(entered);
    QVERIFY(walking);
    QCOMPARE(gaugeDuring, 5);
    QVERIFY(repainted);
    QCOMPARE(callsDuring - callsBefore, 1); // nobody listed beside the held walk
    QCOMPARE(shownDuring, 1);
    QVERIFY(!finishedDuring);     // the close waited for the walk
    QCOMPARE(gate.mostAtOnce(), 1);

    // The walk's picture was shown and stored, then the show ended.
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("a.jpg"));
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(gauge->value(), 5);
}

void tst_ShowLiveness::endsDuringFirstWalk()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(1, 7);
    GatedLister gate;
    bool entered = false, found = false, finishedDuring = true;
    QTimer::singleShot(0, this, [&] {
        entered = gate.waitEntered();
        if (TfrmImgViewer *window = findShowWindow()) {
            found = true;
            window->OnTimerCenter(); // the gauge fills while the window is being created
            finishedDuring = window->isFinished();
        }
        gate.open();
    });
    gate.arm();
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    QVERIFY(entered);
    QVERIFY(found);
    QVERIFY(!finishedDuring);
    QVERIFY(window.isFinished());
    QVERIFY(!window.isVisible());
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("a.jpg"));
}

void tst_ShowLiveness::runShowEndsBeforeShowing()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(1, 7);
    GatedLister gate;
    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    bool found = false;
    QTimer::singleShot(0, this, [&] {
        gate.waitEntered();
        if (TfrmImgViewer *window = findShowWindow()) {
            found = true;
            window->OnTimerCenter();
        }
        gate.open();
    });
    gate.arm();
    RunShow(*info, gate.lister()); // returns: the show is over before its window ran
    qApp->removeEventFilter(&watcher);
    QVERIFY(found);
    QVERIFY(!watcher.shown);
    QVERIFY(!findShowWindow());
}

void tst_ShowLiveness::liveWhileListingAHugeFolder()
{
    // A real folder of 100,000 entries, read by the real lister: the first walk of the show
    // reads all of it while the window goes on serving ticks and the Close button.
    QTemporaryDir big(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/palvora-big-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/palvora-big-XXXXXX"));
    QVERIFY(big.isValid());
    const QByteArray dir = QFile::encodeName(big.path()) + '/';
    for (int i = 0; i < 100000; ++i) {
        const QByteArray path = dir + QByteArray::number(i).rightJustified(6, '0') + ".jpg";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        ::close(fd);
    }
    ShowFixture fixture;
    auto info = fixture.settings(10, 2);
    info->SetDirImage(dir);
    info->SetImgFileName("099990.jpg"); // the tail of the folder: 9 names are left

    bool walking = false, finishedDuring = true, found = false;
    int gaugeDuring = -1;
    QTimer::singleShot(0, this, [&] {
        TfrmImgViewer *window = findShowWindow();
        if (!window)
            return;
        found = true;
        walking = window->walkInProgress();
        window->OnTimerCenter();
        gaugeDuring = window->findChild<QProgressBar *>(QStringLiteral("barGauge"))->value();
        window->btnCloseClick();
        finishedDuring = window->isFinished();
    });
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(found);
    QVERIFY(walking);
    QCOMPARE(gaugeDuring, 1);
    QVERIFY(!finishedDuring); // the close waits for the walk and its picture
    QVERIFY(window.isFinished());
    QCOMPARE(fixture.storedImgFileName(), QByteArray("099991.jpg"));
    // The files are empty: the picture the walk found is reported as unreadable, by name.
    QCOMPARE(ShowLog::count(QStringLiteral("error: ") + big.path() + QStringLiteral("/099991.jpg")), 1);
}

QTEST_MAIN(tst_ShowLiveness)
#include "tst_ShowLiveness.moc"
