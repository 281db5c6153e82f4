#include "notice/windows/SystemSound.h"

#include "core/Logging.h"

#include <windows.h>
#include <mmsystem.h>

const wchar_t *SystemSound::alias(Event event)
{
    switch (event) {
    case Event::Notice:
        return L"SystemNotification";
    case Event::BreakEnd:
        return L"SystemAsterisk";
    }
    return L"SystemDefault";
}

void SystemSound::play(Event event)
{
    // SND_NODEFAULT: an alias the user has set to "(None)" stays silent instead of beeping.
    if (!PlaySoundW(alias(event), nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT))
        qCInfo(lcSound, "system sound %ls not played", alias(event));
}
