#include "core/settings/IniFileDisk.h"

#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// A write replaces the file in one rename, so that a reader (who takes no lock) sees the old
// file or the new one, never a part. The new content goes into a file that has no name until
// it is complete (O_TMPFILE), gets the one private name writingName() under the lock and is
// renamed over the file. A writer killed at any moment leaves at most that one name, which
// the next writer removes under the same lock. Nothing else beside the file is ever touched:
// the user's "Palvora.ini.Backup" or "Palvora.ini.a1b2c3" is theirs.

namespace IniFileDisk {

namespace {

// Links followed before a path counts as a loop, as the kernel counts.
constexpr int MaxLinks = 40;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports what close() said: on some file systems a failed write shows here.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd;
};
} // namespace

// Reads a settings file whole, if it is one. O_NONBLOCK: opening a FIFO must not wait for a
// writer; whatever is not a regular file (FIFO, device, folder) is refused after the open,
// and a file larger than any settings file is not read at all.
FileRead readSettingsFile(const QString &path)
{
    FileRead result;
    const FileDescriptor fd(::open(native(path).constData(),
                                   O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.isOpen()) {
        if (errno != ENOENT)
            result.error = QStringLiteral("cannot open %1: %2").arg(path, errnoText(errno));
        return result;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno));
        return result;
    }
    result.exists = true;
    if (!S_ISREG(info.st_mode)) {
        result.error = QStringLiteral("%1 is not a regular file").arg(path);
        return result;
    }
    result.mode = info.st_mode & 07777;
    const auto readSome = [&fd](char *into, qint64 room) -> qint64 {
        for (;;) {
            const ssize_t n = ::read(fd.get(), into, size_t(room));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    };
    readOpenedFile(path, info.st_size, readSome, [] { return errnoText(errno); }, result);
    return result;
}

// The file a write must replace: the path itself, or, when it is a symbolic link (dotfile
// managers link Palvora.ini into their repository), the file the links lead to. The link
// stays a link. A link to nothing yet names the file to create.
std::optional<QString> writeTarget(const QString &path, QString &error)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        const QByteArray name = native(current);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0) {
            if (errno == ENOENT)
                return current;
            error = QStringLiteral("cannot look at %1: %2").arg(current, errnoText(errno));
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), link.data(), size_t(link.size()));
        if (n < 0) {
            error = QStringLiteral("cannot read the link %1: %2").arg(current, errnoText(errno));
            return std::nullopt;
        }
        link.truncate(n);
        // The folder part is resolved by the kernel: "a/../b" goes where the kernel goes when
        // "a" is itself a link, which no cleaning of the text would know.
        const QByteArray joined = link.startsWith('/') ? link : native(QFileInfo(current).path()) + '/' + link;
        const qsizetype slash = joined.lastIndexOf('/');
        const QByteArray folder = slash == 0 ? QByteArray("/") : joined.first(slash);
        char resolved[PATH_MAX];
        if (!::realpath(folder.constData(), resolved)) {
            error = QStringLiteral("cannot follow the link %1: %2").arg(current, errnoText(errno));
            return std::nullopt;
        }
        const QByteArray base = joined.sliced(slash + 1);
        QByteArray next(resolved);
        if (!next.endsWith('/'))
            next += '/';
        current = QFile::decodeName(next + base);
    }
    error = QStringLiteral("%1 is a loop of links").arg(path);
    return std::nullopt;
}

PathKind pathKind(const QString &path)
{
    struct stat info;
    if (::stat(native(path).constData(), &info) == 0)
        return {S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::NotFolder, {}};
    if (errno == ENOENT)
        return {PathKind::Missing, {}};
    return {PathKind::Unknown, errnoText(errno)};
}

QString makeFolder(const QString &path)
{
    if (::mkdir(native(path).constData(), 0777) == 0 || errno == EEXIST)
        return QString();
    return errnoText(errno);
}

