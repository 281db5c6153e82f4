#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/IniFile.h"
#include "core/settings/TqzPrjInfo.h"
#include "show/PositionStore.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A position writer for the store's worker. One armed call waits at a gate until the test
// opens it (the test learns of its arrival through tryEntered()); the first so many calls
// fail. What gets through is written to the INI file when one is given, and noted.
class GatedWriter
{
public:
    explicit GatedWriter(QString iniPath = QString()) : m_iniPath(std::move(iniPath)) {}

    PositionStore::Writer writer()
    {
        return [this](const PicturePosition &position, const QByteArray &dirImage) {
            write(position, dirImage);
        };
    }

    void holdCall(int call) { m_holdAt = call; } // from 1
    void failFirst(int calls) { m_failFirst = calls; }
    bool tryEntered() { return m_entered.tryAcquire(1, 0); }
    void open() { m_gate.release(); }

    int calls() const { return m_calls; }
    QList<QByteArray> written() const
    {
        QMutexLocker lock(&m_mutex);
        return m_written;
    }

private:
    void write(const PicturePosition &position, const QByteArray &dirImage)
    {
        const int call = ++m_calls;
        if (call == m_holdAt) {
            m_entered.release();
            // Bounded, so that a failed test cannot leave the store waiting for ever.
            m_gate.tryAcquire(1, ShowDriver::DeadlineMs);
        }
        if (call <= m_failFirst)
            throw PalvoraError(QStringLiteral("Unable to write to %1: the disk is full").arg(m_iniPath));
        if (!m_iniPath.isEmpty())
            TqzPrjInfo::WritePosition(m_iniPath, dirImage, dirImage, position.searchWork,
                                      position.imgFileName);
        QMutexLocker lock(&m_mutex);
        m_written.append(position.searchWork + '|' + position.imgFileName);
    }

    QString m_iniPath;
    std::atomic<int> m_holdAt{0};
    std::atomic<int> m_failFirst{0};
    std::atomic<int> m_calls{0};
    QSemaphore m_entered;
    QSemaphore m_gate;
    mutable QMutex m_mutex;
    QList<QByteArray> m_written;
};

PicturePosition pair(const QByteArray &text)
{
    const qsizetype bar = text.indexOf('|');
    return PicturePosition{text.left(bar), text.mid(bar + 1)};
}

// The job has prepared the next change; the store's worker may still be busy.
bool jobSettled(const TfrmImgViewer &window)
{
    return QTest::qWaitFor([&] { return !window.walkInProgress() && !window.changePending(); },
                           ShowDriver::DeadlineMs);
}

QString labelText(const TfrmImgViewer &window)
{
    return window.findChild<QLabel *>(QStringLiteral("labImgName"))->text();
}

} // namespace

// The show's position is written on a worker: a slow write never holds up the show, the
// latest position is what lands, and it has landed by the time the show is over.
class tst_ShowStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coalescing_data();
    void coalescing();
    void heldWriteDoesNotHoldTheShow();
    void lastPositionLandsAtShowEnd_data();
    void lastPositionLandsAtShowEnd();
    void failedWriteIsRetriedAndReportedOnce();
    void heldWriteNeverLandsOnANewFolder();
};

void tst_ShowStore::coalescing_data()
{
    QTest::addColumn<QByteArray>("known");   // what the file holds at the start
    QTest::addColumn<QByteArrayList>("stores"); // the first is held on the worker
    QTest::addColumn<QByteArrayList>("written");

    QTest::newRow("later stores: only the newest follows")
        << QByteArray("|0.jpg") << QByteArrayList{"|a.jpg", "|b.jpg", "d/|c.jpg", "d/|e.jpg"}
        << QByteArrayList{"|a.jpg", "d/|e.jpg"};
    QTest::newRow("back to the pair being written: nothing follows")
        << QByteArray("|0.jpg") << QByteArrayList{"|a.jpg", "|b.jpg", "|a.jpg"}
        << QByteArrayList{"|a.jpg"};
    QTest::newRow("back to the pair the file held: written after")
        << QByteArray("|0.jpg") << QByteArrayList{"|a.jpg", "|0.jpg"}
        << QByteArrayList{"|a.jpg", "|0.jpg"};
    QTest::newRow("the pair the file holds: no write")
        << QByteArray("|0.jpg") << QByteArrayList{"|0.jpg"} << QByteArrayList{};
}

void tst_ShowStore::coalescing()
{
    QFETCH(QByteArray, known);
    QFETCH(QByteArrayList, stores);
    QFETCH(QByteArrayList, written);

    GatedWriter gate;
    gate.holdCall(1);
    PositionStore store(gate.writer());
    store.assumeWritten(pair(known));
    store.store(pair(stores.first()));
    const bool held = !written.isEmpty();
    if (held)
        QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));
    for (qsizetype i = 1; i < stores.size(); ++i)
        store.store(pair(stores.at(i)));
    QCOMPARE(store.isBusy(), held);
    QCOMPARE(gate.calls(), held ? 1 : 0);
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return !store.isBusy(); }, ShowDriver::DeadlineMs));
    QCOMPARE(gate.written(), written);
}

