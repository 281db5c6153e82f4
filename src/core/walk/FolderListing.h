#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>

// Identity of a folder on disk, used to keep symlink cycles out of the walk: device and inode
// on Linux, volume serial number and file index on Windows.
struct FolderId
{
    quint64 dev = 0;
    quint64 ino = 0;
    friend bool operator==(const FolderId &, const FolderId &) = default;
};

// Which folder, and when its own entry last changed: creating, removing or renaming an entry
// in a folder changes its status-change time (Windows: its change time), and nothing a
// program does in passing sets that time back. A folder whose stamp is unchanged still holds
// the entries it held.
struct FolderStamp
{
    FolderId id;
    qint64 changedNs = 0; // status-change time, nanoseconds since the epoch
    friend bool operator==(const FolderStamp &, const FolderStamp &) = default;
};

// One folder's entries, already classed. Names are bytes as PathBytes.h describes them: raw
// bytes as the file system holds them on Linux, UTF-8 on Windows.
struct FolderListing
{
    bool ok = false;                // false: the folder could not be opened
    FolderId self;                  // identity of the listed folder itself (when ok)
    QList<QByteArray> pictures;     // picture names, unsorted
    QList<QByteArray> folders;      // sub-folder names (no dot names), unsorted
    QList<FolderId> folderIds;      // identity of each entry of `folders`, same index
    FolderStamp stamp;              // the listed folder's stamp, taken as the listing began
    // The stamp lay well before the listing began: a change made while the folder was read
    // carries a later stamp, so an equal stamp later means the same entries.
    bool stampSettled = false;
    // An entry was a symbolic link. What a link leads to can appear, vanish or be replaced
    // without this folder's stamp moving, so an equal stamp says nothing about such entries.
    bool hasLinks = false;
};

// Lists one folder. Listers block; the show runs them on a worker thread. `cancel` (may be
// null) asks a lister to stop early: what it returns then is thrown away by the caller.
using FolderLister =
    std::function<FolderListing(const QByteArray &folderPath, const std::atomic_bool *cancel)>;

// listFolder (below) with the moment the listing counts as begun (wall-clock time, nanoseconds since
// the epoch) given by the caller, so that whether the stamp is settled depends on that moment
// alone. A moment later than the real start could call a change made during the listing settled.
FolderListing listFolderStartedAt(const QByteArray &folderPath, qint64 startedNs,
                                  const std::atomic_bool *cancel = nullptr);

// The wall clock that folder stamps are read against, in nanoseconds since the epoch.
qint64 folderClockNs();

// The blocking lister: POSIX opendir/readdir (Windows: FindFirstFileExW), symlinks followed,
// broken ones and unreadable entries passed over. Stops between entries once `cancel` is set:
// a folder of a million entries must not keep an abandoned show's worker busy.
inline FolderListing listFolder(const QByteArray &folderPath,
                                const std::atomic_bool *cancel = nullptr)
{
    return listFolderStartedAt(folderPath, folderClockNs(), cancel);
}

// Whether the folder can be opened for listing now (symlinks followed).
bool folderOpens(const QByteArray &folderPath);

// Identity of the folder at `folderPath` (symlinks followed). False when it is not a folder
// that can be reached.
bool folderIdentity(const QByteArray &folderPath, FolderId *id);

// The stamp of the folder at `folderPath` as it is now (symlinks followed).
bool folderStamp(const QByteArray &folderPath, FolderStamp *stamp);

// Whether a regular file is at `path` now (symlinks followed).
bool regularFileAt(const QByteArray &path);
