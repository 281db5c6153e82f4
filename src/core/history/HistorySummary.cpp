/*
 * Turns a time-ordered run of stored rows into counts and computer time per local day. The
 * constructor lays out the day boundaries, add() moves a small state machine (running, paused, an
 * open span) row by row, and finish() ends what is still open and sums the days. A span is booked
 * only when it closes, while the stretch gathers over several spans until a rest. finish() uses up
 * the open span, so it comes once, after the last row.
 */
#include "core/history/HistorySummary.h"

#include <algorithm>

// A new count must be added here too, or the range's total would miss it.
HistoryCounts &HistoryCounts::operator+=(const HistoryCounts &other)
{
    taken += other.taken;
    takenEarly += other.takenEarly;
    skipped += other.skipped;
    postponed += other.postponed;
    natural += other.natural;
    return *this;
}

HistoryTally::HistoryTally(QDate fromDay, QDate toDay, const QTimeZone &zone, qint64 nowMs)
    : m_nowMs(nowMs)
{
    // startOfDay() knows the zones whose clocks skip midnight itself.
    for (QDate day = fromDay; day <= toDay; day = day.addDays(1)) {
        m_bounds.push_back(day.startOfDay(zone).toMSecsSinceEpoch());
        HistoryDay d;
        d.day = day;
        m_days.append(d);
    }
    // One bound more than there are days, so day i runs from bound i up to, but not including,
    // bound i + 1. A reversed range leaves a single bound and no days, and every moment then falls
    // outside.
    const QDate end = toDay < fromDay ? fromDay : toDay.addDays(1);
    m_bounds.push_back(end.startOfDay(zone).toMSecsSinceEpoch());
}

int HistoryTally::dayIndex(qint64 ms) const
{
    if (ms < m_bounds.front() || ms >= m_bounds.back())
        return -1;
    // With bounds 0, 100, 200 the moment 100 finds 200 at index 2, which gives day 1.
    const auto next = std::upper_bound(m_bounds.begin(), m_bounds.end(), ms);
    return int(next - m_bounds.begin()) - 1;
}

void HistoryTally::count(qint64 atMs, std::optional<HistoryEvent::Kind> kind,
                         int HistoryCounts::*field)
{
    const int i = dayIndex(atMs);
    if (i < 0 || !kind)
        return;
    HistoryDay &day = m_days[i];
    HistoryCounts &counts = *kind == HistoryEvent::Kind::Short ? day.shortBreaks : day.breaks;
    ++(counts.*field);
}

// Clips the span to the range, then cuts it at each midnight. With bounds 0, 100, 200 a span from
// 50 to 130 gives 50 to the first day and 30 to the second.
void HistoryTally::addAtComputer(qint64 fromMs, qint64 toMs)
{
    fromMs = std::max(fromMs, m_bounds.front());
    toMs = std::min(toMs, m_bounds.back());
    for (int i = dayIndex(fromMs); i >= 0 && fromMs < toMs; ++i) {
        const qint64 dayEnd = std::min(toMs, m_bounds[std::size_t(i) + 1]);
        m_days[i].atComputerMs += dayEnd - fromMs;
        fromMs = dayEnd;
    }
}

void HistoryTally::close(qint64 endMs, bool rest)
{
    if (m_openSince) {
        // A wall clock set back, or an absence longer than the time since the count opened,
        // must not make the time negative.
        endMs = std::max(endMs, *m_openSince);
        addAtComputer(*m_openSince, endMs);
        // The stretch takes the whole span, unclipped, so it can exceed the computer time of the
        // range.
        m_stretchMs += endMs - *m_openSince;
        m_openSince.reset();
    }
    if (rest) {
        // A stretch that ends right at midnight belongs to the day before.
        const int i = dayIndex(endMs - 1);
        if (i >= 0)
            m_days[i].longestStretchMs = std::max(m_days[i].longestStretchMs, m_stretchMs);
        m_stretchMs = 0;
    }
}

// Does nothing while paused or after a quit, so waking from sleep during a pause starts no span.
void HistoryTally::reopen(qint64 atMs)
{
    if (m_running && !m_paused)
        m_openSince = atMs;
}

void HistoryTally::add(qint64 atMs, const QString &typeCode, const QString &kindCode,
                       const QString &how, std::optional<qint64> seconds)
{
    using T = HistoryEvent::Type;
    const std::optional<T> type = HistoryCodes::type(typeCode);
    if (!type)
        return;
    const std::optional<HistoryEvent::Kind> kind = HistoryCodes::kind(kindCode);
    const bool pictureBreak = kind == HistoryEvent::Kind::Break;
    const qint64 lengthMs = std::max<qint64>(0, seconds.value_or(0)) * 1000;

    switch (*type) {
    case T::ProgramStart:
        // A start while still running means the last run left no quit: its span ends at the last
        // row seen, not at this start.
        if (m_running)
            close(m_lastAtMs, true);
        m_running = true;
        m_paused = false;
        reopen(atMs);
        break;
    case T::ProgramQuit:
        close(atMs, true);
        m_running = false;
        break;
    case T::Paused:
        close(atMs, true);
        m_paused = true;
        break;
    case T::Resumed:
        m_paused = false;
        // A span already open keeps its earlier start; moving it would lose the time since.
        if (!m_openSince)
            reopen(atMs);
        break;
    case T::Sleep:
        // The row is stamped at the end of the sleep, so the span closes that much earlier and a
        // new one opens at the stamp.
        close(atMs - lengthMs, true);
        reopen(atMs);
        break;
    case T::NaturalBreak:
        count(atMs, kind, &HistoryCounts::natural);
        close(atMs - lengthMs, pictureBreak);
        reopen(atMs);
        break;
    case T::Ended: {
        const std::optional<HistoryEvent::End> end = HistoryCodes::end(how);
        const bool taken = end == HistoryEvent::End::RanOut || end == HistoryEvent::End::Lock;
        // An unknown end code is counted neither way, but the break's length is still taken off
        // below.
        if (end)
            count(atMs, kind, taken ? &HistoryCounts::taken : &HistoryCounts::takenEarly);
        // After a short or early-ended break the stretch goes on: 40 minutes before and 20 after
        // make 60.
        close(atMs - lengthMs, pictureBreak && taken);
        reopen(atMs);
        break;
    }
    case T::Skipped:
        count(atMs, kind, &HistoryCounts::skipped);
        break;
    case T::Postponed:
        count(atMs, kind, &HistoryCounts::postponed);
        break;
    // These change no count, yet they move the last known moment below, where a run without a quit
    // is cut off.
    case T::Due:
    case T::NoticeShown:
    case T::Started:
    case T::Held:
        break;
    }
    m_lastAtMs = atMs;
}

HistorySummary HistoryTally::finish()
{
    // The run still going (the program that asks) is at the computer until now.
    if (m_openSince)
        close(std::max(m_nowMs, *m_openSince), true);
    else
        close(m_nowMs, true);

    HistorySummary summary;
    summary.days = m_days;
    summary.total.day = m_days.isEmpty() ? QDate() : m_days.front().day;
    for (const HistoryDay &day : std::as_const(m_days)) {
        summary.total.breaks += day.breaks;
        summary.total.shortBreaks += day.shortBreaks;
        summary.total.atComputerMs += day.atComputerMs;
        // The total takes the longest single stretch, not a sum.
        summary.total.longestStretchMs = std::max(summary.total.longestStretchMs, day.longestStretchMs);
    }
    return summary;
}
