// A break over several screens: a window on every screen, pictures decoded for each screen's
// device pixels, and screens that come and go while the break runs. Runs on the offscreen
// platform with screens-two.json: "Main" 1920x1080 at ratio 1 (primary) and "Side" 1280x720
// logical at ratio 2 (2560x1440 device pixels).

#include "core/breaks/TimeLeft.h"
#include "core/PathBytes.h"
#include "decoder/PictureDecoder.h"
#include "show/PictureView.h"
#include "show/ScreenCover.h"
#include "show/ShowJob.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"
#include "ShowLog.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <qpa/qplatformnativeinterface.h>

Q_DECLARE_METATYPE(QRect)

namespace {

QJsonObject screenConfig(const QString &name, const QRect &geometry, double dpr)
{
    return QJsonObject{{"name", name},
                       {"x", geometry.x()},
                       {"y", geometry.y()},
                       {"width", geometry.width()},
                       {"height", geometry.height()},
                       {"logicalDpi", 96},
                       {"logicalBaseDpi", 96},
                       {"dpr", dpr}};
}

const QJsonArray TwoScreens{screenConfig(QStringLiteral("Main"), QRect(0, 0, 1920, 1080), 1),
                            screenConfig(QStringLiteral("Side"), QRect(1920, 0, 1280, 720), 2)};

// The offscreen platform takes a new screen list at run time, diffing it by screen name, as
// a desktop does when an output is plugged in or out.
bool setScreens(const QJsonArray &screens)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return false;
    using Get = QJsonObject (*)(QPlatformNativeInterface *);
    using Set = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    if (!get || !set)
        return false;
    QJsonObject config = get(native);
    config[QStringLiteral("screens")] = screens;
    set(config, native);
    return QGuiApplication::screens().size() == screens.size();
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

PictureView *photo(const QWidget &window)
{
    return window.findChild<PictureView *>(QStringLiteral("imgPhoto"));
}

QString timeLeftText(const ScreenCover &cover)
{
    const auto *label = cover.findChild<QLabel *>(QStringLiteral("labTimeLeft"));
    return label ? label->text() : QStringLiteral("<no label>");
}

ScreenCover *coverOn(const TfrmImgViewer &window, const QString &screenName)
{
    for (ScreenCover *cover : window.covers()) {
        if (cover->targetScreen() && cover->targetScreen()->name() == screenName)
            return cover;
    }
    return nullptr;
}

// A window put on `screen` full-screen, covering exactly its geometry.
bool coversScreen(QWidget &window, QScreen *screen)
{
    return screen && window.isVisible() && window.isFullScreen()
        && window.windowHandle() && window.windowHandle()->screen() == screen
        && window.geometry() == screen->geometry();
}

} // namespace

class tst_ShowScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void windowOnEveryScreen();
    void pictureInDevicePixels_data();
    void pictureInDevicePixels();
    void decodedOnceForTheLargest_data();
    void decodedOnceForTheLargest();
    void drawnPixelForPixel();
    void noticeOnEveryScreen();
    void noticeSaysWhyOnEveryScreen_data();
    void noticeSaysWhyOnEveryScreen();
    void coversShowTimeLeft();
    void coverClosedEndsShow();
    void strictBreakEndsOnlyFromOutside_data();
    void strictBreakEndsOnlyFromOutside();
    void screensComeAndGo();
    void primaryScreenChanges();
};

void tst_ShowScreens::initTestCase()
{
    ShowLog::install();
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("Main"));
    QCOMPARE(screenNamed(QStringLiteral("Side"))->devicePixelRatio(), 2.0);
}

void tst_ShowScreens::cleanup()
{
    // Every test starts from the two screens, whatever the last one plugged in or out.
    QVERIFY(setScreens(TwoScreens));
}

