#pragma once

#include <QString>

// A file held open the way another program (an editor, a virus scanner, a backup tool) may hold
// it on Windows: `sharing` says what that program lets others do with the file meanwhile. Let
// go by release() or when the object goes.
class HeldFile
{
public:
    enum class Sharing { Nothing, Reading };

    HeldFile(const QString &path, Sharing sharing);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isHeld() const;
    void release();

private:
    void *m_handle;
};
