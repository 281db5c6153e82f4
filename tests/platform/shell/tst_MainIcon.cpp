#include "platform/MainIcon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTest>

namespace {

const QList<int> DrawnSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// An icon that only loaded as an empty or fully transparent image would pass a size check.
int opaquePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 200;
    return count;
}

// Both images premultiplied and of one size; empty when every channel of every pixel is
// within one step, otherwise where and how the first pixel differs.
QString firstPixelOffByMoreThanOne(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < expected.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const bool withinOneStep = qAbs(qRed(a[x]) - qRed(e[x])) <= 1 && qAbs(qGreen(a[x]) - qGreen(e[x])) <= 1
                              && qAbs(qBlue(a[x]) - qBlue(e[x])) <= 1
                              && qAbs(qAlpha(a[x]) - qAlpha(e[x])) <= 1;
            if (!withinOneStep)
                return QStringLiteral("pixel (%1,%2) is #%3, the drawing has #%4")
                    .arg(x)
                    .arg(y)
                    .arg(a[x], 8, 16, QLatin1Char('0'))
                    .arg(e[x], 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

class tst_MainIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDrawnSize_data();
    void everyDrawnSize();
    void sizeThatIsNotDrawn_data();
    void sizeThatIsNotDrawn();
    void drawingsMatchTheSvg_data();
    void drawingsMatchTheSvg();
};

void tst_MainIcon::everyDrawnSize_data()
{
    QTest::addColumn<int>("size");
    for (const int size : DrawnSizes)
        QTest::addRow("%d", size) << size;
}

void tst_MainIcon::everyDrawnSize()
{
    QFETCH(int, size);
    const QIcon icon = LoadMainIcon(16);
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));

    // The file behind each size really has that size.
    const QImage drawn(QStringLiteral(":/icons/palvora-%1.png").arg(size));
    QCOMPARE(drawn.size(), QSize(size, size));
    QVERIFY(drawn.hasAlphaChannel());
    QVERIFY(opaquePixels(drawn) > size * size / 3);

    // The icon hands back a premultiplied pixmap. Turning that back into straight alpha
    // divides by alpha, and how that division rounds depends on the CPU's SIMD path, so the
    // drawing is premultiplied instead; one step per channel is allowed all the same. A wrong
    // drawing for this size differs far more than that.
    const QPixmap pixmap = icon.pixmap(QSize(size, size));
    QCOMPARE(pixmap.size(), QSize(size, size));
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString offBy = firstPixelOffByMoreThanOne(shown, expected);
    QVERIFY2(offBy.isEmpty(), qPrintable(offBy));
}

void tst_MainIcon::sizeThatIsNotDrawn_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("between drawings") << 40;
    QTest::newRow("smaller than all") << 12;
    QTest::newRow("larger than all") << 300;
}

void tst_MainIcon::sizeThatIsNotDrawn()
{
    QFETCH(int, size);
    const QIcon icon = LoadMainIcon(size);
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QPixmap pixmap = icon.pixmap(QSize(size, size));
    QCOMPARE(pixmap.size(), QSize(size, size));
    QVERIFY(opaquePixels(pixmap.toImage()) > size * size / 3);
}

void tst_MainIcon::drawingsMatchTheSvg_data()
{
    everyDrawnSize_data();
}

// The PNGs are rendered from the SVG once and kept in the tree; after a change of the SVG
// they have to be rendered again, and this notices when that was forgotten.
void tst_MainIcon::drawingsMatchTheSvg()
{
    QFETCH(int, size);
    LoadMainIcon(size); // makes the resources available
    QImageReader reader(QStringLiteral(":/icons/palvora.svg"));
    reader.setScaledSize(QSize(size, size));
    const QImage rendered = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (rendered.isNull())
        QSKIP("no SVG image plugin to render with");
    const QImage drawn =
        QImage(QStringLiteral(":/icons/palvora-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(rendered.size(), drawn.size());

    qint64 difference = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = rendered.pixel(x, y), b = drawn.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                          + qAbs(qBlue(a) - qBlue(b)) + qAbs(qAlpha(a) - qAlpha(b));
        }
    }
    const double perChannel = double(difference) / (4.0 * size * size);
    QVERIFY2(perChannel < 4.0, qPrintable(QStringLiteral("mean difference %1").arg(perChannel)));
}

QTEST_MAIN(tst_MainIcon)
#include "tst_MainIcon.moc"