void tst_ShowScreens::windowOnEveryScreen()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 800, 600);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(window.covers().isEmpty()); // the constructor only builds
    QVERIFY(ShowDriver::start(window));

    QScreen *main = QGuiApplication::primaryScreen();
    QScreen *side = screenNamed(QStringLiteral("Side"));
    QCOMPARE(window.shownScreen(), main);
    QVERIFY(coversScreen(window, main));
    QCOMPARE(window.displayArea(), QSize(1920, 1080));

    QCOMPARE(window.covers().size(), 1);
    ScreenCover *cover = window.covers().first();
    QCOMPARE(cover->targetScreen(), side);
    QVERIFY(coversScreen(*cover, side));
    const Qt::WindowFlags flags = cover->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(cover->windowType(), Qt::Tool);
    // Gauge and Close are the show window's alone.
    QVERIFY(!cover->findChild<QWidget *>(QStringLiteral("btnClose")));
    QVERIFY(!cover->findChild<QWidget *>(QStringLiteral("barGauge")));

    // The same picture on both, each placed on its own screen's area.
    QCOMPARE(photo(window)->geometry(), QRect(560, 240, 800, 600));
    // 800x600 fits the 2x screen's 2560x1440 device pixels: shown at them, 400x300 logical.
    QCOMPARE(photo(*cover)->geometry(), QRect(440, 210, 400, 300));

    // The covers end with the show.
    window.btnCloseClick();
    QVERIFY(window.isFinished());
    QVERIFY(!window.isVisible());
    QVERIFY(!cover->isVisible());
}

void tst_ShowScreens::pictureInDevicePixels_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("mainPlacement");
    QTest::addColumn<QSize>("sideImage");     // device pixels
    QTest::addColumn<QRect>("sidePlacement"); // logical
    // Never enlarged, in device pixels: 640x480 stays 640x480 device pixels on the 2x screen.
    QTest::newRow("small") << QSize(640, 480) << QRect(640, 300, 640, 480) << QSize(640, 480)
                           << QRect(480, 240, 320, 240);
    // Decoded at the 2x screen's full 1440 device rows, not at 720 and stretched.
    QTest::newRow("large landscape") << QSize(4000, 3000) << QRect(240, 0, 1440, 1080)
                                     << QSize(1920, 1440) << QRect(160, 0, 960, 720);
    QTest::newRow("fits main, scaled on side") << QSize(1800, 1000) << QRect(60, 40, 1800, 1000)
                                               << QSize(1800, 1000) << QRect(190, 110, 900, 500);
    QTest::newRow("portrait") << QSize(1500, 3000) << QRect(690, 0, 540, 1080)
                              << QSize(720, 1440) << QRect(460, 0, 360, 720);
}

void tst_ShowScreens::pictureInDevicePixels()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, mainPlacement);
    QFETCH(QSize, sideImage);
    QFETCH(QRect, sidePlacement);

    ShowFixture fixture;
    fixture.addPicture("a.jpg", picture.width(), picture.height());
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(window.changesMade(), 1);

    const QImage &own = photo(window)->picture();
    QCOMPARE(own.size(), mainPlacement.size());
    QCOMPARE(own.devicePixelRatio(), 1.0);
    QCOMPARE(photo(window)->geometry(), mainPlacement);

    QCOMPARE(window.covers().size(), 1);
    const PictureView *side = photo(*window.covers().first());
    QCOMPARE(side->picture().size(), sideImage);
    QCOMPARE(side->picture().devicePixelRatio(), 2.0);
    QCOMPARE(side->geometry(), sidePlacement);
    // The control is the picture's device size over the ratio: drawn without resampling.
    QCOMPARE(side->picture().deviceIndependentSize(), QSizeF(sidePlacement.size()));
}

void tst_ShowScreens::decodedOnceForTheLargest_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("areaIndex");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("larger than both: the larger area") << QSize(4000, 3000) << 1 << QSize(1920, 1440);
    QTest::newRow("fits both: the first, natural size") << QSize(640, 480) << 0 << QSize(640, 480);
    QTest::newRow("fits only the larger") << QSize(2400, 1200) << 1 << QSize(2400, 1200);
}

