#pragma once

#include <QString>

// Counts how often a file is written, by the kernel's own notes on its folder (inotify): an
// atomic save shows up as a rename onto the name, a plain one as a close after writing. The
// notes are taken when the write happens, so a count read afterwards is exact.
class WriteCounter
{
public:
    explicit WriteCounter(const QString &filePath);
    ~WriteCounter();
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;

    bool isValid() const { return m_watch >= 0; }
    int writes(); // since the counter was made

private:
    int m_fd = -1;
    int m_watch = -1;
    QByteArray m_name;
    int m_writes = 0;
};
