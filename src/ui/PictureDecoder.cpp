#include "PictureDecoder.h"

#include "Placement.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

void boundDecoderMemory()
{
    // The decoded image is allocated at the placed size, so Qt's default limit of 128 MB only
    // bites on very large displays; 512 MB lets a 100 MP photo through even at full size.
    QImageReader::setAllocationLimit(PictureDecoder::AllocationLimitMB);
    // A progressive JPEG keeps all its coefficients in memory whatever the output size: a
    // header that claims 60000x60000 would make libjpeg take over 10 GB. libjpeg reads its
    // memory ceiling from JPEGMEM; above it, such a file fails with a decoder error. 700 MB
    // covers a 100 MP progressive photo without chroma subsampling. A value the user has set
    // is left alone.
    if (qEnvironmentVariableIsEmpty("JPEGMEM"))
        qputenv("JPEGMEM", PictureDecoder::JpegMemoryLimit);
}

// libjpeg scales by 1/2, 1/4 and 1/8 on its fast (SIMD) paths while it decodes; the other
// steps of M/8 run through plain C and cost a quarter more time than decoding at 1/2. Take
// the smallest of the fast scales that still gives 9/10 of the target size, and resample the
// rest: a 6000x4000 photo for a 1080-high screen decodes at 1/4 (1500x1000) and is brought to
// 1620x1080, which looks the same as a 3/8 decode and costs a fifth less.
QSize fastDecodeSize(const QSize &stored, const QSize &target)
{
    for (int denominator = 8; denominator > 1; denominator /= 2) {
        const QSize scaled(stored.width() / denominator, stored.height() / denominator);
        if (scaled.width() * 10 >= target.width() * 9 && scaled.height() * 10 >= target.height() * 9)
            return scaled;
    }
    return stored;
}

QString decoderError(const QByteArray &path, const QImageReader &reader)
{
    // The reader says "Unknown error" when the header itself could not be read.
    const QString reason = reader.error() == QImageReader::UnknownError
        ? QStringLiteral("not a readable JPEG picture")
        : reader.errorString();
    return QFile::decodeName(path) + QStringLiteral(": ") + reason;
}

} // namespace

PictureDecoder::Result PictureDecoder::decode(const QByteArray &path, const QSize &displayArea)
{
    static std::once_flag bounded;
    std::call_once(bounded, boundDecoderMemory);

    Result result;
    // Opened by its bytes: QFile would take a QString and lose names that are not UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        result.error = QStringLiteral("Cannot open file %1").arg(QFile::decodeName(path));
        return result;
    }

    if (file.size() == 0) {
        result.error = QFile::decodeName(path) + QStringLiteral(": the file is empty");
        return result;
    }

    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        result.error = decoderError(path, reader);
        return result;
    }
    // The decoder reports the size as stored; a picture turned by a quarter by its EXIF
    // orientation is placed with its upright sides, and scaled in the stored orientation.
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    result.uprightSize = quarterTurn ? stored.transposed() : stored;
    result.placement = Placement::place(result.uprightSize.width(), result.uprightSize.height(),
                                        displayArea.width(), displayArea.height());
    if (result.placement.isEmpty())
        return result; // nothing of it would show: no need to decode

    // The decoder scales before it applies the EXIF turn: ask in the stored orientation.
    const QSize target = quarterTurn ? result.placement.size().transposed()
                                     : result.placement.size();
    const QSize decodeSize = fastDecodeSize(stored, target);
    if (decodeSize != stored)
        reader.setScaledSize(decodeSize);
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = decoderError(path, reader);
        return result;
    }
    if (image.size() != result.placement.size()) {
        image = image.scaled(result.placement.size(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    result.image = std::move(image);
    return result;
}