void tst_ShowScreens::decodedOnceForTheLargest()
{
    QFETCH(QSize, picture);
    QFETCH(int, areaIndex);
    QFETCH(QSize, decoded);

    ShowFixture fixture;
    const QByteArray path = fixture.addPicture("a.jpg", picture.width(), picture.height());
    const PictureDecoder::Result result =
        PictureDecoder::decodeForLargest(path, {QSize(1920, 1080), QSize(2560, 1440)});
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.areaIndex, areaIndex);
    QCOMPARE(result.image.size(), decoded);
    QCOMPARE(result.uprightSize, picture);

    // The job hands every screen its own copy; the one decoded for is not copied again.
    PictureWalker walker;
    walker.reset(fixture.imageDir(), PicturePosition{});
    const QList<ScreenTarget> targets{ScreenTarget{QSize(1920, 1080), 1.0},
                                      ScreenTarget{QSize(1280, 720), 2.0}};
    const PreparedPicture prepared = ShowJob::prepare(walker, targets, nullptr);
    QCOMPARE(prepared.kind, PreparedPicture::Kind::Picture);
    QCOMPARE(prepared.screens.size(), 2);
    QCOMPARE(prepared.screens.at(0).target, targets.at(0));
    QCOMPARE(prepared.screens.at(1).target, targets.at(1));
    QCOMPARE(prepared.screens.at(areaIndex).image.size(), decoded);
    QCOMPARE(prepared.largest(), &prepared.screens.at(areaIndex));
}

void tst_ShowScreens::drawnPixelForPixel()
{
    // A one-pixel checkerboard survives only a 1:1 draw; any resampling greys it.
    QImage picture(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    picture.setDevicePixelRatio(2);

    PictureView view;
    view.resize(4, 3);
    view.setPicture(picture);
    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::red);
    view.render(&canvas);
    canvas.setDevicePixelRatio(1);
    picture.setDevicePixelRatio(1);
    QCOMPARE(canvas, picture);
}

void tst_ShowScreens::noticeOnEveryScreen()
{
    ShowFixture fixture; // no picture at all
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(window.showsNotice());
    QCOMPARE(window.covers().size(), 1);
    ScreenCover *cover = window.covers().first();
    QVERIFY(cover->showsNotice());
    QCOMPARE(photo(*cover)->geometry(), cover->rect());
    QVERIFY(photo(*cover)->picture().isNull());
}

void tst_ShowScreens::noticeSaysWhyOnEveryScreen_data()
{
    QTest::addColumn<QString>("folder");  // what stands where the picture folder should be
    QTest::addColumn<QString>("detail");  // the line under the notice; %1 is the folder
    QTest::addColumn<QByteArray>("kept"); // the picture stored afterwards

    const QString choose =
        QStringLiteral(" Choose another picture folder in Settings (tray icon menu).");
    const QString missing = QStringLiteral("The picture folder %1 does not exist.") + choose;
    // An empty tree has been shown whole: the next picture it gets comes first.
    QTest::newRow("empty folder")
        << QStringLiteral("empty")
        << QStringLiteral("No JPEG pictures in %1 or its subfolders.") + choose << QByteArray();
    // The first start's usual case, with no Pictures folder yet; or a drive not plugged in,
    // which is why the place reached stays as it was.
    QTest::newRow("no folder") << QStringLiteral("missing") << missing << QByteArray("b.jpg");
    QTest::newRow("a file in its place") << QStringLiteral("file") << missing
                                         << QByteArray("b.jpg");
}

