#pragma once

// A short sound from the desktop's sound theme for the moments around a break. The
// scheduler plays it; how it reaches the speakers (libcanberra, the system's own sounds) is
// the implementation's business. play() returns at once: the sound goes on without us, and
// a system that cannot play it stays silent.
class EventSound
{
public:
    enum class Event {
        Notice,   // a notice says a break is coming
        BreakEnd, // a break is over: back to work
    };

    EventSound() = default;
    virtual ~EventSound() = default;
    EventSound(const EventSound &) = delete;
    EventSound &operator=(const EventSound &) = delete;

    virtual void play(Event event) = 0;
};
