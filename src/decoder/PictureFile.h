#pragma once

#include <QByteArray>
#include <QString>

// A picture file opened for the decoder: a file descriptor JpegDecoder reads from, or the
// reason in the show's words why there is none. One form per system: PictureFile.cpp (POSIX)
// and PictureFileWin.cpp.
class PictureFile
{
public:
    // Opens `path` (bytes as PathBytes.h describes them) for reading. Only a regular file that
    // is not empty is opened; whatever else is there gives an error.
    explicit PictureFile(const QByteArray &path);
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    int fd() const { return m_fd; }
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
