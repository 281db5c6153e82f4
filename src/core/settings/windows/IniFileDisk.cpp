#include "core/settings/IniFileDisk.h"

#include "core/PathBytes.h"
#include "core/settings/IniFile.h"
#include "core/windows/WinHandle.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <windows.h>

// The Windows form of IniFileDisk.cpp. The new content is written under the private name
// writingName() and moved over the file with MoveFileExW, which replaces it in one step on the
// same volume. Windows refuses that move, and the open of a file in the middle of being
// replaced, while another handle stands in the way: our own readers share everything and hold
// the file for a moment, so both sides ask again for a short while. A file that another
// program keeps open without sharing gives a clear error once that while is over.

namespace IniFileDisk {

namespace {

// How long a read or a replace asks again while another handle stands in the way. Virus
// scanners and backup tools hold a file for a few milliseconds to a few hundred.
constexpr int ShareWaitMs = 1000;

// Links followed before a path counts as a loop.
constexpr int MaxLinks = 40;

bool inTheWay(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
        || error == ERROR_ACCESS_DENIED;
}

QString heldOpenText()
{
    return QStringLiteral("another program has the file open");
}

// Calls `attempt` until it succeeds or fails for a reason other than another handle in the
// way, or ShareWaitMs have passed. Returns the last error, 0 on success.
template<typename Attempt>
DWORD retryWhileInTheWay(Attempt attempt)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (attempt())
            return 0;
        const DWORD error = ::GetLastError();
        if (!inTheWay(error) || waited.elapsed() >= ShareWaitMs)
            return error;
        QThread::msleep(5);
    }
}

bool isReadOnlyFile(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
        && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool writeAll(HANDLE file, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qsizetype>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

FileRead readSettingsFile(const QString &path)
{
    FileRead result;
    const std::wstring wide = widePath(path);
    // Shared for reading, writing and deleting, so that a writer in another process can
    // replace the file while it is read here.
    FileHandle file;
    const DWORD openError = retryWhileInTheWay([&] {
        file.reset(::CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A folder by that name opens with "access denied": no use asking again.
        return file.isOpen() || isFolder(wide);
    });
    if (!file.isOpen()) {
        if (isFolder(wide)) {
            result.exists = true;
            result.error = QStringLiteral("%1 is not a regular file").arg(path);
        } else if (openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION) {
            result.error = QStringLiteral("cannot open %1: %2").arg(path, heldOpenText());
        } else if (openError != ERROR_FILE_NOT_FOUND && openError != ERROR_PATH_NOT_FOUND) {
            result.error = QStringLiteral("cannot open %1: %2").arg(path, windowsErrorText(openError));
        }
        return result;
    }
    result.exists = true;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.error = QStringLiteral("%1 is not a regular file").arg(path);
        return result;
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, windowsErrorText(::GetLastError()));
        return result;
    }
    const auto readSome = [&file](char *into, qint64 room) -> qint64 {
        DWORD n = 0;
        return ::ReadFile(file.get(), into, DWORD(qMin<qint64>(room, 1 << 20)), &n, nullptr) ? qint64(n) : -1;
    };
    readOpenedFile(path, size.QuadPart, readSome, [] { return windowsErrorText(::GetLastError()); },
                   result);
    return result;
}

std::optional<QString> writeTarget(const QString &path, QString &error)
{
    // Symbolic links only: a shortcut (.lnk) is a file of its own.
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymbolicLink())
            return current;
        const QString next = info.symLinkTarget();
        if (next.isEmpty()) {
            error = QStringLiteral("cannot read the link %1").arg(current);
            return std::nullopt;
        }
        current = next;
    }
    error = QStringLiteral("%1 is a loop of links").arg(path);
    return std::nullopt;
}

PathKind pathKind(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {PathKind::Missing, {}};
    return {info.isDir() ? PathKind::Folder : PathKind::NotFolder, {}};
}

QString makeFolder(const QString &path)
{
    if (::CreateDirectoryW(widePath(path).c_str(), nullptr)
        || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return QString();
    return windowsErrorText(::GetLastError());
}

QString whyNoLockFile(const QString &)
{
    // Windows keeps the reason (a folder's permissions) to QLockFile, which does not pass it on.
    return QString();
}

QString replaceFile(const QString &target, QByteArrayView bytes, std::optional<quint32>)
{
    const QString dirPath = QFileInfo(target).absolutePath();
    const QString privateName = IniFile::writingName(target);
    const std::wstring widePrivate = widePath(privateName);
    const std::wstring wideTarget = widePath(target);

    // What a writer killed between its write and its move left behind.
    if (!::DeleteFileW(widePrivate.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return QStringLiteral("cannot remove %1: %2")
            .arg(privateName, windowsErrorText(::GetLastError()));
    }
    FileHandle file(::CreateFileW(widePrivate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        return QStringLiteral("cannot create a file in %1: %2")
            .arg(dirPath, windowsErrorText(::GetLastError()));
    }
    const auto failed = [&](const QString &what, DWORD error) {
        file.close();
        ::DeleteFileW(widePrivate.c_str());
        return QStringLiteral("%1: %2").arg(what, windowsErrorText(error));
    };
    if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get()))
        return failed(QStringLiteral("cannot write the new file in %1").arg(dirPath), ::GetLastError());
    if (!file.close())
        return failed(QStringLiteral("cannot write the new file in %1").arg(dirPath), ::GetLastError());

    // A read-only file is the person's wish that it stays as it is; asking again would not help.
    if (isReadOnlyFile(wideTarget)) {
        ::DeleteFileW(widePrivate.c_str());
        return QStringLiteral("cannot replace %1: the file is read-only").arg(target);
    }
    const DWORD moveError = retryWhileInTheWay([&] {
        return ::MoveFileExW(widePrivate.c_str(), wideTarget.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
    if (moveError != 0) {
        ::DeleteFileW(widePrivate.c_str());
        return QStringLiteral("cannot replace %1: %2")
            .arg(target, inTheWay(moveError) ? heldOpenText() : windowsErrorText(moveError));
    }
    return QString();
}

bool removeAbandonedLock(const QString &lockPath)
{
    // A live QLockFile holder keeps its lock file open without sharing deletion from the
    // moment it creates the file until it unlocks, so the file can only be deleted once its
    // holder has closed it: by unlocking (it removes the file itself then) or by dying. The
    // age check keeps clear of the holder's own removal after an ordinary short write.
    constexpr qint64 MinAgeMs = 1000;
    const QFileInfo info(lockPath);
    if (!info.exists()
        || info.lastModified().msecsTo(QDateTime::currentDateTime()) < MinAgeMs)
        return false;
    // The same guard QLockFile takes to remove a stale lock, so that two waiters never both
    // remove and one of them deletes the other's fresh lock.
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    return ::DeleteFileW(widePath(lockPath).c_str());
}

} // namespace IniFileDisk
