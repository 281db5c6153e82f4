#include "decoder/ExifOrientation.h"
#include "decoder/StripResampler.h"

#include <QTest>

#include <vector>

namespace {

// "Exif\0\0" + a TIFF header in the given order + IFD0 at `ifdOffset` (from the TIFF start).
QByteArray exif(bool bigEndian, quint32 ifdOffset, const QByteArray &afterHeader)
{
    QByteArray out("Exif\0\0", 6);
    out += bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out += char((ifdOffset >> shift) & 0xFF);
    }
    return out + afterHeader;
}

// One little-endian IFD entry.
QByteArray entry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    QByteArray out;
    const auto put = [&out](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
    return out;
}

QByteArray count(quint16 n) { return QByteArray(1, char(n & 0xFF)) + char(n >> 8); }

} // namespace

// The pieces under the decoder: the EXIF reader against files that lie, and the resampler's
// filtering and early end.
class tst_DecoderParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exifOrientation_data();
    void exifOrientation();
    void downscaleAverages_data();
    void downscaleAverages();
    void sameSizeKeepsPixels();
    void earlyEndFillsTheRest();
};

void tst_DecoderParts::exifOrientation_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("expected");

    const QByteArray one = count(1) + entry(0x0112, 3, 1, 6) + QByteArray(4, '\0');
    QTest::newRow("little endian") << exif(false, 8, one) << 6;
    QTest::newRow("big endian") << (QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0", 28)) << 8;
    QTest::newRow("after other tags")
        << exif(false, 8, count(3) + entry(0x010F, 2, 4, 0) + entry(0x0110, 2, 4, 0)
                              + entry(0x0112, 3, 1, 3))
        << 3;
    QTest::newRow("IFD further on") << exif(false, 20, QByteArray(12, 'x') + one) << 6;
    // Lies and damage: each falls back to "as stored", never reads outside the segment.
    QTest::newRow("not EXIF") << QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33) << 1;
    QTest::newRow("no TIFF order mark") << (QByteArray("Exif\0\0XX*\0\x08\0\0\0", 14) + one) << 1;
    QTest::newRow("wrong TIFF magic") << (QByteArray("Exif\0\0II+\0\x08\0\0\0", 14) + one) << 1;
    QTest::newRow("IFD offset past the end") << exif(false, 4000, one) << 1;
    QTest::newRow("IFD offset wraps around") << exif(false, 0xFFFFFFFE, one) << 1;
    QTest::newRow("more entries than bytes") << exif(false, 8, count(60000) + entry(0x0100, 3, 1, 1)) << 1;
    QTest::newRow("entry cut short") << exif(false, 8, one.left(8)) << 1;
    QTest::newRow("header cut short") << QByteArray("Exif\0\0II*\0", 10) << 1;
    QTest::newRow("orientation 0") << exif(false, 8, count(1) + entry(0x0112, 3, 1, 0)) << 1;
    QTest::newRow("orientation 9") << exif(false, 8, count(1) + entry(0x0112, 3, 1, 9)) << 1;
    QTest::newRow("orientation as LONG") << exif(false, 8, count(1) + entry(0x0112, 4, 1, 6)) << 1;
    QTest::newRow("orientation with two values") << exif(false, 8, count(1) + entry(0x0112, 3, 2, 6)) << 1;
    QTest::newRow("empty") << QByteArray() << 1;
}

void tst_DecoderParts::exifOrientation()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, expected);
    // A copy of exactly the payload's size: the address sanitizer sees any read past it.
    std::vector<uchar> bytes(payload.begin(), payload.end());
    QCOMPARE(ExifOrientation::fromApp1(bytes.empty() ? nullptr : bytes.data(), qsizetype(bytes.size())),
             expected);
}

void tst_DecoderParts::downscaleAverages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("by 2") << 200 << 100;
    QTest::newRow("by 3") << 300 << 100;
    QTest::newRow("by 7.6") << 760 << 100;
    QTest::newRow("by 1.5") << 150 << 100;
}

void tst_DecoderParts::downscaleAverages()
{
    QFETCH(int, from);
    QFETCH(int, to);

    // Black and white one pixel apart in both directions: picking pixels instead of averaging
    // them would show black or white (or a moiré of both); averaging shows mid grey.
    QImage out(to, to, QImage::Format_RGB32);
    StripResampler resampler(QSize(from, from), QSize(to, to), 1, out, 1);
    std::vector<uchar> row(static_cast<size_t>(from));
    for (int y = 0; y < from; ++y) {
        for (int x = 0; x < from; ++x)
            row[size_t(x)] = (x + y) % 2 ? 255 : 0;
        resampler.addRow(row.data());
    }
    for (int y = 1; y < to - 1; y += 7) {
        for (int x = 1; x < to - 1; x += 5)
            QVERIFY2(qAbs(qGray(out.pixel(x, y)) - 128) <= 24,
                     qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(qGray(out.pixel(x, y)))));
    }
}

void tst_DecoderParts::sameSizeKeepsPixels()
{
    // Equal sizes: each output pixel is its own source with weight 1, exact in float.
    const QSize size(37, 23);
    QImage out(size, QImage::Format_RGB32);
    StripResampler resampler(size, size, 3, out, 1);
    std::vector<uchar> row(size_t(size.width()) * 3);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            row[size_t(x) * 3] = uchar(x * 7);
            row[size_t(x) * 3 + 1] = uchar(y * 11);
            row[size_t(x) * 3 + 2] = uchar((x * y) % 256);
        }
        resampler.addRow(row.data());
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            QCOMPARE(out.pixel(x, y), qRgb(x * 7, y * 11, (x * y) % 256));
}

void tst_DecoderParts::earlyEndFillsTheRest()
{
    // A quarter of the rows, all white, then the data ends: the top quarter stays white (rows
    // that saw only part of their sources are not darkened by the missing ones), the rest grey.
    QImage out(50, 40, QImage::Format_RGB32);
    out.fill(Qt::black);
    StripResampler resampler(QSize(100, 80), QSize(50, 40), 1, out, 1);
    const std::vector<uchar> white(100, 255);
    for (int y = 0; y < 20; ++y)
        resampler.addRow(white.data());
    resampler.finishEarly(128);
    for (int y = 0; y < 10; ++y)
        QVERIFY2(qGray(out.pixel(25, y)) >= 250, qPrintable(QString::number(y)));
    for (int y = 12; y < 40; ++y)
        QVERIFY2(qAbs(qGray(out.pixel(25, y)) - 128) <= 1, qPrintable(QString::number(y)));
}

QTEST_GUILESS_MAIN(tst_DecoderParts)
#include "tst_DecoderParts.moc"
