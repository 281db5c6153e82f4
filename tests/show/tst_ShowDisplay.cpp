#include "core/PathBytes.h"
#include "decoder/PictureDecoder.h"
#include "GatedLister.h"
#include "show/PictureView.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"
#include "ShowLog.h"
#include "StderrCapture.h"
#include "WriteCounter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#ifdef Q_OS_WIN
#include "HeldFile.h"
#else
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(QRect)

namespace {

QLabel *nameLabel(const TfrmImgViewer &window)
{
    return window.findChild<QLabel *>(QStringLiteral("labImgName"));
}

PictureView *photo(const TfrmImgViewer &window)
{
    return window.findChild<PictureView *>(QStringLiteral("imgPhoto"));
}

// A picture whose left half is red and right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

} // namespace

// What the show window puts on screen: its own place and flags, where each picture goes,
// EXIF rotation, the notice, and errors that must not stop the show.
class tst_ShowDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void windowCoversScreen();
    void placement_data();
    void placement();
    void exifOrientation_data();
    void exifOrientation();
    void noticeAndBack();
#ifndef Q_OS_WIN
    void rawByteName();
#endif
    void nameBeyondAscii();
    void folderInPlaceOfPicture();
    void damagedFiles_data();
    void damagedFiles();
    void cannotOpen();
    void failedIniWrite();
    void oneWritePerChange();
    void noticeStoresTheClearedPositionOnce();
    void unreadableFolderKeepsPosition();
};

void tst_ShowDisplay::initTestCase()
{
    ShowLog::install();
}

void tst_ShowDisplay::init()
{
    ShowLog::clear();
}

void tst_ShowDisplay::windowCoversScreen()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The break takes the keyboard: keys typed then must not reach the covered window.
    QVERIFY(!flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QCOMPARE(window.windowType(), Qt::Tool);
    QVERIFY(!window.testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(window.objectName(), QStringLiteral("frmImgViewer"));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen, QRect(0, 0, 1920, 1080));
    QCOMPARE(window.displayArea(), QSize(1920, 1080));
    QVERIFY(!window.isVisible()); // the constructor only builds
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), screen);
    QCOMPARE(window.frameGeometry(), screen);

    // The controls keep their names and places.
    auto *gauge = window.findChild<QWidget *>(QStringLiteral("barGauge"));
    auto *close = window.findChild<QWidget *>(QStringLiteral("btnClose"));
    QVERIFY(gauge && close && photo(window) && nameLabel(window));
    QCOMPARE(gauge->geometry(), QRect(10, 5, 150, 17));
    QCOMPARE(close->pos(), QPoint(165, 2));
    QVERIFY(close->width() >= 51 && close->height() >= 25);
    QVERIFY(window.findChild<QObject *>(QStringLiteral("tmrCenter")));
}

void tst_ShowDisplay::placement_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("fits") << 800 << 600 << QRect(560, 240, 800, 600);
    QTest::newRow("exactly the screen") << 1920 << 1080 << QRect(0, 0, 1920, 1080);
    // Also as the first picture of a show: the window is full-screen from the start.
    QTest::newRow("landscape, full height") << 1600 << 1200 << QRect(240, 0, 1440, 1080);
    QTest::newRow("portrait, full height") << 1200 << 1600 << QRect(555, 0, 810, 1080);
    QTest::newRow("panorama, full width") << 4000 << 1000 << QRect(0, 300, 1920, 480);
}

void tst_ShowDisplay::placement()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QRect, expected);

    ShowFixture fixture;
    const QByteArray path = fixture.addPicture("pic.jpg", W, H, Qt::darkGreen);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    PictureView *view = photo(window);
    QCOMPARE(view->geometry(), expected);
    // Decoded at the placed size, not at its own.
    QCOMPARE(view->picture().size(), expected.size());
    QVERIFY(!window.showsNotice());

    QLabel *label = nameLabel(window);
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), pathText(path));
    QCOMPARE(label->pos(), QPoint(5, 1060));
    QVERIFY(label->width() >= label->sizeHint().width()); // sized to its text
    QVERIFY(label->autoFillBackground());
    QCOMPARE(ShowLog::lines(), QStringList{QStringLiteral("showing ") + pathText(path)});
}

