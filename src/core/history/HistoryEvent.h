#pragma once

#include "core/breaks/BreakPolicy.h"

#include <QString>

#include <optional>

// One thing that happened to a break or to the program, as the break history keeps it. In the
// file each field is a short text code (`ended`, `short`, `ran-out`), so that the file reads
// plainly in any SQLite shell and a later version can add codes that this one passes over.
//
// A break due and a short break due are one event, `due`, told apart by the kind.
struct HistoryEvent
{
    enum class Type {
        Due,          // a break (of the kind) fell due
        NoticeShown,  // its notice came up
        Started,      // it started; how: Start
        Ended,        // it ended; how: End; seconds: how long it ran
        Skipped,
        Postponed,
        Held,         // it waited; how: the hold; seconds: how long
        NaturalBreak, // time away counted as a break; seconds: how long away
        Paused,
        Resumed,
        Sleep,        // the machine slept; seconds: how long
        ProgramStart,
        ProgramQuit,
    };
    enum class Start { Due, StartNow, Tray, CommandLine };
    enum class End { RanOut, Close, Escape, Lock, Quit };
    using Kind = BreakPolicy::Kind;
    using Hold = BreakPolicy::Hold;

    Type type = Type::ProgramStart;
    std::optional<Kind> kind;
    QString how;                   // the code of the Start, End or Hold; empty where none
    std::optional<qint64> seconds; // a length, where the event has one

    static HistoryEvent of(Type type);
    static HistoryEvent of(Type type, Kind kind);
    static HistoryEvent started(Kind kind, Start how);
    static HistoryEvent ended(Kind kind, End how, qint64 seconds);
    static HistoryEvent held(Kind kind, Hold why, qint64 seconds);
    static HistoryEvent naturalBreak(Kind kind, qint64 secondsAway);
    static HistoryEvent sleep(qint64 seconds);

    bool operator==(const HistoryEvent &) const = default;
};

// The codes as they are stored. Each reader of a code answers nothing for a code it does not
// know: a file written by a later version still reads.
namespace HistoryCodes {

QString type(HistoryEvent::Type type);
std::optional<HistoryEvent::Type> type(const QString &code);
QString kind(HistoryEvent::Kind kind);
std::optional<HistoryEvent::Kind> kind(const QString &code);
QString start(HistoryEvent::Start how);
QString end(HistoryEvent::End how);
std::optional<HistoryEvent::End> end(const QString &code);
QString hold(HistoryEvent::Hold why);

} // namespace HistoryCodes
