#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>

// Loads one JPEG for the show: upright (EXIF orientation applied), placed on the display area
// and decoded straight to its placed size (JpegDecoder), so a 100 MP photo costs about a
// screenful of memory and not the photo's own size. Runs on any thread; calls share nothing.
class PictureDecoder
{
public:
    struct Result
    {
        QImage image;       // upright, of placement.size() (null when that size is empty)
        QRect placement;    // where the picture goes on the display area
        QSize uprightSize;  // the picture's own size, after EXIF rotation
        int areaIndex = 0;  // decodeForLargest: the area `placement` belongs to
        QString error;      // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    // The path is bytes as PathBytes.h describes them; on Linux it need not be UTF-8. When `cancel`
    // turns true the decode stops at the next strip and fails with "<path>: cancelled".
    static Result decode(const QByteArray &path, const QSize &displayArea,
                         const std::atomic_bool *cancel = nullptr);
    // The same, placed on each of `displayAreas` and decoded once, for the area where the
    // picture comes out largest (Result::areaIndex): a break over several screens reads the
    // file once and scales that image down for the others.
    static Result decodeForLargest(const QByteArray &path, const QList<QSize> &displayAreas,
                                   const std::atomic_bool *cancel = nullptr);

    // The same for JPEG bytes already in memory; `name` stands for the path in error texts.
    // `coefficientLimit` caps what a progressive picture may keep inside libjpeg (bytes).
    static Result decodeData(const QByteArray &data, const QString &name,
                             const QSize &displayArea, qint64 coefficientLimit,
                             const std::atomic_bool *cancel = nullptr);
};