void tst_ShowDisplay::exifOrientation_data()
{
    QTest::addColumn<int>("storedW");
    QTest::addColumn<int>("storedH");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("small, turned") << 400 << 200 << 6 << QRect(860, 340, 200, 400);
    // Stored 3000 x 2000, upright 2000 x 3000: fitted to the height, never squeezed.
    QTest::newRow("large, turned") << 3000 << 2000 << 6 << QRect(600, 0, 720, 1080);
    QTest::newRow("large, turned the other way") << 3000 << 2000 << 8 << QRect(600, 0, 720, 1080);
    QTest::newRow("large, upright") << 3000 << 2000 << 1 << QRect(150, 0, 1620, 1080);
}

void tst_ShowDisplay::exifOrientation()
{
    QFETCH(int, storedW);
    QFETCH(int, storedH);
    QFETCH(int, orientation);
    QFETCH(QRect, expected);

    ShowFixture fixture;
    const QByteArray jpeg = ShowFixture::withExifOrientation(
        ShowFixture::jpegBytes(halves(storedW, storedH)), orientation);
    QVERIFY(!fixture.addFile("turned.jpg", jpeg).isEmpty());
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    PictureView *view = photo(window);
    QCOMPARE(view->geometry(), expected);
    const QImage shown = view->picture();
    QCOMPARE(shown.size(), expected.size());

    const int w = shown.width(), h = shown.height();
    if (orientation == 6) {
        // Turned clockwise: the stored left half is now on top.
        QVERIFY(reddish(shown.pixel(w / 2, h / 8)));
        QVERIFY(bluish(shown.pixel(w / 2, h * 7 / 8)));
    } else if (orientation == 8) {
        // Turned counter-clockwise: the stored left half is now at the bottom.
        QVERIFY(bluish(shown.pixel(w / 2, h / 8)));
        QVERIFY(reddish(shown.pixel(w / 2, h * 7 / 8)));
    } else {
        QVERIFY(reddish(shown.pixel(w / 8, h / 2)));
        QVERIFY(bluish(shown.pixel(w * 7 / 8, h / 2)));
    }
}

void tst_ShowDisplay::noticeAndBack()
{
    ShowFixture fixture;
    auto info = fixture.settings(120, 1);
    GatedLister gate;
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Empty image folder: the notice fills the window, the label is hidden.
    QVERIFY(window.showsNotice());
    QCOMPARE(photo(window)->geometry(), window.rect());
    QVERIFY(nameLabel(window)->isHidden());
    QCOMPARE(ShowLog::lines(), QStringList{QStringLiteral("notice: No Image File!!")});

    // Black text, centred, on white.
    const QImage screen = window.grab().toImage();
    QCOMPARE(screen.pixel(1900, 1060), qRgb(255, 255, 255));
    QCOMPARE(screen.pixel(960, 300), qRgb(255, 255, 255));
    QRect ink;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            if (qGray(screen.pixel(x, y)) < 64 && y > 40) // the gauge and button lie above
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(qAbs(ink.center().x() - 960) < 30 && qAbs(ink.center().y() - 540) < 30,
             qPrintable(QStringLiteral("text centred at %1,%2").arg(ink.center().x()).arg(ink.center().y())));
    QVERIFY(ink.width() > 200); // a large font, not a fallback of a few pixels

    // A second notice in a row: still the notice. The walk for the change after it is held
    // until a picture has appeared.
    gate.arm();
    window.OnTimerCenter();
    QVERIFY(window.showsNotice());
    QCOMPARE(ShowLog::count(QStringLiteral("notice: ")), 2);
    QVERIFY(gate.waitEntered());
    const QByteArray path = fixture.addPicture("new.jpg", 800, 600);
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));

    // The picture state returns; the walk after it is held until the picture is gone again.
    gate.arm();
    window.OnTimerCenter();
    QVERIFY(!window.showsNotice());
    QCOMPARE(photo(window)->geometry(), QRect(560, 240, 800, 600));
    QVERIFY(!nameLabel(window)->isHidden());
    QCOMPARE(nameLabel(window)->text(), pathText(path));
    QCOMPARE(ShowLog::lines().last(), QStringLiteral("showing ") + pathText(path));

    // And back to the notice when the picture is gone again.
    QVERIFY(gate.waitEntered());
    QVERIFY(QFile::remove(pathText(path)));
    gate.open();
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(window.showsNotice());
    QCOMPARE(photo(window)->geometry(), window.rect());
    QVERIFY(nameLabel(window)->isHidden());
}

