#include "show/OnScreen.h"

#include <QTest>

// What a break shows now, without any window: the picture for the screens its job knew and
// for screens plugged in since, and the notice that lets the pictures go.
class tst_OnScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pictureForScreen_data();
    void pictureForScreen();
    void noticeLetsPicturesGo();
    void noticeSaysWhy();
};

namespace {

const ScreenTarget Small{QSize(800, 600), 1.0};
const ScreenTarget Large{QSize(1600, 1200), 1.0};
const ScreenTarget PluggedIn{QSize(1280, 1024), 2.0};

QImage filled(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// A 4000x3000 picture as its job prepared it for a small and a large screen.
PreparedPicture preparedForTwo()
{
    PreparedPicture picture;
    picture.kind = PreparedPicture::Kind::Picture;
    picture.uprightSize = QSize(4000, 3000);
    picture.screens.append(ScreenPicture{Small, filled(QSize(800, 600)), QRect(0, 0, 800, 600)});
    picture.screens.append(
        ScreenPicture{Large, filled(QSize(1600, 1200)), QRect(0, 0, 1600, 1200)});
    return picture;
}

} // namespace

void tst_OnScreen::pictureForScreen_data()
{
    QTest::addColumn<ScreenTarget>("target");
    QTest::addColumn<bool>("madeByJob");
    QTest::newRow("screen the job knew") << Large << true;
    QTest::newRow("another screen the job knew") << Small << true;
    QTest::newRow("screen plugged in since, at ratio 2") << PluggedIn << false;
}

// Catches a screen plugged in mid-break getting an empty cover (no picture made for it), a
// known screen getting a rescaled copy instead of its own, and a picture placed for the wrong
// screen's size or scale.
void tst_OnScreen::pictureForScreen()
{
    QFETCH(ScreenTarget, target);
    QFETCH(bool, madeByJob);
    const PreparedPicture prepared = preparedForTwo();
    OnScreen onScreen;
    onScreen.setPicture(prepared);
    QCOMPARE(onScreen.showing(), OnScreen::Showing::Picture);

    const ScreenPicture shown = onScreen.pictureFor(target);
    QCOMPARE(shown.target, target);
    QVERIFY(!shown.image.isNull());
    QCOMPARE(shown.image.devicePixelRatio(), target.dpr);
    const QSize device = target.deviceSize();
    QVERIFY(shown.image.width() <= device.width() && shown.image.height() <= device.height());
    QVERIFY(QRect(QPoint(0, 0), target.logicalSize).contains(shown.placement));
    const ScreenPicture *made = prepared.forTarget(target);
    QCOMPARE(made != nullptr, madeByJob);
    if (made)
        QCOMPARE(shown.image.cacheKey(), made->image.cacheKey());
}

// Catches the pictures of an earlier change staying alive (and showing on a screen plugged in)
// while the notice is up.
void tst_OnScreen::noticeLetsPicturesGo()
{
    OnScreen onScreen;
    onScreen.setPicture(preparedForTwo());
    const QString detail = QStringLiteral("nothing in %1");
    onScreen.setNotice(detail);
    QCOMPARE(onScreen.showing(), OnScreen::Showing::Notice);
    QCOMPARE(onScreen.noticeDetail(), detail);
    QVERIFY(onScreen.pictureFor(Large).image.isNull());
    QVERIFY(onScreen.pictureFor(PluggedIn).image.isNull());
}

// Catches a missing folder being reported as an empty one (the user then looks for pictures
// in a folder that is not there), and a detail that drops the folder's place.
void tst_OnScreen::noticeSaysWhy()
{
    const QString missing = OnScreen::noticeDetailFor(PreparedPicture::Kind::FolderMissing);
    const QString empty = OnScreen::noticeDetailFor(PreparedPicture::Kind::NoPicture);
    QVERIFY(missing.contains(QLatin1String("does not exist")));
    QVERIFY(!empty.contains(QLatin1String("does not exist")));
    QVERIFY(missing.contains(QLatin1String("%1")));
    QVERIFY(empty.contains(QLatin1String("%1")));
}

QTEST_GUILESS_MAIN(tst_OnScreen)
#include "tst_OnScreen.moc"
