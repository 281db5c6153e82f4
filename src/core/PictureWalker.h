#pragma once

#include "FolderListing.h"
#include "NameOrder.h"

#include <QByteArray>
#include <QList>

class TqzPrjInfo;

// Decides which picture comes next. Keeps the queue of names from the current folder and
// walks the image tree folder by folder in pre-order, storing the position through the
// settings object as it goes, so the next show continues after the picture taken last.
class PictureWalker
{
public:
    static constexpr int MaxQueued = 101;

    explicit PictureWalker(TqzPrjInfo &info, FolderLister lister = listFolder);

    // Steps 1-5 of a picture change: makes sure the queue has a head, filling it from the
    // stored position and, when that finds nothing, once more from the image root.
    // False: the whole tree holds no picture (the caller shows its notice).
    bool PrepareNextPicture();

    // Takes the head of the queue: stores its name first (so a picture that then fails to
    // load still counts as shown), then removes it. Returns the picture's full path.
    QByteArray TakeQueuedPicture();

    void FillQueue();
    bool AdvanceToNextFolder();

    const QList<QByteArray> &queue() const { return FQueue; }
    void clearQueue() { FQueue.clear(); }

    // The image root as a directory: always ends in "/".
    QByteArray imageRoot() const;

private:
    TqzPrjInfo &m_info;
    FolderLister m_lister;
    NameOrder m_order;
    QList<QByteArray> FQueue;
};
