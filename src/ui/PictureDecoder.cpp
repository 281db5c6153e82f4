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

    const QSize decodeSize = quarterTurn ? result.placement.size().transposed()
                                         : result.placement.size();
    if (decodeSize != stored)
        reader.setScaledSize(decodeSize);
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = decoderError(path, reader);
        return result;
    }
    if (image.size() != result.placement.size()) {
        // Not expected from the JPEG reader, but a wrong size must never distort the layout.
        image = image.scaled(result.placement.size(), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    result.image = std::move(image);
    return result;
}
