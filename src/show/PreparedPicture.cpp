/*
 * Searches the screens list; a pointer returned from it is valid only while that list stays
 * unchanged.
 */
#include "show/PreparedPicture.h"

const ScreenPicture *PreparedPicture::forTarget(const ScreenTarget &target) const
{
    for (const ScreenPicture &picture : screens) {
        if (picture.target == target)
            return &picture;
    }
    return nullptr;
}

const ScreenPicture *PreparedPicture::largest() const
{
    const ScreenPicture *best = nullptr;
    for (const ScreenPicture &picture : screens) {
        // Multiplied in 64 bits, since 50000 by 50000 pixels overflows a 32-bit int. A tie keeps
        // the earlier picture.
        if (!best
            || qint64(picture.image.width()) * picture.image.height()
                > qint64(best->image.width()) * best->image.height())
            best = &picture;
    }
    return best;
}
