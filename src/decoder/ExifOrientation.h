#pragma once

#include <QSize>
#include <QtGlobal>

// The EXIF orientation tag (1..8) of a JPEG, read from its APP1 "Exif" segment, and where the
// rows of the picture as stored go once it is turned upright. Cameras store the sensor's rows
// and only note how the camera was held; the show must turn the picture itself.
namespace ExifOrientation {

// The orientation in an APP1 payload (starting at "Exif\0\0"); 1 (as stored) when the segment
// is not EXIF, is cut short, points outside itself or holds a value outside 1..8. Every offset
// in it is checked against the size: the bytes come straight from a file anyone may have made.
int fromApp1(const uchar *data, qsizetype size);

// Orientations 5..8 swap the sides.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
inline QSize uprightSize(const QSize &stored, int orientation)
{
    return swapsSides(orientation) ? stored.transposed() : stored;
}

// Where the pixels of stored row `y` land in the upright image: pixel x of the row goes to
// offset `start + x * step`, counted in pixels from the upright image's first pixel, whose rows
// are `stride` pixels apart.
struct RowTrace
{
    qsizetype start;
    qsizetype step;
};
RowTrace traceRow(int orientation, const QSize &stored, int y, qsizetype stride);

} // namespace ExifOrientation
