#pragma once

#include "core/settings/IniFile.h"
#include "core/walk/FolderListing.h"
#include "core/walk/NameOrder.h"

#include <QByteArray>
#include <QList>

#include <atomic>

// Where a walk through the image tree stands: the folder reached and the picture taken last
// in it. The settings file keeps this pair as SearchWork and ImgFileName.
struct PicturePosition
{
    QByteArray searchWork;  // relative to the image root: empty, or ending in "/"
    QByteArray imgFileName; // empty: nothing taken yet in that folder
    friend bool operator==(const PicturePosition &, const PicturePosition &) = default;
};

// Decides which picture comes next. Keeps the queue of names from the current folder and
// walks the image tree folder by folder in pre-order. The walker works on a position held in
// memory and writes nothing: whoever puts the picture on screen stores the position, so the
// settings file never names a place the show did not reach.
//
// A walk is a loop, not nested calls: any run of empty folders and any depth of tree leaves
// the stack as it is. A folder that is the one being listed or one of its ancestors (a
// symlink cycle) is never entered, nor is one whose path would be too long for the settings
// file to keep. Names are sorted and tested for "comes after" in one order (NameOrder). The
// sorted sub-folders of the folders on the way down are kept from one change to the next
// while each folder's stamp shows it unchanged and it holds no links, so moving on among
// thousands of sibling folders does not read their parent again every time.
//
// Not thread-safe: one thread at a time, which may change from call to call (the show runs
// each walk as a job on a worker thread).
class PictureWalker
{
public:
    static constexpr int MaxQueued = 101;
    // The longest SearchWork the settings file can keep.
    static constexpr qsizetype MaxWorkLength = IniFile::MaxValueLength;

    enum class Outcome {
        Picture,        // the queue has a head
        NoPicture,      // the whole tree holds no picture; the position is cleared
        RootUnreadable, // the image root cannot be listed; the position is as it was
        Cancelled,      // stopped on request; the position is as it was, the queue empty
    };

    explicit PictureWalker(FolderLister lister = listFolder);

    // Starts from `position` in the tree below `dirImage`. Drops the queue.
    void reset(const QByteArray &dirImage, const PicturePosition &position);

    const QByteArray &dirImage() const { return m_dirImage; }
    const PicturePosition &position() const { return m_position; }
    // The image root as a directory: always ends in "/" (empty when no root is set).
    QByteArray imageRoot() const;
    // The current folder relative to the image root: empty, or ending in "/".
    QByteArray currentWork() const;

    // Steps 1-5 of a picture change: makes sure the queue has a head, filling it from the
    // position and, when that finds nothing, once more from the image root. `cancel` (may be
    // null) is checked between folders and passed to the lister.
    Outcome PrepareNextPicture(const std::atomic_bool *cancel = nullptr);

    // Takes the head of the queue and makes it the position's picture. Returns the picture's
    // full path, or an empty path when nothing is queued.
    QByteArray TakeQueuedPicture();

    // The two steps a walk is made of, open for tests. Both stop early, leaving a position
    // part-way, when cancelled or when the root cannot be read; PrepareNextPicture puts the
    // position back in those cases.
    void FillQueue(const std::atomic_bool *cancel = nullptr);
    bool AdvanceToNextFolder(const std::atomic_bool *cancel = nullptr);

    const QList<QByteArray> &queue() const { return FQueue; }
    void clearQueue() { FQueue.clear(); }

private:
    // One folder on the way from the image root down to the current folder.
    struct Level
    {
        Level() = default;
        explicit Level(const QByteArray &work_, FolderId id_ = {}) : work(work_), id(id_) {}

        QByteArray work;                 // relative path, "" for the root, else ends in "/"
        FolderId id;                     // ino 0: not known
        bool listed = false;             // `folders` holds the sub-folders
        bool checked = false;            // `folders` is known to be current in this walk
        bool reusable = false;           // the stamp can tell a later walk whether it still is
        FolderStamp stamp;               // the folder's stamp when `folders` was read
        QList<QByteArray> folders;       // sorted in the one order
        QList<FolderId> folderIds;       // same index as `folders`
    };

    // Why a walk stopped before its end.
    enum class Stop { None, RootUnreadable, Cancelled };

    void beginWalk(const std::atomic_bool *cancel);
    void fillQueue();
    bool advanceToNextFolder();
    void syncLevels(bool newWalk);
    bool listAt(const QByteArray &work, FolderListing *listing);
    void keepFolders(qsizetype level, const FolderListing &listing);
    qsizetype enterableFrom(qsizetype level, qsizetype from);

    FolderLister m_lister;
    NameOrder m_order;
    QByteArray m_dirImage;
    PicturePosition m_position;
    QList<QByteArray> FQueue;

    const std::atomic_bool *m_cancel = nullptr; // of the walk that runs
    Stop m_stop = Stop::None;
    bool m_longPathLogged = false;

    QByteArray m_levelsRoot;
    QList<Level> m_levels;
};
