/*
 * Puts picture files and settings into a test environment and builds JPEG variants in memory. The
 * constructor makes the image folder, addPicture() encodes a filled image and hands the bytes to
 * addFile(), and location() ties the settings objects made here to one INI file and folder. The
 * EXIF and size helpers return bytes only, so a test passes their result to addFile() to get it on
 * disk.
 */
#include "ShowFixture.h"

#include "core/PathBytes.h"
#include "JpegHeader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

ShowFixture::ShowFixture()
{
    // The closing slash lets addFile() append a relative name directly.
    m_imageDir = pathBytes(m_env.scratch()) + "/images/";
    QDir().mkpath(pathText(m_imageDir));
}

QString ShowFixture::iniPath() const
{
    return m_env.settingsFile();
}

TqzPrjInfo::Location ShowFixture::location() const
{
    TqzPrjInfo::Location location;
    location.appDir = m_env.root() + QStringLiteral("/app/");
    location.iniFileName = iniPath();
    location.defaultDirImage = m_imageDir;
    return location;
}

std::unique_ptr<TqzPrjInfo> ShowFixture::settings(int showDuration, int changePicture) const
{
    auto info = std::make_unique<TqzPrjInfo>(location());
    info->SetDirImage(m_imageDir);
    info->SetShowDuration(showDuration);
    info->SetChangePicture(changePicture);
    return info;
}

QByteArray ShowFixture::storedImgFileName() const
{
    return TqzPrjInfo(location()).imgFileName();
}

QByteArray ShowFixture::addPicture(const QByteArray &name, int width, int height,
                                   const QColor &color) const
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return addFile(name, jpegBytes(image));
}

QByteArray ShowFixture::addFile(const QByteArray &name, const QByteArray &content) const
{
    const QByteArray path = m_imageDir + name;
#ifdef Q_OS_WIN
    return TestEnvironment::writeBytes(pathText(path), content) ? path : QByteArray();
#else
    // The path goes to the system as raw bytes, so a name that is not valid text still works.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return QByteArray();
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close() comes first in the condition so that the descriptor is released even after a failed
    // or short write; either failure gives an empty path.
    return ::close(fd) == 0 && ok ? path : QByteArray();
#endif
}

QByteArray ShowFixture::jpegBytes(const QImage &image, bool progressive)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return data;
}

QByteArray ShowFixture::withExifOrientation(const QByteArray &jpeg, int orientation)
{
    // TIFF header (little endian), one IFD with one entry: Orientation (0x0112), SHORT, 1.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // The explicit lengths keep the zero bytes, where a plain C string would end.
    tiff += QByteArray("\x01\0", 2);                         // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);      // tag, type, count
    // Low byte first: orientation 6 becomes 06 00 00 00 with the padding.
    tiff += char(orientation);
    tiff += QByteArray(3, '\0');                             // value, padded to 4 bytes
    tiff += QByteArray(4, '\0');                             // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written
    // high byte first as 00 22, unlike the little-endian TIFF part.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2); // right after SOI
}

QByteArray ShowFixture::withClaimedSize(const QByteArray &jpeg, int width, int height)
{
    return JpegHeader::withClaimedSize(jpeg, width, height);
}
