#include "core/walk/FolderListing.h"

#include "core/walk/FolderEntryRules.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using FolderEntryRules::isPictureName;
using FolderEntryRules::SettleNs;

namespace {

FolderId idOf(const struct stat &st)
{
    return FolderId{st.st_dev, st.st_ino};
}

FolderStamp stampOf(const struct stat &st)
{
    return FolderStamp{idOf(st), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Closes the stream on every way out of the listing.
struct DirCloser
{
    DIR *dir;
    ~DirCloser() { ::closedir(dir); }
};

// Files one entry of the listing under folders or pictures; anything else is passed over.
void addEntry(FolderListing &listing, int fd, const dirent *entry)
{
    const char *name = entry->d_name;
    const size_t length = std::strlen(name);
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
        return;

    struct stat st;
    unsigned char type = entry->d_type;
    bool haveStat = false;
    if (type == DT_UNKNOWN) {
        // Some file systems leave the type out; the entry itself is asked, so that links
        // are still told apart. An entry gone since readdir is passed over.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        haveStat = type == DT_DIR;
    }
    bool isDir = type == DT_DIR;
    if (type == DT_LNK) {
        // Symlinks are followed; a broken one is passed over, though it still marks the
        // listing: its target may turn up later.
        listing.hasLinks = true;
        if (::fstatat(fd, name, &st, 0) != 0)
            return;
        haveStat = true;
        isDir = S_ISDIR(st.st_mode);
    }

    if (isDir && !FolderEntryRules::isHiddenFolderName(name)) {
        // The folder's identity keeps symlink cycles out of the walk.
        if (!haveStat && ::fstatat(fd, name, &st, 0) != 0)
            return;
        listing.folders.append(QByteArray(name, qsizetype(length)));
        listing.folderIds.append(idOf(st));
    } else if (isPictureName(name, length)) {
        listing.pictures.append(QByteArray(name, qsizetype(length)));
    }
}

} // namespace

qint64 folderClockNs()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FolderListing listFolderStartedAt(const QByteArray &folderPath, qint64 startedNs,
                                  const std::atomic_bool *cancel)
{
    FolderListing listing;
    if (folderPath.isEmpty())
        return listing;
    DIR *dir = ::opendir(folderPath.constData());
    if (!dir)
        return listing;
    const DirCloser closer{dir};
    const int fd = ::dirfd(dir);

    struct stat st;
    if (::fstat(fd, &st) != 0)
        return listing;
    listing.ok = true;
    listing.self = idOf(st);
    listing.stamp = stampOf(st);
    listing.stampSettled = listing.stamp.changedNs < startedNs - SettleNs;

    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break; // the caller no longer wants the listing and drops it
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break; // the end, or a failure part-way: what was read so far stands
        addEntry(listing, fd, entry);
    }
    return listing;
}

bool folderIdentity(const QByteArray &folderPath, FolderId *id)
{
    struct stat st;
    if (folderPath.isEmpty() || ::stat(folderPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *id = idOf(st);
    return true;
}

bool folderStamp(const QByteArray &folderPath, FolderStamp *stamp)
{
    struct stat st;
    if (folderPath.isEmpty() || ::stat(folderPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *stamp = stampOf(st);
    return true;
}

bool folderOpens(const QByteArray &folderPath)
{
    if (folderPath.isEmpty())
        return false;
    DIR *dir = ::opendir(folderPath.constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool regularFileAt(const QByteArray &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}
