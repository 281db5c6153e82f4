/*
 * Picks CanberraSound as the event sound; the caller owns the result.
 */
#include "notice/SoundFactory.h"

#include "notice/linux/CanberraSound.h"

std::unique_ptr<EventSound> makeEventSound()
{
    return std::make_unique<CanberraSound>();
}
