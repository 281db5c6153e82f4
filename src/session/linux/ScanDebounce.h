#pragma once

#include <QtGlobal>

#include <optional>

// When to look again after a burst of events: once events have been quiet for `quietMs`, but
// never later than `maxWaitMs` after the first event that is still waiting. A device opened
// and closed every tenth of a second would otherwise put the look off for as long as that goes
// on. Times come from the caller's clock, so tests drive it by hand.
class ScanDebounce
{
public:
    ScanDebounce(qint64 quietMs, qint64 maxWaitMs) : m_quietMs(quietMs), m_maxWaitMs(maxWaitMs) {}

    // An event at `now`.
    void event(qint64 now)
    {
        if (!m_waiting)
            m_first = now;
        m_waiting = true;
        m_last = now;
    }
    // When the look is due; nothing when no event waits.
    std::optional<qint64> dueAt() const
    {
        if (!m_waiting)
            return std::nullopt;
        return qMin(m_last + m_quietMs, m_first + m_maxWaitMs);
    }
    // The look has started: events from here on wait for the next one.
    void clear() { m_waiting = false; }

private:
    qint64 m_quietMs;
    qint64 m_maxWaitMs;
    bool m_waiting = false;
    qint64 m_first = 0;
    qint64 m_last = 0;
};
