#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <sys/types.h>

// Identity of a folder on disk, used to keep symlink cycles out of the walk.
struct FolderId
{
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const FolderId &, const FolderId &) = default;
};

// One folder's entries, already classed. Names are raw bytes as the file system holds them.
struct FolderListing
{
    bool ok = false;                // false: the folder could not be opened
    FolderId self;                  // identity of the listed folder itself (when ok)
    QList<QByteArray> pictures;     // picture names, unsorted
    QList<QByteArray> folders;      // sub-folder names (no dot names), unsorted
    QList<FolderId> folderIds;      // identity of each entry of `folders`, same index
};

// Lists one folder. The default lister blocks; the show window wraps it so that the window
// stays live while a big or slow folder is read.
using FolderLister = std::function<FolderListing(const QByteArray &folderPath)>;

// The blocking lister: POSIX opendir/readdir, symlinks followed, broken ones and unreadable
// entries passed over.
FolderListing listFolder(const QByteArray &folderPath);

// Identity of the folder at `folderPath` (symlinks followed). False when it is not a folder
// that can be reached.
bool folderIdentity(const QByteArray &folderPath, FolderId *id);