// A picture folder that did not exist gave a blank grey break with one small line at the
// bottom, where an empty one says so on every screen.
void tst_ShowScreens::noticeSaysWhyOnEveryScreen()
{
    QFETCH(QString, folder);
    QFETCH(QString, detail);
    QFETCH(QByteArray, kept);

    ShowFixture fixture;
    auto info = fixture.settings();
    // Where earlier breaks stopped.
    TqzPrjInfo::WritePosition(fixture.iniPath(), fixture.imageDir(), fixture.imageDir(), {},
                              "b.jpg");
    QByteArray root = fixture.imageDir();
    root.chop(1);
    if (folder != QLatin1String("empty"))
        QVERIFY(QDir(pathText(root)).removeRecursively());
    if (folder == QLatin1String("file"))
        QVERIFY(TestEnvironment::writeBytes(pathText(root), "not a folder"));

    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(ShowDriver::tick(window));
    QCOMPARE(window.covers().size(), 1);
    const qsizetype at = detail.indexOf(QStringLiteral("%1"));
    for (QWidget *screen : {static_cast<QWidget *>(&window),
                            static_cast<QWidget *>(window.covers().first())}) {
        const PictureView *view = photo(*screen);
        QVERIFY(view->showsNotice());
        QCOMPARE(view->noticeText(), QStringLiteral("No Image File!!"));
        // The folder may be shortened in its middle on the narrower screen; the words around
        // it never are.
        const QString line = view->noticeDetailLine();
        QVERIFY2(line.startsWith(detail.left(at)) && line.endsWith(detail.mid(at + 2)),
                 qPrintable(line));
    }
    QCOMPARE(photo(window)->noticeDetailLine(), detail.arg(pathText(fixture.imageDir())));
    const auto *label = window.findChild<QLabel *>(QStringLiteral("labImgName"));
    QVERIFY(label && label->isHidden());
    QCOMPARE(fixture.storedImgFileName(), kept);
}

void tst_ShowScreens::coversShowTimeLeft()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(125, 7);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    ScreenCover *cover = window.covers().value(0);
    QVERIFY(cover);
    QCOMPARE(timeLeftText(*cover), TimeLeft::text(125));
    for (int second = 1; second <= 3; ++second) {
        QVERIFY(ShowDriver::tick(window));
        QCOMPARE(timeLeftText(*cover), TimeLeft::text(125 - second));
    }
}

void tst_ShowScreens::coverClosedEndsShow()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(window));
    ScreenCover *cover = window.covers().value(0);
    QVERIFY(cover);
    // The window manager closes it, as a user's Alt+F4 on that screen would.
    QVERIFY(cover->close());
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!cover->isVisible());
}

void tst_ShowScreens::strictBreakEndsOnlyFromOutside_data()
{
    QTest::addColumn<QString>("ask"); // how the person asks for the end

    QTest::newRow("Escape after the grace") << "escape";
    QTest::newRow("window manager closes the window") << "window";
    QTest::newRow("window manager closes a cover") << "cover";
}

void tst_ShowScreens::strictBreakEndsOnlyFromOutside()
{
    QFETCH(QString, ask);
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    window.makeStrict();
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(window));
    ScreenCover *cover = window.covers().value(0);
    QVERIFY(cover);
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("btnClose"))->isVisible());

    if (ask == QLatin1String("escape"))
        Q_EMIT window.breakKeys()->endRequested();
    else if (ask == QLatin1String("window"))
        QVERIFY(!window.close());
    else
        QVERIFY(!cover->close());
    QVERIFY(!window.isFinished());
    QVERIFY(window.isVisible());
    QVERIFY(cover->isVisible());
    QVERIFY(ShowDriver::tick(window)); // the break goes on

    // The resident program asks for the end (the screen was locked, the program quits).
    window.endBreak();
    QVERIFY(window.isFinished());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!cover->isVisible());
}

