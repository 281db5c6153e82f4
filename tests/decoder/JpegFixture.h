#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <functional>

// JPEG files made on the spot with libjpeg's compressor, in the layouts the decoder must read
// (grey, CMYK, YCCK, progressive, restart markers...), and the same files with an EXIF
// orientation or a lying header patched in. Nothing big is kept on disk.
namespace JpegFixture {

enum class Colours { YCbCr, Grey, CmykAdobe, YcckAdobe, CmykPlain };

struct Options
{
    Colours colours = Colours::YCbCr;
    bool progressive = false;
    int restartRows = 0;   // a restart marker every so many MCU rows (0: none)
    bool subsampled = true; // 4:2:0 chroma, else 4:4:4
    int quality = 92;
};

// Fills one row of RGB bytes (width * 3) for row y.
using RowPainter = std::function<void(int y, uchar *rgb)>;

QByteArray encode(const QSize &size, const RowPainter &paint, const Options &options = {});
QByteArray encode(const QImage &image, const Options &options = {});

// The four quadrants of a picture have these colours, far apart in every channel pair.
enum Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };
// Grey pictures use four grey levels instead.
QRgb quadrantColour(Quadrant quadrant, bool grey = false);
RowPainter quadrants(const QSize &size, bool grey = false);

// A JPEG with an EXIF APP1 segment (right after SOI) holding the orientation tag, written in
// little-endian ("II") or big-endian ("MM") order, after a few other IFD entries.
QByteArray withExifOrientation(const QByteArray &jpeg, int orientation, bool bigEndian = false);
// Inserts a raw APP1 payload right after SOI.
QByteArray withApp1(const QByteArray &jpeg, const QByteArray &payload);
// The frame header claims another size; the data no longer fits it.
QByteArray withClaimedSize(const QByteArray &jpeg, int width, int height);

// Each channel within `tolerance` of the expected colour: JPEG is lossy and SIMD paths round
// differently, so colours are compared loosely.
bool near(QRgb actual, QRgb expected, int tolerance = 40);

} // namespace JpegFixture
