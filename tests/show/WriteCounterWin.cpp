#include "WriteCounter.h"

#include "core/PathBytes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

// The Windows form: the folder's change notes come in on an overlapped ReadDirectoryChangesW.
// They may arrive a moment after the change itself (wine hands them on from inotify), so
// writes() first makes a marker file of its own and reads notes until the marker's removal
// shows: every note of an earlier change has come in by then.

namespace {
constexpr DWORD BufferBytes = 64 * 1024;
constexpr int MarkerWaitMs = 30000;
}

WriteCounter::WriteCounter(const QString &filePath)
    : m_dir(INVALID_HANDLE_VALUE), m_buffer(BufferBytes / sizeof(unsigned long)),
      m_folder(QFileInfo(filePath).absolutePath()), m_fileName(QFileInfo(filePath).fileName())
{
    m_dir = ::CreateFileW(widePath(m_folder).c_str(), FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (m_dir == INVALID_HANDLE_VALUE)
        return;
    m_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_overlapped = new OVERLAPPED{};
    static_cast<OVERLAPPED *>(m_overlapped)->hEvent = m_event;
    if (!watch()) {
        ::CloseHandle(m_dir);
        m_dir = INVALID_HANDLE_VALUE;
    }
}

WriteCounter::~WriteCounter()
{
    if (m_dir != INVALID_HANDLE_VALUE) {
        ::CancelIoEx(m_dir, static_cast<OVERLAPPED *>(m_overlapped));
        DWORD ignored = 0;
        ::GetOverlappedResult(m_dir, static_cast<OVERLAPPED *>(m_overlapped), &ignored, TRUE);
        ::CloseHandle(m_dir);
    }
    if (m_event)
        ::CloseHandle(m_event);
    delete static_cast<OVERLAPPED *>(m_overlapped);
}

bool WriteCounter::isValid() const
{
    return m_dir != INVALID_HANDLE_VALUE;
}

bool WriteCounter::watch()
{
    ::ResetEvent(m_event);
    return ::ReadDirectoryChangesW(m_dir, m_buffer.data(), BufferBytes, FALSE,
                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                   nullptr, static_cast<OVERLAPPED *>(m_overlapped), nullptr);
}

int WriteCounter::writes()
{
    if (!isValid())
        return m_writes;
    const QString marker = QStringLiteral(".write-counter-%1").arg(++m_markers);
    {
        QFile file(m_folder + QLatin1Char('/') + marker);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
    }
    if (!QFile::remove(m_folder + QLatin1Char('/') + marker))
        return -1;

    const QDeadlineTimer deadline(MarkerWaitMs);
    for (;;) {
        const DWORD waitMs = DWORD(qMax<qint64>(deadline.remainingTime(), 0));
        if (::WaitForSingleObject(m_event, waitMs) != WAIT_OBJECT_0)
            return -1; // the marker never showed: no count to trust
        DWORD got = 0;
        if (!::GetOverlappedResult(m_dir, static_cast<OVERLAPPED *>(m_overlapped), &got, FALSE))
            return -1;
        bool markerGone = false;
        const auto *bytes = reinterpret_cast<const char *>(m_buffer.data());
        for (DWORD at = 0; got > 0;) {
            const auto *note = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(bytes + at);
            const QString name = QString::fromWCharArray(note->FileName,
                                                         qsizetype(note->FileNameLength / sizeof(wchar_t)));
            if (note->Action == FILE_ACTION_RENAMED_NEW_NAME && name == m_fileName)
                ++m_writes;
            if (note->Action == FILE_ACTION_REMOVED && name == marker)
                markerGone = true;
            if (note->NextEntryOffset == 0)
                break;
            at += note->NextEntryOffset;
        }
        // got == 0: more notes came than the buffer holds; the count cannot be trusted.
        if (got == 0 || !watch())
            return -1;
        if (markerGone)
            return m_writes;
    }
}
