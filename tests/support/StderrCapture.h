#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

// Catches what is written to stderr (file descriptor 2) while it lives, or until bytes() or
// text() is called.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    bool isCapturing() const { return m_saved >= 0; }
    // Stops catching and returns what was caught.
    QByteArray bytes();
    QString text() { return QString::fromLocal8Bit(bytes()); }

private:
    void restore();

    QTemporaryFile m_file;
    int m_saved = -1;
};