void tst_ShowStore::heldWriteDoesNotHoldTheShow()
{
    ShowFixture fixture;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        fixture.addPicture(name, 32, 24);
    auto info = fixture.settings(120, 1);
    GatedWriter gate(fixture.iniPath());
    gate.holdCall(1); // the first picture's write
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual, gate.writer());
    window.start();
    QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));
    QVERIFY(jobSettled(window));

    // Ticks and changes go on while the write waits on the worker.
    for (int i = 0; i < 3; ++i) {
        window.OnTimerCenter();
        QVERIFY(jobSettled(window));
    }
    QCOMPARE(window.changesMade(), 4);
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("barGauge"))->value(), 3);
    QVERIFY(labelText(window).endsWith(QStringLiteral("/d.jpg")));
    QCOMPARE(info->imgFileName(), QByteArray("d.jpg")); // the settings object knows at once
    QVERIFY(window.storeInProgress());
    QCOMPARE(gate.calls(), 1);

    // Released: the three changes made meanwhile are one write, of the last picture shown.
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));
    QCOMPARE(gate.written(), (QByteArrayList{"|a.jpg", "|d.jpg"}));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("d.jpg"));
}

void tst_ShowStore::lastPositionLandsAtShowEnd_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("waiting"); // a later store waits behind the held write

    for (const bool waiting : {false, true}) {
        const char *suffix = waiting ? ", one more waiting" : ", held write";
        for (const char *ending : {"Close", "gauge full", "window destroyed"})
            QTest::newRow(qPrintable(QString::fromLatin1(ending) + QString::fromLatin1(suffix)))
                << QString::fromLatin1(ending) << waiting;
    }
}

void tst_ShowStore::lastPositionLandsAtShowEnd()
{
    QFETCH(QString, ending);
    QFETCH(bool, waiting);

    ShowFixture fixture;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        fixture.addPicture(name, 32, 24);
    // a at the start, b and c on the next ticks; the tick after the last change ends the show.
    auto info = fixture.settings(waiting ? 3 : 2, 1);
    GatedWriter gate(fixture.iniPath());
    gate.holdCall(2); // the write of b.jpg
    auto window = std::make_unique<TfrmImgViewer>(*info, listFolder, TfrmImgViewer::Ticks::Manual,
                                                  gate.writer());
    QSignalSpy finished(window.get(), &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(*window));
    window->OnTimerCenter();
    QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));
    QVERIFY(jobSettled(*window));
    QByteArray last = "b.jpg";
    if (waiting) {
        window->OnTimerCenter();
        QVERIFY(jobSettled(*window));
        last = "c.jpg";
    }
    QVERIFY(labelText(*window).endsWith(pathText("/" + last)));
    QVERIFY(window->storeInProgress());
    QVERIFY(!window->isFinished());

    // The write goes on as the show ends: the file must hold the last picture shown by the
    // time the show says it is over (show mode exits then) or the window is gone.
    gate.open();
    if (ending == QLatin1String("Close")) {
        window->btnCloseClick();
    } else if (ending == QLatin1String("gauge full")) {
        window->OnTimerCenter();
        QVERIFY(window->isFinished());
    } else {
        window.reset();
    }
    QCOMPARE(fixture.storedImgFileName(), last);
    QCOMPARE(gate.written().last(), QByteArray("|") + last);
    if (window) {
        QCOMPARE(finished.count(), 1);
        QVERIFY(!window->storeInProgress());
    }
}

void tst_ShowStore::failedWriteIsRetriedAndReportedOnce()
{
    // One picture: every change stores the same pair, which the file does not yet hold while
    // the writes fail.
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 32, 24);
    auto info = fixture.settings(120, 1);
    GatedWriter gate(fixture.iniPath());
    gate.failFirst(2);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual, gate.writer());
    const QString message = QStringLiteral("Unable to write to %1: the disk is full").arg(fixture.iniPath());

    QVERIFY(ShowDriver::start(window));
    QCOMPARE(labelText(window), message);
    QVERIFY(ShowDriver::tick(window)); // fails again, quietly
    QVERIFY(labelText(window).endsWith(QStringLiteral("/a.jpg")));
    QCOMPARE(gate.calls(), 2);
    QVERIFY(ShowDriver::tick(window)); // lands
    QCOMPARE(gate.calls(), 3);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("a.jpg"));
    QVERIFY(labelText(window).endsWith(QStringLiteral("/a.jpg")));
    // Written now: the same pair is not written again.
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(gate.calls(), 3);
    QCOMPARE(gate.written(), QByteArrayList{"|a.jpg"});
}

void tst_ShowStore::heldWriteNeverLandsOnANewFolder()
{
    // A preview runs in the resident program: the settings window can choose another image
    // folder while the show's last position is still on its way to the file. That position
    // belongs to the old folder; landing after the change, it would send the new folder's
    // first break into the middle of nowhere instead of to its start.
    ShowFixture fixture;
    for (const char *name : {"a.jpg", "b.jpg"})
        fixture.addPicture(name, 32, 24);
    auto info = fixture.settings(120, 1);
    GatedWriter gate(fixture.iniPath());
    gate.holdCall(1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual, gate.writer());
    window.start();
    QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));

    const QByteArray elsewhere = pathBytes(QDir::tempPath()) + "/palvora-no-such-folder/";
    info->SetImageFolder(elsewhere);
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));

    const IniFile file(fixture.iniPath());
    QCOMPARE(file.readString("PROGRAM", "DirImage", QByteArray()), elsewhere);
    QCOMPARE(file.readString("PROGRAM", "SearchWork", "unset"), QByteArray());
    QCOMPARE(file.readString("PROGRAM", "ImgFileName", "unset"), QByteArray());
}

QTEST_MAIN(tst_ShowStore)
#include "tst_ShowStore.moc"
