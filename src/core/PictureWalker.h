#pragma once

#include "FolderListing.h"
#include "NameOrder.h"

#include <QByteArray>
#include <QList>

class TqzPrjInfo;

// Decides which picture comes next. Keeps the queue of names from the current folder and
// walks the image tree folder by folder in pre-order, storing the position through the
// settings object as it goes, so the next show continues after the picture taken last.
//
// A walk is a loop, not nested calls: any run of empty folders and any depth of tree leaves
// the stack as it is. A folder that is the one being listed or one of its ancestors (a
// symlink cycle) is never entered. Names are sorted and tested for "comes after" in one
// order (NameOrder). The sorted sub-folders of the folders on the way down are kept from one
// change to the next while each folder's stamp shows it unchanged and it holds no links, so
// moving on among thousands of sibling folders does not read their parent again every time.
//
// The lister may keep the caller's event loop running while it reads a folder. The walker
// holds nothing into its own containers across a lister call, and refuses a call made while
// one of its walks is still running (it logs the refusal and changes nothing).
class PictureWalker
{
public:
    static constexpr int MaxQueued = 101;

    explicit PictureWalker(TqzPrjInfo &info, FolderLister lister = listFolder);

    // Steps 1-5 of a picture change: makes sure the queue has a head, filling it from the
    // stored position and, when that finds nothing, once more from the image root.
    // False: the whole tree holds no picture (the caller shows its notice), or a walk is
    // already running.
    bool PrepareNextPicture();

    // Takes the head of the queue: stores its name first (so a picture that then fails to
    // load still counts as shown), then removes it. Returns the picture's full path, or an
    // empty path when there is no head or a walk is running. When storing the name throws,
    // the head stays queued. After an earlier failed write it stores the folder again first,
    // so that the file holds the pair that was really reached.
    QByteArray TakeQueuedPicture();

    void FillQueue();
    bool AdvanceToNextFolder();

    const QList<QByteArray> &queue() const { return FQueue; }
    void clearQueue() { FQueue.clear(); }

    // True while a walk runs (a lister call may be letting events through).
    bool isWalking() const { return m_walking; }

    // The image root as a directory: always ends in "/" (empty when no root is set).
    QByteArray imageRoot() const;
    // The current folder relative to the image root: empty, or ending in "/".
    QByteArray currentWork() const;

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

    class WalkScope;

    void storeSearchWork(const QByteArray &value);
    void storeImgFileName(const QByteArray &value);
    void fillQueue();
    bool advanceToNextFolder();
    void syncLevels(bool newWalk);
    FolderListing listAt(const QByteArray &work) const;
    void keepFolders(qsizetype level, const FolderListing &listing);
    qsizetype enterableFrom(qsizetype level, qsizetype from) const;

    TqzPrjInfo &m_info;
    FolderLister m_lister;
    NameOrder m_order;
    QList<QByteArray> FQueue;

    bool m_walking = false;
    bool m_positionUnsaved = false; // a write failed: the file may not hold the position

    QByteArray m_levelsRoot;
    QList<Level> m_levels;
};
