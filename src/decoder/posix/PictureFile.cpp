#include "decoder/PictureFile.h"

#include "core/PathBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PictureFile::PictureFile(const QByteArray &path)
{
    const QString name = pathText(path);
    // Opened by its bytes: a QString path would lose names that are not UTF-8. O_NONBLOCK:
    // a FIFO by that name must not hold the show until someone writes to it.
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        m_error = QStringLiteral("Cannot open file %1").arg(name);
        return;
    }
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        m_error = QStringLiteral("Cannot open file %1").arg(name);
    else if (!S_ISREG(info.st_mode))
        m_error = name + QStringLiteral(": not a regular file");
    else if (info.st_size == 0)
        m_error = name + QStringLiteral(": the file is empty");
}

PictureFile::~PictureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
