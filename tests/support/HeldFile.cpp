#include "HeldFile.h"

#include "core/PathBytes.h"

#include <windows.h>

HeldFile::HeldFile(const QString &path, Sharing sharing)
    : m_handle(::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                             sharing == Sharing::Reading ? FILE_SHARE_READ : 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

HeldFile::~HeldFile()
{
    release();
}

bool HeldFile::isHeld() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

void HeldFile::release()
{
    if (isHeld())
        ::CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}
