#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// IniFile's dealings with the disk, one form per system: IniFileDisk.cpp (POSIX) and
// IniFileDiskWin.cpp. Both keep the same promises: a reader sees the old file or the new one,
// never a part; a killed writer leaves at most the one name IniFile::writingName(), which the
// next writer removes; nothing else beside the file is touched.
namespace IniFileDisk {

// What reading the settings file found.
struct FileRead
{
    bool exists = false;
    QByteArray bytes;
    quint32 mode = 0; // permission bits of an existing file (POSIX)
    QString error;    // empty when the file was read or is missing
};

// Reads a settings file whole, if it is one: anything but a regular file, and a file larger
// than IniFile::MaxFileSize, is refused with a reason.
FileRead readSettingsFile(const QString &path);

// What both forms of readSettingsFile() share: reads an open file that measured `size` bytes
// when it was opened into `result`. `read` fills at most the given number of bytes and returns
// how many, 0 at the end, -1 on a failure, which `readError` then words. A file over
// IniFile::MaxFileSize, also one that grew past it since it was measured, is refused.
using ReadSome = std::function<qint64(char *into, qint64 room)>;
void readOpenedFile(const QString &path, qint64 size, const ReadSome &read,
                    const std::function<QString()> &readError, FileRead &result);

// The file a write must replace: the path itself or, when it is a symbolic link, the file the
// links lead to (the link stays a link). Nothing, with `error` set, when that cannot be told.
std::optional<QString> writeTarget(const QString &path, QString &error);

// Why a folder could not be made, which QDir::mkpath() keeps to itself; empty when unknown.
// It walks up to the first folder that is there and tries to make the one below it again,
// with the two steps below, one form per system.
QString whyNoFolder(const QString &dirPath);

// What is at `path`: a folder, nothing, something else, or a failure to tell (with its reason).
struct PathKind
{
    enum Kind { Missing, Folder, NotFolder, Unknown } kind;
    QString error; // for Unknown
};
PathKind pathKind(const QString &path);

// Makes one folder whose parent is there; an existing folder is no failure. Empty, or why not.
QString makeFolder(const QString &path);

// Why no lock file can be made in the folder, as far as can be told; empty when unknown.
QString whyNoLockFile(const QString &dirPath);

// Replaces `target` atomically by a file holding `bytes`; `mode` is the replaced file's
// (POSIX permission bits, kept), none for a new file. Returns the error, if any.
QString replaceFile(const QString &target, QByteArrayView bytes, std::optional<quint32> mode);

// Removes the lock file of a writer that is gone before QLockFile's stale time runs out.
// True when it was removed.
bool removeAbandonedLock(const QString &lockPath);

} // namespace IniFileDisk
