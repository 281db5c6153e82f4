/*
 * Watches the file's folder through inotify and tallies the events that carry the file's name.
 * Events queue up in the kernel until writes() drains them and adds them to a running total.
 */
#include "WriteCounter.h"

#include "core/PathBytes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

WriteCounter::WriteCounter(const QString &filePath)
    : m_name(pathBytes(QFileInfo(filePath).fileName()))
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    const QByteArray dir = pathBytes(QFileInfo(filePath).absolutePath());
    // The folder is watched because a watch on the file would follow the old inode after a rename
    // replaces it.
    m_watch = ::inotify_add_watch(m_fd, dir.constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
}

bool WriteCounter::isValid() const
{
    return m_watch >= 0;
}

WriteCounter::~WriteCounter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int WriteCounter::writes()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the loop here.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && m_name == event->name)
                ++m_writes;
            // Events vary in size: len covers the name with its padding.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return m_writes;
}
