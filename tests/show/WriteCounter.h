#pragma once

#include <QByteArray>
#include <QString>

#ifdef Q_OS_WIN
#include <vector>
#endif

// Counts how often a file is written, by the system's own notes on its folder (Linux: inotify,
// Windows: ReadDirectoryChangesW): an atomic save shows up as a rename onto the name, a plain
// one (Linux) as a close after writing. The notes are taken when the write happens, so a count
// read afterwards is exact.
class WriteCounter
{
public:
    explicit WriteCounter(const QString &filePath);
    ~WriteCounter();
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;

    bool isValid() const;
    int writes(); // since the counter was made

private:
#ifdef Q_OS_WIN
    bool watch();
    void *m_dir;
    void *m_event = nullptr;
    void *m_overlapped = nullptr;
    std::vector<unsigned long> m_buffer;
    QString m_folder;
    QString m_fileName;
    int m_markers = 0;
#else
    int m_fd = -1;
    int m_watch = -1;
    QByteArray m_name;
#endif
    int m_writes = 0;
};