void tst_ShowScreens::screensComeAndGo()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 4000, 3000);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(window.covers().size(), 1);

    // Plugged in mid-break: the new screen gets a cover with the picture on screen now,
    // placed for its area. The one with no area yet is passed over.
    QJsonArray three = TwoScreens;
    three.append(screenConfig(QStringLiteral("Third"), QRect(0, 1080, 800, 600), 1));
    three.append(screenConfig(QStringLiteral("Dark"), QRect(800, 1080, 0, 0), 1));
    QVERIFY(setScreens(three));
    QVERIFY(!window.isFinished());
    QCOMPARE(window.covers().size(), 2);
    ScreenCover *third = coverOn(window, QStringLiteral("Third"));
    QVERIFY(third);
    QVERIFY(coversScreen(*third, screenNamed(QStringLiteral("Third"))));
    QCOMPARE(photo(*third)->geometry(), QRect(0, 0, 800, 600));
    QCOMPARE(photo(*third)->picture().size(), QSize(800, 600));
    QVERIFY(!coverOn(window, QStringLiteral("Dark")));

    // The next change is prepared for all three screens.
    QVERIFY(ShowDriver::tick(window));
    info->SetChangePicture(1);
    for (int i = 0; i < 7 && window.changesMade() < 2; ++i)
        QVERIFY(ShowDriver::tick(window));
    QCOMPARE(window.changesMade(), 2);
    QCOMPARE(photo(*third)->picture().size(), QSize(800, 600));
    QCOMPARE(photo(*coverOn(window, QStringLiteral("Side")))->picture().size(), QSize(1920, 1440));

    // Unplugged: its cover goes, the break goes on.
    QJsonArray withoutSide{three.at(0), three.at(2)};
    QVERIFY(setScreens(withoutSide));
    QVERIFY(!window.isFinished());
    QCOMPARE(window.covers().size(), 1);
    QVERIFY(coverOn(window, QStringLiteral("Third")));
    QVERIFY(coversScreen(window, QGuiApplication::primaryScreen()));

    // The dark output lights up: now it is covered too.
    QJsonArray lit = withoutSide;
    lit.append(screenConfig(QStringLiteral("Dark"), QRect(800, 1080, 640, 480), 1));
    QVERIFY(setScreens(lit));
    QVERIFY(coverOn(window, QStringLiteral("Dark")));
    QCOMPARE(photo(*coverOn(window, QStringLiteral("Dark")))->geometry(), QRect(0, 0, 640, 480));
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(!window.isFinished());
}

void tst_ShowScreens::primaryScreenChanges()
{
    ShowFixture fixture;
    fixture.addPicture("a.jpg", 4000, 3000);
    auto info = fixture.settings();
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QCOMPARE(window.shownScreen()->name(), QStringLiteral("Main"));

    // The primary screen is unplugged: the show window moves to the new primary (whose cover
    // goes), with the picture placed for that screen's device pixels.
    QVERIFY(setScreens(QJsonArray{TwoScreens.at(1)}));
    QScreen *side = screenNamed(QStringLiteral("Side"));
    QCOMPARE(QGuiApplication::primaryScreen(), side);
    QVERIFY(!window.isFinished());
    QCOMPARE(window.shownScreen(), side);
    QVERIFY(coversScreen(window, side));
    QCOMPARE(window.displayArea(), QSize(1280, 720));
    QVERIFY(window.covers().isEmpty());
    QCOMPARE(photo(window)->geometry(), QRect(160, 0, 960, 720));
    QCOMPARE(photo(window)->picture().size(), QSize(1920, 1440));
    QCOMPARE(photo(window)->picture().devicePixelRatio(), 2.0);

    // Plugged back in: it is a screen like any other now and gets a cover.
    QVERIFY(setScreens(QJsonArray{TwoScreens.at(1), TwoScreens.at(0)}));
    QVERIFY(!window.isFinished());
    QCOMPARE(window.shownScreen(), side);
    QCOMPARE(window.covers().size(), 1);
    ScreenCover *main = coverOn(window, QStringLiteral("Main"));
    QVERIFY(main);
    QVERIFY(coversScreen(*main, screenNamed(QStringLiteral("Main"))));
    QCOMPARE(photo(*main)->geometry(), QRect(240, 0, 1440, 1080));
    QVERIFY(ShowDriver::tick(window));
    QVERIFY(!window.isFinished());
}

QTEST_MAIN(tst_ShowScreens)
#include "tst_ShowScreens.moc"
