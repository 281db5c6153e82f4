#include "GatedLister.h"
#include "ShowFixture.h"
#include "core/PathBytes.h"
#include "show/ShowTimeline.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>

// The show's course on its own, with no window and no settings object: what it shows comes
// from the folder it was given or told of, for the screens it is told of, and it asks nothing
// else. Runs without a GUI application, so a timeline that reached for widgets or for the
// desktop's screens would not even start here.
class tst_ShowTimeline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderToldWhileJobRuns();
    void screensAskedForEachJob();
    void onePictureForTheWholeShow_data();
    void onePictureForTheWholeShow();
};

namespace {

constexpr int DeadlineMs = 60000;

// The positions a timeline wrote, with the folder each was walked in; written on the store's
// worker, read on the test's thread.
class WriteLog
{
public:
    PositionStore::Writer writer()
    {
        return [this](const PicturePosition &position, const QByteArray &dirImage) {
            const QMutexLocker lock(&m_mutex);
            m_writes.append(dirImage + '|' + position.searchWork + '|' + position.imgFileName);
        };
    }
    QByteArrayList writes()
    {
        const QMutexLocker lock(&m_mutex);
        return m_writes;
    }

private:
    QMutex m_mutex;
    QByteArrayList m_writes;
};

ShowTimeline::Length everySecond()
{
    return ShowTimeline::Length{120, 1};
}

bool settled(const ShowTimeline &timeline)
{
    return QTest::qWaitFor(
        [&] {
            return !timeline.jobRunning() && !timeline.changePending() && !timeline.storeBusy();
        },
        DeadlineMs);
}

} // namespace

void tst_ShowTimeline::folderToldWhileJobRuns()
{
    // Told of another folder while the first job still walks the old one: what that job found
    // is neither shown nor stored, and the first change comes from the new folder's start. A
    // picture of the old tree on screen, or its name written beside the new folder, would be
    // the fault.
    ShowFixture old;
    old.addPicture("a.jpg", 32, 24);
    ShowFixture chosen;
    const QByteArray x = chosen.addPicture("x.jpg", 32, 24);
    GatedLister gate;
    WriteLog log;
    ShowTimeline timeline(everySecond(), gate.lister(), log.writer(),
                          [] { return QList<ScreenTarget>{{QSize(320, 240), 1.0}}; });
    QSignalSpy pictures(&timeline, &ShowTimeline::pictureDue);
    QSignalSpy shown(&timeline, &ShowTimeline::positionShown);

    gate.arm();
    timeline.start(old.imageDir(), PicturePosition{});
    QVERIFY(gate.waitEntered());
    timeline.setImageFolder(chosen.imageDir());
    gate.open();
    QVERIFY(settled(timeline));

    QCOMPARE(pictures.count(), 1);
    QCOMPARE(pictures.at(0).at(0).value<PreparedPicture>().path, x);
    QCOMPARE(shown.count(), 1);
    const auto position = shown.at(0).at(0).value<PicturePosition>();
    QCOMPARE(position.searchWork + '|' + position.imgFileName, QByteArray("|x.jpg"));
    QCOMPARE(timeline.changesMade(), 1);
    timeline.stop();
    timeline.flushPosition();
    QCOMPARE(log.writes(), QByteArrayList{chosen.imageDir() + "||x.jpg"});
}

