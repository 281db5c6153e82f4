#include "StderrCapture.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr int StderrFd = 2;
}

StderrCapture::StderrCapture()
{
    if (!m_file.open())
        return;
#ifdef Q_OS_WIN
    // QFile holds a Windows handle and no C library descriptor: open one by the name.
    const int fd = ::_wopen(reinterpret_cast<const wchar_t *>(m_file.fileName().utf16()),
                            _O_WRONLY | _O_BINARY);
#else
    const int fd = ::dup(m_file.handle());
#endif
    if (fd < 0)
        return;
    std::fflush(stderr);
    m_saved = ::dup(StderrFd);
    if (m_saved >= 0 && ::dup2(fd, StderrFd) < 0) {
        ::close(m_saved);
        m_saved = -1;
    }
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    restore();
}

QByteArray StderrCapture::bytes()
{
    restore();
    m_file.seek(0);
    return m_file.readAll();
}

void StderrCapture::restore()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, StderrFd);
    ::close(m_saved);
    m_saved = -1;
}