#ifndef Q_OS_WIN
void tst_ShowDisplay::rawByteName()
{
    ShowFixture fixture;
    const QByteArray name("caf\xe9-\xff.jpg"); // Latin-1 bytes: not UTF-8
    QVERIFY(!fixture.addPicture(name, 100, 50).isEmpty());
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(photo(window)->picture().size(), QSize(100, 50));
    QCOMPARE(fixture.storedImgFileName(), name);
    QVERIFY(nameLabel(window)->text().startsWith(pathText(fixture.imageDir())));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink((fixture.imageDir() + name).constData()), 0);
}
#endif

void tst_ShowDisplay::nameBeyondAscii()
{
    // Shown, stored and named in the label in its own letters (on Windows the settings file
    // keeps it as UTF-8).
    ShowFixture fixture;
    const QByteArray name("\xC3\x85lesund \xE6\x97\xA5\xE6\x9C\xAC.jpg"); // Ålesund 日本.jpg
    const QByteArray path = fixture.addPicture(name, 100, 50);
    QVERIFY(!path.isEmpty());
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(photo(window)->picture().size(), QSize(100, 50));
    QCOMPARE(fixture.storedImgFileName(), name);
    QCOMPARE(nameLabel(window)->text(), pathText(fixture.imageDir()) + QString::fromUtf8(name));
}

void tst_ShowDisplay::folderInPlaceOfPicture()
{
    ShowFixture fixture;
    QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "B")));
    fixture.addPicture("a.jpg", 40, 30);
    fixture.addPicture("B/b.jpg", 40, 30);
    const QByteArray c = fixture.addPicture("B/c.jpg", 40, 30);
    auto info = fixture.settings(120, 1);
    // Calls: the root for a.jpg; for the next change the root again, then B, held once read.
    GatedLister gate;
    gate.armAt(3, GatedLister::Hold::AfterListing);
    TfrmImgViewer window(*info, gate.lister(), TfrmImgViewer::Ticks::Manual);
    window.start();
    // a.jpg goes on screen in this thread's event loop, which has to keep turning.
    QVERIFY(QTest::qWaitFor([&] { return gate.tryEntered(); }, ShowDriver::DeadlineMs));
    const QString shownA = nameLabel(window)->text();
    QVERIFY(shownA.endsWith(QStringLiteral("/a.jpg")));

    // b.jpg became a folder after it was queued: that change shows nothing new.
    QVERIFY(QFile::remove(pathText(fixture.imageDir() + "B/b.jpg")));
    QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "B/b.jpg")));
    gate.open();
    QVERIFY(ShowDriver::waitSettled(window));
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(nameLabel(window)->text(), shownA);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("b.jpg"));
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 1);
    QCOMPARE(ShowLog::count(QStringLiteral("error: ")), 0);

    // The next change lists the folder again and goes on after b.jpg.
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(nameLabel(window)->text(), pathText(c));
}

void tst_ShowDisplay::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");      // expected in the label after the path; empty: no error
    QTest::addColumn<QSize>("shownSize");    // of the picture when no error

    const QByteArray good = ShowFixture::jpegBytes(halves(640, 480));
    QTest::newRow("empty file") << QByteArray() << QStringLiteral(": the file is empty") << QSize();
    QTest::newRow("text, not a JPEG") << QByteArray("just some words\n") << QStringLiteral(": not a readable JPEG picture") << QSize();
    QTest::newRow("PNG named .jpg") << [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        halves(20, 20).save(&buffer, "PNG");
        return png;
    }() << QStringLiteral(": not a readable JPEG picture") << QSize();
    // Cut short: never shown as a grey half-picture.
    const QString cutShort = QStringLiteral(": the file ends before the picture does");
    QTest::newRow("truncated") << good.left(good.size() / 2) << cutShort << QSize();
    // Claims 60000 x 60000 over 64 x 64 worth of data: decoded at its placed size (a few
    // hundred MB at most) until the data ends, and then refused like any file cut short.
    QTest::newRow("huge header, baseline")
        << ShowFixture::withClaimedSize(ShowFixture::jpegBytes(halves(64, 64)), 60000, 60000)
        << cutShort << QSize();
    // Without its end marker every pixel is there: shown.
    QTest::newRow("no end marker") << good.left(good.size() - 2) << QString() << QSize(640, 480);
    // A progressive decoder would keep 10 GB of coefficients for it: refused instead.
    QTest::newRow("huge header, progressive")
        << ShowFixture::withClaimedSize(ShowFixture::jpegBytes(halves(64, 64), true), 60000, 60000)
        << QStringLiteral(": the picture is too large to show (60000 x 60000)") << QSize();
}

