#include "FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool isPictureName(const char *name, size_t length)
{
    // The extension runs from the last "." to the end and must read ".jpg" ignoring ASCII
    // case: "x.JPG" is a picture, "x.jpg.bak" and "x.jpeg" are not.
    if (length < 4 || name[length - 4] != '.')
        return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
    return lower(name[length - 3]) == 'j' && lower(name[length - 2]) == 'p'
        && lower(name[length - 1]) == 'g';
}

FolderId idOf(const struct stat &st)
{
    return FolderId{st.st_dev, st.st_ino};
}

// Closes the stream on every way out of the listing.
struct DirCloser
{
    DIR *dir;
    ~DirCloser() { ::closedir(dir); }
};

} // namespace

FolderListing listFolder(const QByteArray &folderPath)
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

    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break; // the end, or a failure part-way: what was read so far stands
        const char *name = entry->d_name;
        const size_t length = std::strlen(name);
        if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
            continue;

        bool isDir = false;
        bool haveStat = false;
        switch (entry->d_type) {
        case DT_DIR:
            isDir = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            // Symlinks are followed; a broken one, or an entry gone since readdir, is passed over.
            if (::fstatat(fd, name, &st, 0) != 0)
                continue;
            haveStat = true;
            isDir = S_ISDIR(st.st_mode);
            break;
        default:
            break;
        }

        if (isDir && name[0] != '.') {
            // The folder's identity keeps symlink cycles out of the walk.
            if (!haveStat && ::fstatat(fd, name, &st, 0) != 0)
                continue;
            listing.folders.append(QByteArray(name, qsizetype(length)));
            listing.folderIds.append(idOf(st));
        } else if (isPictureName(name, length)) {
            listing.pictures.append(QByteArray(name, qsizetype(length)));
        }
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
