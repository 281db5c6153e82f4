#pragma once

#include <QDateTime>
#include <QTimeZone>

// The program's sense of time. Everything that decides when a break comes reads it here, so
// tests can put a clock of their own in its place; the program has one, Clock::system().
//
// Three readings: monotonic milliseconds (never steps, stops while the machine sleeps), the
// wall time in UTC (for what is stored: pauses, deferred breaks), and the time the machine
// has spent suspended since it booted.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds of the monotonic clock, now. Only differences mean anything.
    virtual qint64 monotonicMs() const = 0;
    virtual QDateTime nowUtc() const = 0;
    // How long the machine has been suspended since it booted; 0 where that is unknown.
    virtual qint64 suspendedMs() const { return 0; }
    // A clock that runs on through a suspend: the monotonic time plus the time asleep.
    qint64 bootTimeMs() const { return monotonicMs() + suspendedMs(); }
    // The zone a day is reckoned in ("until tomorrow", a pause's end as shown).
    virtual QTimeZone timeZone() const { return QTimeZone::systemTimeZone(); }

    // The system's clocks: CLOCK_MONOTONIC and CLOCK_BOOTTIME on Linux (the time asleep is
    // what the second gained over the first), the performance counter and the tick count
    // against the unbiased interrupt time on Windows.
    static const Clock &system();
};