void tst_ShowDisplay::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(QSize, shownSize);

    ShowFixture fixture;
    const QByteArray good = fixture.addPicture("a.jpg", 300, 200, Qt::darkBlue);
    const QByteArray bad = fixture.addFile("b.jpg", content);
    const QByteArray after = fixture.addPicture("c.jpg", 200, 100, Qt::darkRed);
    auto info = fixture.settings(120, 1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(photo(window)->picture().size(), QSize(300, 200));

    StderrCapture capture;
    QVERIFY(ShowDriver::tick(window));
    const QString stderrText = capture.text();
    QCOMPARE(fixture.storedImgFileName(), QByteArray("b.jpg"));
    if (error.isEmpty()) {
        QCOMPARE(photo(window)->picture().size(), shownSize);
        QCOMPARE(nameLabel(window)->text(), pathText(bad));
        QCOMPARE(ShowLog::count(QStringLiteral("error: ")), 0);
    } else {
        // The previous picture stays; the label and stderr say what went wrong.
        QCOMPARE(photo(window)->picture().size(), QSize(300, 200));
        const QString label = nameLabel(window)->text();
        QVERIFY2(label.startsWith(pathText(bad) + error), qPrintable(label));
        QVERIFY(!nameLabel(window)->isHidden());
        QVERIFY2(stderrText.contains(label + QLatin1Char('\n')), qPrintable(stderrText));
        QCOMPARE(ShowLog::lines().last(), QStringLiteral("error: ") + label);
    }

    // The show goes on with the next picture.
    QVERIFY(!window.isFinished());
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(nameLabel(window)->text(), pathText(after));
    QCOMPARE(photo(window)->picture().size(), QSize(200, 100));
    Q_UNUSED(good);
}

void tst_ShowDisplay::cannotOpen()
{
    const QByteArray missing = "/nonexistent-palvora-folder/x.jpg";
    const PictureDecoder::Result result = PictureDecoder::decode(missing, QSize(1920, 1080));
    QCOMPARE(result.error, QStringLiteral("Cannot open file /nonexistent-palvora-folder/x.jpg"));
    QVERIFY(result.image.isNull());

#ifndef Q_OS_WIN
    if (::geteuid() == 0)
        QSKIP("root opens any file: the window-level case needs an ordinary user");
#endif
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 300, 200);
    const QByteArray locked = fixture.addPicture("b.jpg", 30, 20);
#ifdef Q_OS_WIN
    // Another program holds the picture open and lets nobody read it.
    const HeldFile held(pathText(locked), HeldFile::Sharing::Nothing);
    QVERIFY(held.isHeld());
#else
    QVERIFY(QFile::setPermissions(pathText(locked), QFileDevice::Permissions()));
#endif
    auto info = fixture.settings(120, 1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    StderrCapture capture;
    QVERIFY(ShowDriver::tick(window));
    const QString expected = QStringLiteral("Cannot open file ") + pathText(locked);
    QCOMPARE(nameLabel(window)->text(), expected);
    QVERIFY(capture.text().contains(expected));
    QCOMPARE(photo(window)->picture().size(), QSize(300, 200));
}

void tst_ShowDisplay::failedIniWrite()
{
    ShowFixture fixture;
    const QByteArray a = fixture.addPicture("a.jpg", 300, 200);
    const QByteArray b = fixture.addPicture("b.jpg", 30, 20);
    const QByteArray c = fixture.addPicture("c.jpg", 40, 20);
    auto info = fixture.settings(120, 1);
    // A folder where the INI file should be: every write fails.
    QVERIFY(QFile::remove(fixture.iniPath()));
    QVERIFY(QDir().mkdir(fixture.iniPath()));

    StderrCapture capture;
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    // The picture is shown all the same; the label says why the place is not kept.
    const QString expected = QStringLiteral("Unable to write to ") + fixture.iniPath();
    QCOMPARE(photo(window)->picture().size(), QSize(300, 200));
    QVERIFY2(nameLabel(window)->text().startsWith(expected), qPrintable(nameLabel(window)->text()));
    QVERIFY(!nameLabel(window)->isHidden());

    // Said once a show, not at every change.
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(photo(window)->picture().size(), QSize(30, 20));
    QCOMPARE(nameLabel(window)->text(), pathText(b));
    QVERIFY(!window.isFinished());
    const QString stderrText = capture.text();
    QCOMPARE(stderrText.count(expected), 1);
    QCOMPARE(ShowLog::count(QStringLiteral("error: ")), 1);
    QCOMPARE(ShowLog::count(QStringLiteral("showing ")), 2);

    // Once the file can be written again, the picture on screen is what it holds.
    QVERIFY(QDir().rmdir(fixture.iniPath()));
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(nameLabel(window)->text(), pathText(c));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
    Q_UNUSED(a);
}

