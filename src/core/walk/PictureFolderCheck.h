#pragma once

#include "core/walk/FolderListing.h"

#include <QByteArray>

#include <atomic>

// What the picture folder holds, as far as a break is concerned.
enum class PictureFolderState
{
    Missing,     // no folder there (or not a folder)
    NoPictures,  // a folder, but no picture anywhere in its tree that could be read
    HasPictures, // at least one picture somewhere in its tree
};

// Looks for one picture anywhere below `folder` and stops at the first it finds. The walk is a
// loop, not recursion; every folder is listed at most once, so symlink cycles end; folders
// that cannot be listed are passed over. Blocks: meant for a worker thread. `cancel` (may be
// null) stops the walk between folders, and the answer then is NoPictures.
PictureFolderState checkPictureFolder(const QByteArray &folder,
                                      const FolderLister &lister = listFolder,
                                      const std::atomic_bool *cancel = nullptr);
