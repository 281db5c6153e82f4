#pragma once

#include <QtGlobal>

#include <optional>

// Whether the desktop says a fact holds. It may not be able to say: a desktop without the
// service, a backend that has not heard yet.
enum class Known { Unknown, No, Yes };

// What the session says about the person, as plain values: what the session backends report
// and the break policy decides on. Unknown counts as No there.
struct SessionFacts
{
    Known idle = Known::Unknown;
    std::optional<qint64> idleSince; // monotonic ms of the last input, while idle
    Known locked = Known::Unknown;
    Known fullscreen = Known::Unknown;
    Known doNotDisturb = Known::Unknown;
    Known cameraInUse = Known::Unknown;
    Known microphoneInUse = Known::Unknown;
};