namespace {

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

int syncFile(int fd)
{
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Opens the new file into `file`: with no name until it is complete where the file system
// allows it (then the result is true), else under the private name.
bool openNewFile(FileDescriptor &file, int dir, const QByteArray &privateName, mode_t createMode)
{
    file.reset(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (file.isOpen())
        return true;
    // File systems without O_TMPFILE: the private name from the start. O_EXCL|O_NOFOLLOW:
    // whatever sits there now was not ours to write through.
    file.reset(::openat(dir, privateName.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
    return false;
}

// What went wrong while the new file was filled. The errno comes first, so that it is read
// before the text is built.
struct FillFailure
{
    int error;
    QString what;
};

// Gives the new file its permission bits and content, on disk, under the private name.
std::optional<FillFailure> fillNewFile(int fd, bool unnamed, int dir, const QByteArray &privateName,
                                       QByteArrayView bytes, std::optional<quint32> mode,
                                       const QString &dirPath)
{
    if (mode && ::fchmod(fd, mode_t(*mode)) != 0)
        return FillFailure{errno, QStringLiteral("cannot set the permissions of the new file")};
    if (!writeAll(fd, bytes))
        return FillFailure{errno, QStringLiteral("cannot write the new file in %1").arg(dirPath)};
    if (syncFile(fd) != 0)
        return FillFailure{errno, QStringLiteral("cannot write the new file in %1").arg(dirPath)};
    if (unnamed) {
        // linkat(AT_EMPTY_PATH) wants a capability; the /proc form does not.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), dir, privateName.constData(), AT_SYMLINK_FOLLOW) != 0
            && ::linkat(fd, "", dir, privateName.constData(), AT_EMPTY_PATH) != 0)
            return FillFailure{errno, QStringLiteral("cannot name the new file in %1").arg(dirPath)};
    }
    return std::nullopt;
}

// The rename is only durable once the directory entry is on disk. Some file systems
// cannot sync a directory at all; that is no failure of ours.
QString syncFolder(int dir, const QString &dirPath)
{
    int rc;
    do {
        rc = ::fsync(dir);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
        return QStringLiteral("cannot save the folder %1: %2").arg(dirPath, errnoText(errno));
    return QString();
}

} // namespace

// Replaces `target` by a file holding `bytes`, with the permission bits `mode` (those of the
// file replaced; a new file gets the usual 0666 less the umask). Returns the error, if any.
QString replaceFile(const QString &target, QByteArrayView bytes, std::optional<quint32> mode)
{
    const QFileInfo info(target);
    const QString dirPath = info.absolutePath();
    const QByteArray name = native(info.fileName());
    const QByteArray privateName = native(QFileInfo(IniFile::writingName(target)).fileName());

    const FileDescriptor dir(::open(native(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return QStringLiteral("cannot open the folder %1: %2").arg(dirPath, errnoText(errno));

    // What a writer killed between its link and its rename left behind.
    if (::unlinkat(dir.get(), privateName.constData(), 0) != 0 && errno != ENOENT) {
        return QStringLiteral("cannot remove %1: %2")
            .arg(IniFile::writingName(target), errnoText(errno));
    }

    FileDescriptor file;
    const bool unnamed = openNewFile(file, dir.get(), privateName, mode_t(mode.value_or(0666)));
    if (!file.isOpen())
        return QStringLiteral("cannot create a file in %1: %2").arg(dirPath, errnoText(errno));
    if (const std::optional<FillFailure> failure =
            fillNewFile(file.get(), unnamed, dir.get(), privateName, bytes, mode, dirPath)) {
        file.reset();
        if (!unnamed)
            ::unlinkat(dir.get(), privateName.constData(), 0);
        return QStringLiteral("%1: %2").arg(failure->what, errnoText(failure->error));
    }
    if (file.close() != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), privateName.constData(), 0);
        return QStringLiteral("cannot write the new file in %1: %2").arg(dirPath, errnoText(error));
    }
    if (::renameat(dir.get(), privateName.constData(), dir.get(), name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), privateName.constData(), 0);
        return QStringLiteral("cannot replace %1: %2").arg(target, errnoText(error));
    }

    return syncFolder(dir.get(), dirPath);
}

// A live QLockFile holder keeps an flock on the lock file from the moment it creates the file
// until it unlocks. QLockFile itself only spots a dead holder by the PID written in the file;
// a writer killed after creating the file but before writing its PID leaves an empty file
// that QLockFile gives up only after the stale time. Nobody holding the flock says the same
// at once. The age check leaves a new holder the moment between its create and its flock.
bool removeAbandonedLock(const QString &lockPath)
{
    constexpr qint64 MinAgeNs = 250 * 1000 * 1000;
    const QByteArray native = QFile::encodeName(lockPath);
    struct stat before;
    if (::stat(native.constData(), &before) != 0)
        return false;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageNs = (qint64(now.tv_sec) - qint64(before.st_mtim.tv_sec)) * 1000000000
        + (qint64(now.tv_nsec) - qint64(before.st_mtim.tv_nsec));
    if (ageNs < MinAgeNs)
        return false;

    // The same guard QLockFile takes to remove a stale lock, so that two waiters never both
    // remove and one of them deletes the other's fresh lock.
    QLockFile guard(lockPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0))
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    struct stat current;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
        && ::stat(native.constData(), &current) == 0 && held.st_dev == current.st_dev
        && held.st_ino == current.st_ino)
        removed = ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}

QString whyNoLockFile(const QString &dirPath)
{
    // QLockFile does not say why; a folder we may not write into is the usual cause.
    return ::access(native(dirPath).constData(), W_OK) == 0 ? QString() : errnoText(errno);
}

} // namespace IniFileDisk
