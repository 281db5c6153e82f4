#include "show/BreakLayout.h"

#include <QTest>

#include <limits>

Q_DECLARE_METATYPE(QRect)

// The break window's layout arithmetic: the 96-DPI form scaled by the screen's DPI, and never
// smaller than what the controls' texts need.
class tst_BreakLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scaledByDpi_data();
    void scaledByDpi();
    void textNeedsWin_data();
    void textNeedsWin();
    void scaleFor_data();
    void scaleFor();
    void bandAndPostpone_data();
    void bandAndPostpone();
    void bandFollowsTheScale();
};

namespace {

// Hints smaller than anything the scaled form asks for: the scale alone decides.
BreakLayout::Input smallHints(qreal scale, QSize screen)
{
    BreakLayout::Input input;
    input.scale = scale;
    input.screen = screen;
    input.gaugeHint = QSize(30, 10);
    input.closeHint = QSize(40, 20);
    input.labelHeight = 12;
    return input;
}

} // namespace

void tst_BreakLayout::scaledByDpi_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("gauge");
    QTest::addColumn<QRect>("close");
    QTest::addColumn<QPoint>("label");
    QTest::addColumn<int>("labelWidth");

    QTest::newRow("96 DPI") << 96.0 << QSize(1920, 1080) << QRect(10, 5, 150, 17)
                            << QRect(165, 2, 51, 25) << QPoint(5, 1060) << 1910;
    QTest::newRow("144 DPI") << 144.0 << QSize(2560, 1440) << QRect(15, 8, 225, 26)
                             << QRect(248, 3, 77, 38) << QPoint(8, 1410) << 2544;
    QTest::newRow("192 DPI") << 192.0 << QSize(3840, 2160) << QRect(20, 10, 300, 34)
                             << QRect(330, 4, 102, 50) << QPoint(10, 2120) << 3820;
}

void tst_BreakLayout::scaledByDpi()
{
    QFETCH(qreal, dpi);
    QFETCH(QSize, screen);
    QFETCH(QRect, gauge);
    QFETCH(QRect, close);
    QFETCH(QPoint, label);
    QFETCH(int, labelWidth);

    const BreakLayout layout =
        BreakLayout::compute(smallHints(BreakLayout::scaleFor(dpi), screen));
    QCOMPARE(layout.gauge, gauge);
    QCOMPARE(layout.close, close);
    QCOMPARE(layout.label, label);
    QCOMPARE(layout.labelWidth, labelWidth);
}

// A user's large font or a wide fallback font: every control gets what its text needs, the
// controls do not overlap and the label stays whole on the screen.
void tst_BreakLayout::textNeedsWin_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("gaugeHint");
    QTest::addColumn<QSize>("closeHint");
    QTest::addColumn<int>("labelHeight");

    QTest::newRow("tall text at 96 DPI") << 1.0 << QSize(60, 40) << QSize(90, 44) << 36;
    QTest::newRow("wide gauge text") << 1.0 << QSize(220, 17) << QSize(51, 25) << 14;
    QTest::newRow("large font at 192 DPI") << 2.0 << QSize(340, 70) << QSize(180, 80) << 60;
}

void tst_BreakLayout::textNeedsWin()
{
    QFETCH(qreal, scale);
    QFETCH(QSize, gaugeHint);
    QFETCH(QSize, closeHint);
    QFETCH(int, labelHeight);

    BreakLayout::Input input;
    input.scale = scale;
    input.screen = QSize(1920, 1080);
    input.gaugeHint = gaugeHint;
    input.closeHint = closeHint;
    input.labelHeight = labelHeight;
    const BreakLayout layout = BreakLayout::compute(input);

    QVERIFY(layout.gauge.width() >= gaugeHint.width());
    QVERIFY(layout.gauge.height() >= gaugeHint.height());
    QVERIFY(layout.close.width() >= closeHint.width());
    QVERIFY(layout.close.height() >= closeHint.height());
    // Never smaller than the scaled form either.
    QVERIFY(layout.gauge.width() >= qRound(150 * scale));
    QVERIFY(layout.close.width() >= qRound(51 * scale));
    QVERIFY2(layout.close.left() > layout.gauge.right(),
             qPrintable(QStringLiteral("gauge ends at %1, Close starts at %2")
                            .arg(layout.gauge.right())
                            .arg(layout.close.left())));
    QVERIFY(layout.label.y() + labelHeight <= input.screen.height());
    QCOMPARE(layout.gauge.topLeft(), QPoint(qRound(10 * scale), qRound(5 * scale)));
}

void tst_BreakLayout::scaleFor_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("96") << 96.0 << 1.0;
    QTest::newRow("120") << 120.0 << 1.25;
    QTest::newRow("192") << 192.0 << 2.0;
    // A screen that reports no DPI must not collapse the window's controls to nothing.
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("negative") << -96.0 << 1.0;
    QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN() << 1.0;
    QTest::newRow("infinite") << std::numeric_limits<qreal>::infinity() << 1.0;
}

void tst_BreakLayout::scaleFor()
{
    QFETCH(qreal, dpi);
    QFETCH(qreal, scale);
    QCOMPARE(BreakLayout::scaleFor(dpi), scale);
}

