#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// A pause of breaks as the PauseUntil key stores it: an absolute time in UTC
// ("2026-12-16T14:30:00Z"), "resume" for a pause that lasts until the person ends it, or empty
// for none. Absolute, so that a restart, a sleep or a changed time zone neither lengthens nor
// shortens it.
class BreakPause
{
public:
    enum class Kind { None, Until, UntilResumed };

    BreakPause() = default;
    static BreakPause until(const QDateTime &when); // kept in UTC, whole seconds
    static BreakPause untilResumed();

    // Only the three forms above are read; any other text is no pause (and the caller leaves
    // the stored text alone rather than "correcting" a hand edit).
    static BreakPause parse(QByteArrayView text);
    QByteArray text() const;

    // The first minute after `dayStart`, in `zone`'s time, of the day after the one `now` is
    // in; a day begins at dayStart, so at 01:00 "tomorrow" is this morning. A dayStart that a
    // daylight-saving change skips becomes the first minute after the gap.
    static QDateTime tomorrowStart(const QDateTime &now, QTime dayStart, const QTimeZone &zone);

    Kind kind() const { return m_kind; }
    const QDateTime &untilUtc() const { return m_until; }
    // Still pausing at `nowUtc`.
    bool activeAt(const QDateTime &nowUtc) const;

    bool operator==(const BreakPause &other) const
    {
        return m_kind == other.m_kind && m_until == other.m_until;
    }

private:
    Kind m_kind = Kind::None;
    QDateTime m_until;
};
