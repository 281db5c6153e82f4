#pragma once

#include "core/settings/TqzPrjInfo.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QImage>
#include <memory>

// One test's show: private HOME and config folders, an empty image folder and a settings
// object that points at it.
class ShowFixture
{
public:
    ShowFixture();

    QByteArray imageDir() const { return m_imageDir; } // ends in "/"
    QString iniPath() const;
    TqzPrjInfo::Location location() const;

    // A settings object with the image folder, show length and seconds per picture set.
    std::unique_ptr<TqzPrjInfo> settings(int showDuration = 120, int changePicture = 7) const;
    // What the INI file holds now, read by a fresh settings object.
    QByteArray storedImgFileName() const;

    // Writes a JPEG into the image folder (relative path) and returns its full path.
    QByteArray addPicture(const QByteArray &name, int width, int height,
                          const QColor &color = Qt::red) const;
    QByteArray addFile(const QByteArray &name, const QByteArray &content) const;

    // JPEG bytes of an image.
    static QByteArray jpegBytes(const QImage &image, bool progressive = false);
    // The same JPEG with an EXIF APP1 segment holding only the orientation tag.
    static QByteArray withExifOrientation(const QByteArray &jpeg, int orientation);
    // The same JPEG whose frame header claims another size (its data no longer fits it).
    static QByteArray withClaimedSize(const QByteArray &jpeg, int width, int height);

private:
    TestEnvironment m_env;
    QByteArray m_imageDir;
};
