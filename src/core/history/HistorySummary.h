#pragma once

#include "core/history/HistoryEvent.h"

#include <QDate>
#include <QList>
#include <QTimeZone>

#include <optional>
#include <vector>

// What happened to the breaks of one kind on a day.
struct HistoryCounts
{
    int taken = 0;      // ran their length, or ended by locking the screen (the person left)
    int takenEarly = 0; // ended before their length: Close, Escape, or the program quit
    int skipped = 0;
    int postponed = 0;
    int natural = 0;    // time away that counted as a break

    HistoryCounts &operator+=(const HistoryCounts &other);
    bool operator==(const HistoryCounts &) const = default;
};

// One local day of the history, or the sum of a range of them (then `day` is the range's
// first day).
//
// Time at the computer: from the program's start to its quit, less the time paused, asleep,
// away (the length of a natural break) and in breaks. A run that ended without a quit (a
// crash, a power cut) is taken to have ended with its last event; the last run, when it has
// no quit, is the program that asks, at the computer until now. Time is split at local
// midnight.
//
// The longest stretch: the longest time at the computer between two rests, where a rest is a
// picture break taken (not one ended early, not a short eye break), a natural picture break,
// a sleep, a pause, or the program's quit. A stretch counts for the day it ended on, with its
// whole length; the one still running counts up to now.
struct HistoryDay
{
    QDate day;
    HistoryCounts breaks;
    HistoryCounts shortBreaks;
    qint64 atComputerMs = 0;
    qint64 longestStretchMs = 0;

    bool operator==(const HistoryDay &) const = default;
};

struct HistorySummary
{
    QList<HistoryDay> days; // every day of the range, in order, the empty ones too
    HistoryDay total;       // sums, and the longest stretch of the range
};

// Sums stored events up per local day. It is fed the rows in their stored order, starting at
// a program start at or before the range (so that the state at its first moment is known),
// and knows nothing of the file.
class HistoryTally
{
public:
    HistoryTally(QDate fromDay, QDate toDay, const QTimeZone &zone, qint64 nowMs);

    // One stored row. `seconds` is none where the row has no length. Rows with codes this
    // version does not know are passed over.
    void add(qint64 atMs, const QString &type, const QString &kind, const QString &how,
             std::optional<qint64> seconds);
    HistorySummary finish();

    // The first moment of `fromDay` in the zone, from where the rows are needed (and before
    // it, from the last program start).
    qint64 fromMs() const { return m_bounds.front(); }
    qint64 toMs() const { return m_bounds.back(); }

private:
    // The day of the range a moment falls on; -1 outside the range.
    int dayIndex(qint64 ms) const;
    void count(qint64 atMs, std::optional<HistoryEvent::Kind> kind, int HistoryCounts::*field);
    // The time at the computer runs from `m_openSince` to `endMs`; at a rest the stretch ends.
    void close(qint64 endMs, bool rest);
    void reopen(qint64 atMs);
    void addAtComputer(qint64 fromMs, qint64 toMs);

    std::vector<qint64> m_bounds; // the first moment of each day and the end of the last one
    QList<HistoryDay> m_days;
    qint64 m_nowMs;
    qint64 m_lastAtMs = 0;
    bool m_running = false;
    bool m_paused = false;
    std::optional<qint64> m_openSince;
    qint64 m_stretchMs = 0;
};
