/*
 * Turns a path or a block of JPEG bytes into a Result that holds either an image or a readable
 * error. The public functions only fill in a JpegDecoder::Request; decodePath or decodeData then
 * runs the decoder, and describe translates its Outcome. Failures, a std::bad_alloc during the
 * decode included, come back as text prefixed with the picture's name, so callers test
 * Result::ok() instead of catching that exception. No state is kept between calls.
 */
#include "decoder/PictureDecoder.h"

#include "core/PathBytes.h"
#include "decoder/JpegDecoder.h"
#include "decoder/PictureFile.h"

#include <new>

namespace {

// Placement, size and area index are copied whatever the outcome, so a failed Result may still
// carry them; only image and error depend on the failure.
PictureDecoder::Result describe(JpegDecoder::Outcome &&outcome, const QString &name)
{
    PictureDecoder::Result result;
    result.placement = outcome.placement;
    result.uprightSize = outcome.uprightSize;
    result.areaIndex = outcome.areaIndex;
    const QString prefix = name + QStringLiteral(": ");
    switch (outcome.failure) {
    case JpegDecoder::Failure::None:
        // A picture cut short would be shown with a grey remainder: as for any picture that
        // cannot be shown, the previous one stays and this says why.
        if (outcome.cutShort || outcome.dataRanOut) {
            result.error = prefix + QStringLiteral("the file ends before the picture does (it is damaged or incomplete)");
            break;
        }
        // The one path that leaves error empty, which is what Result::ok() tests.
        result.image = std::move(outcome.image);
        break;
    case JpegDecoder::Failure::NotJpeg:
        result.error = prefix + QStringLiteral("not a readable JPEG picture");
        // The detail is empty when the format was not recognised, and the bracketed part is then
        // left out.
        if (!outcome.detail.isEmpty())
            result.error += QStringLiteral(" (it is a %1 picture)").arg(outcome.detail);
        break;
    case JpegDecoder::Failure::Damaged:
        // Here and below, arg() applies to the literal alone, before the prefix is joined on, so a
        // "%1" inside a file name stays as it is.
        result.error = prefix + QStringLiteral("not a readable JPEG picture (%1)").arg(outcome.detail);
        break;
    case JpegDecoder::Failure::TooLarge:
        result.error = prefix + QStringLiteral("the picture is too large to show (%1 x %2)")
                                    .arg(outcome.uprightSize.width())
                                    .arg(outcome.uprightSize.height());
        break;
    case JpegDecoder::Failure::Cancelled:
        result.error = prefix + QStringLiteral("cancelled");
        break;
    case JpegDecoder::Failure::ReadError:
        result.error = prefix + QStringLiteral("cannot read the file (%1)").arg(outcome.detail);
        break;
    case JpegDecoder::Failure::OutOfMemory:
        result.error = prefix + QStringLiteral("not enough memory to show the picture");
        break;
    }
    return result;
}

PictureDecoder::Result failed(const QString &error)
{
    PictureDecoder::Result result;
    result.error = error;
    return result;
}

PictureDecoder::Result decodePath(const QByteArray &path, const JpegDecoder::Request &request)
{
    // Must outlive the decodeFile call below, which reads from its descriptor.
    const PictureFile file(path);
    if (!file.error().isEmpty())
        return failed(file.error());
    const QString name = pathText(path);
    // Covers describe as well, since building its strings can also run out of memory.
    try {
        return describe(JpegDecoder::decodeFile(file.fd(), request), name);
    } catch (const std::bad_alloc &) {
        return failed(name + QStringLiteral(": not enough memory to show the picture"));
    }
}

} // namespace

// Leaves coefficientLimit at JpegDecoder::DefaultCoefficientLimit; only decodeData lets the caller
// choose it.
PictureDecoder::Result PictureDecoder::decode(const QByteArray &path, const QSize &displayArea,
                                              const std::atomic_bool *cancel)
{
    JpegDecoder::Request request;
    request.displayArea = displayArea;
    request.cancel = cancel;
    return decodePath(path, request);
}

PictureDecoder::Result PictureDecoder::decodeForLargest(const QByteArray &path,
                                                        const QList<QSize> &displayAreas,
                                                        const std::atomic_bool *cancel)
{
    JpegDecoder::Request request;
    // A list that is not empty takes the place of displayArea, which therefore stays unset.
    request.displayAreas = displayAreas;
    request.cancel = cancel;
    return decodePath(path, request);
}

PictureDecoder::Result PictureDecoder::decodeData(const QByteArray &data, const QString &name,
                                                  const QSize &displayArea,
                                                  qint64 coefficientLimit,
                                                  const std::atomic_bool *cancel)
{
    // Bytes from memory do not pass through PictureFile, which turns away empty files for the path
    // functions.
    if (data.isEmpty())
        return failed(name + QStringLiteral(": the file is empty"));
    JpegDecoder::Request request;
    request.displayArea = displayArea;
    request.coefficientLimit = coefficientLimit;
    request.cancel = cancel;
    try {
        return describe(JpegDecoder::decodeMemory(reinterpret_cast<const uchar *>(data.constData()),
                                                  data.size(), request),
                        name);
    } catch (const std::bad_alloc &) {
        return failed(name + QStringLiteral(": not enough memory to show the picture"));
    }
}
