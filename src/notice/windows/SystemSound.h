#pragma once

#include "notice/EventSound.h"

// Event sounds on Windows: the sounds the user set for the system's own events in the Sound
// control panel, played asynchronously by PlaySound. "No sounds" there is silence here too.
class SystemSound : public EventSound
{
public:
    void play(Event event) override;

    // The system sound's alias for `event`.
    static const wchar_t *alias(Event event);
};
