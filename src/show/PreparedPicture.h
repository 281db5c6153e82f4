#pragma once

#include "core/walk/PictureWalker.h"
#include "show/ScreenPicture.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// What one picture change puts on screen, prepared off the GUI thread: the picture already
// decoded and placed for every screen, and the position to store once it is shown.
struct PreparedPicture
{
    enum class Kind {
        Picture,        // `image` at `placement`
        Unreadable,     // the file is there but cannot be shown: `error` says why
        Vanished,       // queued, but no longer a file by the time it was opened
        NoPicture,      // the whole tree holds no picture
        RootUnreadable, // the image root cannot be listed; `path` is the root
        FolderMissing,  // no folder at the image root at all; `path` is the root
        Cancelled,      // the show no longer wanted it
    };

    Kind kind = Kind::Cancelled;
    QByteArray dirImage;      // the image folder the walk ran in
    QByteArray path;          // full path of the picture (or the root, see above)
    QSize uprightSize;            // the picture's own size, after EXIF rotation
    QList<ScreenPicture> screens; // one per target, in the order of the targets
    QString error;
    PicturePosition position; // where the show stands once this change is made

    // The picture made for `target`, or nullptr when the job did not know that screen.
    const ScreenPicture *forTarget(const ScreenTarget &target) const;
    // The largest of the pictures: the one decoded, the others were scaled from it.
    const ScreenPicture *largest() const;
};
