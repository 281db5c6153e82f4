// Feeds arbitrary bytes to the show's JPEG decoder: it must neither crash nor read out of
// bounds nor grow without bound, whatever the header claims. No application object: the
// decoder needs only QImage.
#include "decoder/ExifOrientation.h"
#include "decoder/PictureDecoder.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Progressive pictures may keep this much inside libjpeg here, well under the fuzzer's
// -rss_limit_mb=512 with the sanitizers' overhead; the show's own ceiling is higher.
constexpr qint64 FuzzCoefficientLimit = qint64(48) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    // A screen, a thumbnail, a tall narrow area and one pixel: each takes another scale and
    // another path through the resampler.
    static constexpr QSize areas[] = {{1920, 1080}, {64, 48}, {300, 4000}, {1, 1}};
    for (const QSize &area : areas) {
        const PictureDecoder::Result result =
            PictureDecoder::decodeData(bytes, QStringLiteral("fuzz.jpg"), area, FuzzCoefficientLimit);
        if (result.ok() && !result.placement.isEmpty()
            && result.image.size() != result.placement.size())
            __builtin_trap(); // a decoded picture always has its placed size
    }
    // The EXIF reader on its own, on bytes that need not sit in a JPEG.
    ExifOrientation::fromApp1(data, qsizetype(size));
    return 0;
}
