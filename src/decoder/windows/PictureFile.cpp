#include "decoder/PictureFile.h"

#include "core/PathBytes.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

PictureFile::PictureFile(const QByteArray &path)
{
    const QString name = pathText(path);
    // Sharing everything: the person may rename or delete a picture while it is shown.
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is refused by its kind below
    // as on Linux.
    const HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = QStringLiteral("Cannot open file %1").arg(name);
        return;
    }
    // The descriptor owns the handle from here on: closing it closes both.
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (m_fd < 0) {
        ::CloseHandle(handle);
        m_error = QStringLiteral("Cannot open file %1").arg(name);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        m_error = QStringLiteral("Cannot open file %1").arg(name);
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(handle) != FILE_TYPE_DISK)
        m_error = name + QStringLiteral(": not a regular file");
    else if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0)
        m_error = name + QStringLiteral(": the file is empty");
}

PictureFile::~PictureFile()
{
    if (m_fd >= 0)
        ::_close(m_fd);
}
