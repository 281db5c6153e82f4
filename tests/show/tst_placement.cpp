#include "decoder/Placement.h"

#include <QTest>

// Where pictures land on the display area. Every picture, the first of a show included, is
// placed against the display area, so a picture never overhangs the screen.
class tst_Placement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void place_data();
    void place();
    void half_data();
    void half();
};

void tst_Placement::place_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("SW");
    QTest::addColumn<int>("SH");
    QTest::addColumn<QRect>("expected"); // left, top, width, height

    // 1920 x 1080
    QTest::newRow("fits: natural size, centred") << 800 << 600 << 1920 << 1080 << QRect(560, 240, 800, 600);
    QTest::newRow("fits exactly") << 1920 << 1080 << 1920 << 1080 << QRect(0, 0, 1920, 1080);
    QTest::newRow("landscape: full height") << 1600 << 1200 << 1920 << 1080 << QRect(240, 0, 1440, 1080);
    // The first picture of a show is placed like any other: no longer 1920 x 1440 at top -180.
    QTest::newRow("1920x1441: full height, 1439 wide") << 1920 << 1441 << 1920 << 1080 << QRect(240, 0, 1439, 1080);
    // long double: 1080 / 1650 * 2200 comes out just below 1440.
    QTest::newRow("2200x1650: 1439 wide, not 1440") << 2200 << 1650 << 1920 << 1080 << QRect(240, 0, 1439, 1080);
    QTest::newRow("portrait: fit to height") << 1200 << 1600 << 1920 << 1080 << QRect(555, 0, 810, 1080);
    QTest::newRow("square, larger: landscape rule") << 2000 << 2000 << 1920 << 1080 << QRect(420, 0, 1080, 1080);
    QTest::newRow("wide panorama: fit to width") << 4000 << 1000 << 1920 << 1080 << QRect(0, 300, 1920, 480);
    QTest::newRow("too wide only") << 2400 << 700 << 1920 << 1080 << QRect(0, 260, 1920, 560);
    QTest::newRow("too high only") << 500 << 2000 << 1920 << 1080 << QRect(825, 0, 270, 1080);
    QTest::newRow("empty picture at the centre") << 0 << 0 << 1920 << 1080 << QRect(960, 540, 0, 0);
    QTest::newRow("odd margins halve toward zero") << 801 << 601 << 1920 << 1080 << QRect(559, 239, 801, 601);

    // A portrait screen takes the full-width branch of the portrait rule.
    QTest::newRow("portrait screen: full width") << 1200 << 1600 << 1080 << 1920 << QRect(0, 240, 1080, 1440);
    QTest::newRow("portrait screen: landscape fits width") << 1600 << 1200 << 1080 << 1920 << QRect(0, 555, 1080, 810);
    QTest::newRow("portrait screen: very tall") << 1000 << 4000 << 1080 << 1920 << QRect(300, 0, 480, 1920);

    // No display area (no primary screen found): zero size, nothing shows.
    QTest::newRow("no display area") << 800 << 600 << 0 << 0 << QRect(0, 0, 0, 0);
}

void tst_Placement::place()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(int, SW);
    QFETCH(int, SH);
    QFETCH(QRect, expected);

    const QRect placed = Placement::place(W, H, SW, SH);
    QCOMPARE(placed.left(), expected.left());
    QCOMPARE(placed.top(), expected.top());
    QCOMPARE(placed.width(), expected.width());
    QCOMPARE(placed.height(), expected.height());
    // Nothing ever overhangs the display area.
    QVERIFY(placed.left() >= 0 && placed.top() >= 0);
    QVERIFY(placed.left() + placed.width() <= SW);
    QVERIFY(placed.top() + placed.height() <= SH);
}

void tst_Placement::half_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive odd") << 361 << 180;
    QTest::newRow("negative odd") << -361 << -180;
    QTest::newRow("negative even") << -360 << -180;
    QTest::newRow("zero") << 0 << 0;
}

void tst_Placement::half()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(Placement::half(value), expected);
}

QTEST_GUILESS_MAIN(tst_Placement)
#include "tst_placement.moc"