// The caption band and the Postpone button come on top of the drawn form: gauge, Close and
// label stay exactly where they were, the button stands right of Close in its row, and the
// band lies below that row across the whole screen, holding each line it was given whole.
void tst_BreakLayout::bandAndPostpone_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("postponeHint"); // empty: no button
    QTest::addColumn<int>("captionHeight");
    QTest::addColumn<int>("noteHeight");

    QTest::newRow("caption at 96 DPI") << 1.0 << QSize() << 35 << 0;
    QTest::newRow("everything at 96 DPI") << 1.0 << QSize(110, 25) << 35 << 26;
    QTest::newRow("everything at 192 DPI") << 2.0 << QSize(220, 50) << 70 << 52;
    QTest::newRow("tall button text") << 1.0 << QSize(140, 60) << 35 << 0;
    QTest::newRow("caption off, short break") << 1.0 << QSize(110, 25) << 0 << 26;
    QTest::newRow("caption off, picture break") << 2.0 << QSize(220, 50) << 0 << 0;
}

void tst_BreakLayout::bandAndPostpone()
{
    QFETCH(qreal, scale);
    QFETCH(QSize, postponeHint);
    QFETCH(int, captionHeight);
    QFETCH(int, noteHeight);

    const QSize screen(1920, 1080);
    const BreakLayout plain = BreakLayout::compute(smallHints(scale, screen));
    BreakLayout::Input input = smallHints(scale, screen);
    input.postponeHint = postponeHint;
    input.captionHeight = captionHeight;
    input.noteHeight = noteHeight;
    const BreakLayout layout = BreakLayout::compute(input);

    QCOMPARE(layout.gauge, plain.gauge);
    QCOMPARE(layout.close, plain.close);
    QCOMPARE(layout.label, plain.label);

    int rowBottom = qMax(layout.gauge.bottom(), layout.close.bottom());
    if (postponeHint.isEmpty()) {
        QVERIFY(layout.postpone.isNull());
    } else {
        QVERIFY2(layout.postpone.left() > layout.close.right(),
                 qPrintable(QStringLiteral("Close ends at %1, Postpone starts at %2")
                                .arg(layout.close.right())
                                .arg(layout.postpone.left())));
        QCOMPARE(layout.postpone.top(), layout.close.top());
        QVERIFY(layout.postpone.width() >= postponeHint.width());
        QVERIFY(layout.postpone.height() >= postponeHint.height());
        QVERIFY(layout.postpone.height() >= layout.close.height());
        rowBottom = qMax(rowBottom, layout.postpone.bottom());
    }

    const BreakLayout::Band &band = layout.band;
    if (captionHeight == 0 && noteHeight == 0) {
        QVERIFY(band.band.isNull());
        return;
    }
    QVERIFY2(band.band.top() > rowBottom,
             qPrintable(QStringLiteral("the row ends at %1, the band starts at %2")
                            .arg(rowBottom)
                            .arg(band.band.top())));
    QCOMPARE(band.band.left(), 0);
    QCOMPARE(band.band.width(), screen.width());
    QVERIFY(band.band.bottom() < layout.label.y()); // the path label stays uncovered
    if (captionHeight > 0) {
        QVERIFY(band.band.contains(band.caption));
        QCOMPARE(band.caption.height(), captionHeight);
    } else {
        QVERIFY(band.caption.isNull());
    }
    if (noteHeight > 0) {
        QVERIFY(band.band.contains(band.note));
        QCOMPARE(band.note.height(), noteHeight);
        if (captionHeight > 0)
            QVERIFY(band.note.top() > band.caption.bottom());
    } else {
        QVERIFY(band.note.isNull());
    }
}

// At twice the DPI the band is twice as far down and twice as tall (lines at twice the font
// size), give or take the rounding of each figure: it is scaled, not drawn once in pixels.
void tst_BreakLayout::bandFollowsTheScale()
{
    const auto bandAt = [](qreal scale) {
        BreakLayout::Input input = smallHints(scale, QSize(3840, 2160));
        input.postponeHint = QSize(qRound(100 * scale), qRound(25 * scale));
        input.captionHeight = qRound(35 * scale);
        input.noteHeight = qRound(26 * scale);
        return BreakLayout::compute(input).band;
    };
    const BreakLayout::Band one = bandAt(1);
    const BreakLayout::Band two = bandAt(2);
    QVERIFY2(qAbs(two.band.top() - 2 * one.band.top()) <= 3,
             qPrintable(QStringLiteral("top %1 at scale 1, %2 at scale 2")
                            .arg(one.band.top())
                            .arg(two.band.top())));
    QVERIFY2(qAbs(two.band.height() - 2 * one.band.height()) <= 3,
             qPrintable(QStringLiteral("height %1 at scale 1, %2 at scale 2")
                            .arg(one.band.height())
                            .arg(two.band.height())));
    QVERIFY(qAbs(two.caption.left() - 2 * one.caption.left()) <= 1);
}

QTEST_GUILESS_MAIN(tst_BreakLayout)
#include "tst_BreakLayout.moc"
