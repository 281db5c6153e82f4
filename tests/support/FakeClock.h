#pragma once

#include "core/breaks/BreakPolicy.h"

#include <QDateTime>
#include <QTimeZone>

// Time that moves only when the test says. The monotonic clock starts at 1'000'000 ms; the
// wall clock starts at `wallAtStart` (by default 2026-03-02 09:16:40 UTC), moves with the
// monotonic clock while awake, goes on through suspends, and can be set apart from both, as a
// person or the network does. Days are reckoned in UTC unless the test picks a zone.
class FakeClock : public BreakPolicy::Clock
{
public:
    static constexpr qint64 StartMs = 1'000'000;

    explicit FakeClock(const QDateTime &wallAtStart = QDateTime(QDate(2026, 3, 2), QTime(9, 16, 40), Qt::UTC))
        : m_wallAtZero(wallAtStart.addMSecs(-StartMs))
    {
    }

    qint64 monotonicMs() const override { return m_ms; }
    QDateTime nowUtc() const override { return m_wallAtZero.addMSecs(m_ms + m_suspended); }
    qint64 suspendedMs() const override { return m_suspended; }
    QTimeZone timeZone() const override { return m_zone; }

    // Awake: every clock moves on.
    void advance(qint64 ms) { m_ms += ms; }
    // The machine sleeps: the monotonic clock stands still, the others go on.
    void suspend(qint64 ms) { m_suspended += ms; }
    // The wall clock alone jumps: set by hand, by the network, or a sleep nobody reported.
    void stepWall(qint64 ms) { m_wallAtZero = m_wallAtZero.addMSecs(ms); }
    void setWall(const QDateTime &now) { m_wallAtZero = now.addMSecs(-(m_ms + m_suspended)); }
    void setZone(const QTimeZone &zone) { m_zone = zone; }

private:
    qint64 m_ms = StartMs;
    qint64 m_suspended = 0;
    QDateTime m_wallAtZero;
    QTimeZone m_zone = QTimeZone::utc();
};
