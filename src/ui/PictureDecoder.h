#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>

// Loads one JPEG for the show: upright (EXIF orientation applied), placed on the display area
// and decoded by libjpeg at a reduced scale close to its placed size, so a 100 MP photo costs
// about a screenful of memory and not the photo's own size.
class PictureDecoder
{
public:
    struct Result
    {
        QImage image;       // upright, of placement.size() (null when that size is empty)
        QRect placement;    // where the picture goes on the display area
        QSize uprightSize;  // the picture's own size, after EXIF rotation
        QString error;      // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    // The path is raw bytes as the file system holds them; it need not be UTF-8.
    static Result decode(const QByteArray &path, const QSize &displayArea);
    // The same, for a show that may be abandoned while it decodes; `cancel` is not looked at
    // yet.
    static Result decode(const QByteArray &path, const QSize &displayArea,
                         const std::atomic_bool *cancel)
    {
        static_cast<void>(cancel);
        return decode(path, displayArea);
    }

    // Memory bounds of the decoder, set once per process before the first picture.
    static constexpr int AllocationLimitMB = 512;  // one decoded image
    static constexpr const char *JpegMemoryLimit = "700M"; // libjpeg's work arrays
};