void tst_ShowTimeline::screensAskedForEachJob()
{
    // A screen plugged in between two changes: the next picture is made for it too. A
    // timeline that kept the screens of its first job would leave the new one to be scaled
    // on the GUI thread at every change.
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 400, 300);
    fixture.addPicture("b.jpg", 400, 300);
    QList<ScreenTarget> screens{{QSize(320, 240), 1.0}};
    WriteLog log;
    ShowTimeline timeline(everySecond(), listFolder, log.writer(), [&] { return screens; });
    QSignalSpy pictures(&timeline, &ShowTimeline::pictureDue);

    timeline.start(fixture.imageDir(), PicturePosition{});
    QVERIFY(settled(timeline)); // a.jpg on screen, b.jpg prepared for one screen
    screens.append(ScreenTarget{QSize(200, 100), 2.0});
    timeline.tick(); // b.jpg, made while only one screen was known
    QVERIFY(settled(timeline));
    timeline.tick(); // a.jpg again, prepared once the second screen was there
    QVERIFY(settled(timeline));

    QCOMPARE(pictures.count(), 3);
    const auto second = pictures.at(1).at(0).value<PreparedPicture>();
    const auto third = pictures.at(2).at(0).value<PreparedPicture>();
    QCOMPARE(second.screens.size(), 1);
    QCOMPARE(third.screens.size(), 2);
    const ScreenPicture *added = third.forTarget(screens.at(1));
    QVERIFY(added);
    QVERIFY(!added->image.isNull());
    QVERIFY(QRect(QPoint(), screens.at(1).logicalSize).contains(added->placement));
}

void tst_ShowTimeline::onePictureForTheWholeShow_data()
{
    QTest::addColumn<QByteArrayList>("files"); // in walk order; "!" marks one that is no JPEG
    QTest::addColumn<QByteArrayList>("shown");  // the pictures put on screen
    QTest::addColumn<QByteArrayList>("stored"); // the names written, in order

    // A short break with a change every second would be a slide show of its first pictures,
    // and a picture prepared after the one would be walked past and never seen.
    QTest::newRow("three pictures")
        << QByteArrayList{"a.jpg", "b.jpg", "c.jpg"} << QByteArrayList{"a.jpg"}
        << QByteArrayList{"a.jpg"};
    // An unreadable first picture leaves nothing on screen: the next one is the show's.
    QTest::newRow("first unreadable")
        << QByteArrayList{"!a.jpg", "b.jpg", "c.jpg"} << QByteArrayList{"b.jpg"}
        << QByteArrayList{"a.jpg", "b.jpg"};
    QTest::newRow("one picture only")
        << QByteArrayList{"a.jpg"} << QByteArrayList{"a.jpg"} << QByteArrayList{"a.jpg"};
}

void tst_ShowTimeline::onePictureForTheWholeShow()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, shown);
    QFETCH(QByteArrayList, stored);

    ShowFixture fixture;
    for (const QByteArray &file : files) {
        if (file.startsWith('!'))
            fixture.addFile(file.mid(1), "no JPEG here");
        else
            fixture.addPicture(file, 64, 48);
    }
    WriteLog log;
    ShowTimeline::Length length{6, 1};
    length.onePicture = true;
    ShowTimeline timeline(length, listFolder, log.writer(),
                          [] { return QList<ScreenTarget>{{QSize(320, 240), 1.0}}; });
    QSignalSpy pictures(&timeline, &ShowTimeline::pictureDue);
    QSignalSpy finished(&timeline, &ShowTimeline::finished);

    timeline.start(fixture.imageDir(), PicturePosition{});
    QVERIFY(settled(timeline));
    for (int second = 0; second < 6; ++second) {
        timeline.tick();
        QVERIFY(settled(timeline));
    }
    QCOMPARE(finished.count(), 1);
    timeline.flushPosition();

    QByteArrayList shownNames;
    for (const QList<QVariant> &signal : pictures)
        shownNames.append(QFileInfo(QString::fromLocal8Bit(
                                        signal.at(0).value<PreparedPicture>().path))
                              .fileName()
                              .toLocal8Bit());
    QCOMPARE(shownNames, shown);
    QByteArrayList expectedWrites;
    for (const QByteArray &name : stored)
        expectedWrites.append(fixture.imageDir() + "||" + name);
    QCOMPARE(log.writes(), expectedWrites);
}

QTEST_GUILESS_MAIN(tst_ShowTimeline)
#include "tst_ShowTimeline.moc"
