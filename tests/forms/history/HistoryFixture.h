#pragma once

#include "core/history/BreakHistory.h"
#include "FakeClock.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

// A break history of its own in a temporary folder, on a clock that moves only when the test
// says, fed events at wall times of the test's choosing.
struct HistoryFixture
{
    // Today, as the window sees it: Monday 2026-03-02, 09:16:40 UTC.
    static QDateTime now() { return QDateTime(QDate(2026, 3, 2), QTime(9, 16, 40), Qt::UTC); }

    explicit HistoryFixture(int days = 365)
        : path(dir.filePath(QStringLiteral("state/palvora/history.db")))
        , history(std::make_unique<BreakHistory>(clock, path, days))
    {
    }

    // Records `event` at `when` (an ISO time in UTC), then puts the clock back at now().
    void at(const char *when, const HistoryEvent &event)
    {
        clock.setWall(QDateTime::fromString(QLatin1String(when), Qt::ISODate));
        history->record(event);
        clock.setWall(now());
    }

    // A break of `kind` that starts at `when` and ends `how` after `seconds`.
    void breakAt(const char *when, HistoryEvent::Kind kind, HistoryEvent::End how, qint64 seconds)
    {
        at(when, HistoryEvent::started(kind, HistoryEvent::Start::Due));
        clock.setWall(QDateTime::fromString(QLatin1String(when), Qt::ISODate).addSecs(seconds));
        history->record(HistoryEvent::ended(kind, how, seconds));
        clock.setWall(now());
    }

    // Three days of a month, each a run of the program:
    //  Tue 10 Feb (in the last 30 days only): a break taken, one skipped.
    //  Fri 27 Feb (in the last 7 days): two breaks taken, one ended early, two short breaks
    //    taken, one postponed, a natural break of half an hour. Longest stretch 108 min.
    //  Mon 2 Mar (today, still running): a break taken, two postponed, a short break skipped.
    void recordThreeDays()
    {
        using K = HistoryEvent::Kind;
        using T = HistoryEvent::Type;
        using E = HistoryEvent::End;
        at("2026-02-10T09:00:00Z", HistoryEvent::of(T::ProgramStart));
        breakAt("2026-02-10T10:00:00Z", K::Break, E::RanOut, 300);
        at("2026-02-10T11:00:00Z", HistoryEvent::of(T::Skipped, K::Break));
        at("2026-02-10T12:00:00Z", HistoryEvent::of(T::ProgramQuit));

        at("2026-02-27T09:00:00Z", HistoryEvent::of(T::ProgramStart));
        breakAt("2026-02-27T10:00:00Z", K::Break, E::RanOut, 300);
        breakAt("2026-02-27T10:05:00Z", K::Short, E::RanOut, 60);
        at("2026-02-27T10:30:00Z", HistoryEvent::of(T::Postponed, K::Break));
        breakAt("2026-02-27T11:00:00Z", K::Break, E::Close, 300);
        breakAt("2026-02-27T11:05:00Z", K::Short, E::RanOut, 60);
        at("2026-02-27T12:30:00Z", HistoryEvent::naturalBreak(K::Break, 1800));
        breakAt("2026-02-27T13:00:00Z", K::Break, E::RanOut, 300);
        at("2026-02-27T14:05:00Z", HistoryEvent::of(T::ProgramQuit));

        at("2026-03-02T08:00:00Z", HistoryEvent::of(T::ProgramStart));
        at("2026-03-02T08:10:00Z", HistoryEvent::of(T::Skipped, K::Short));
        at("2026-03-02T08:20:00Z", HistoryEvent::of(T::Postponed, K::Break));
        at("2026-03-02T08:30:00Z", HistoryEvent::of(T::Postponed, K::Break));
        breakAt("2026-03-02T09:00:00Z", K::Break, E::RanOut, 300);
    }

    QTemporaryDir dir;
    FakeClock clock{now()};
    QString path;
    std::unique_ptr<BreakHistory> history;
};