void tst_ShowDisplay::oneWritePerChange()
{
    // 300 empty folders lie between the first picture and the rest: the walk across them
    // writes nothing, and each change writes the position once.
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 32, 24);
    for (int i = 0; i < 300; ++i)
        QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "e" + QByteArray::number(i).rightJustified(3, '0'))));
    QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "z")));
    fixture.addPicture("z/x.jpg", 32, 24);
    fixture.addPicture("z/y.jpg", 32, 24);
    auto info = fixture.settings(120, 1);
    WriteCounter counter(fixture.iniPath());
    QVERIFY(counter.isValid());

    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window)); // a.jpg shown, z/x.jpg prepared beyond the empty folders
    QVERIFY(window.pictureReady());
    QCOMPARE(counter.writes(), 1);
    const QList<QByteArray> pairs{"z/|x.jpg", "z/|y.jpg", "|a.jpg", "z/|x.jpg"};
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        QVERIFY(ShowDriver::tick(window));
        QCOMPARE(counter.writes(), int(i) + 2);
        TqzPrjInfo stored(fixture.location());
        QCOMPARE(stored.searchWork() + '|' + stored.imgFileName(), pairs.at(i));
    }
}

void tst_ShowDisplay::noticeStoresTheClearedPositionOnce()
{
    ShowFixture fixture;
    QVERIFY(QDir().mkdir(pathText(fixture.imageDir() + "empty")));
    auto info = fixture.settings(120, 1);
    info->SetPosition("gone/", "x.jpg");
    WriteCounter counter(fixture.iniPath());
    QVERIFY(counter.isValid());

    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(window.showsNotice());
    QCOMPARE(counter.writes(), 1);
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(window.showsNotice());
    QCOMPARE(counter.writes(), 1); // the file holds the cleared pair already
    TqzPrjInfo stored(fixture.location());
    QCOMPARE(stored.searchWork() + '|' + stored.imgFileName(), QByteArray("|"));
}

void tst_ShowDisplay::unreadableFolderKeepsPosition()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 32, 24);
    fixture.addPicture("b.jpg", 32, 24);
    const QByteArray c = fixture.addPicture("c.jpg", 32, 24);
    auto info = fixture.settings(120, 1);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window)); // a.jpg shown, b.jpg prepared

    // The folder goes away (the drive is pulled out). b.jpg was read before: it is shown.
    QByteArray root = fixture.imageDir();
    root.chop(1);
    const QString away = pathText(root) + QStringLiteral(".away");
    QVERIFY(QDir().rename(pathText(root), away));
    StderrCapture capture;
    WriteCounter counter(fixture.iniPath());
    QVERIFY(counter.isValid());
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("b.jpg"));
    QCOMPARE(counter.writes(), 1);

    // c.jpg was queued but cannot be reached: nothing is written, the label says why, once.
    for (int i = 0; i < 3; ++i)
        QVERIFY(ShowDriver::tick(window));
    const QString message = QStringLiteral("The picture folder ")
        + pathText(fixture.imageDir()) + QStringLiteral(" cannot be read");
    QCOMPARE(nameLabel(window)->text(), message);
    QCOMPARE(counter.writes(), 1);
    QCOMPARE(fixture.storedImgFileName(), QByteArray("b.jpg"));
    QCOMPARE(capture.text().count(message), 1);
    QCOMPARE(ShowLog::count(QStringLiteral("error: ") + message), 1);
    QVERIFY(!window.isFinished());

    // Back again: the change after the one prepared while it was away goes on from b.jpg.
    QVERIFY(QDir().rename(away, pathText(root)));
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(nameLabel(window)->text(), pathText(c));
    QCOMPARE(fixture.storedImgFileName(), QByteArray("c.jpg"));
}

QTEST_MAIN(tst_ShowDisplay)
#include "tst_ShowDisplay.moc"
