/*
 * Builds history events and translates their enum values to and from the text codes that are
 * stored. The factories stack: the one taking a type is extended by the one taking a kind, and the
 * rest add a length and, where there is one, a reason already turned into its code. Both
 * directions of the translation search the same constant tables, one per enum, so writer and
 * reader cannot drift apart.
 */
#include "core/history/HistoryEvent.h"

#include <array>
#include <utility>

namespace {

using E = HistoryEvent;

// Written once and never renamed: they are what the file holds.
constexpr std::array<std::pair<E::Type, const char *>, 13> TypeCodes{{
    {E::Type::Due, "due"},
    {E::Type::NoticeShown, "notice"},
    {E::Type::Started, "started"},
    {E::Type::Ended, "ended"},
    {E::Type::Skipped, "skipped"},
    {E::Type::Postponed, "postponed"},
    {E::Type::Held, "held"},
    {E::Type::NaturalBreak, "natural"},
    {E::Type::Paused, "paused"},
    {E::Type::Resumed, "resumed"},
    {E::Type::Sleep, "sleep"},
    {E::Type::ProgramStart, "program-start"},
    {E::Type::ProgramQuit, "program-quit"},
}};
// The array size must equal the number of rows: a larger one would add a zeroed pair whose null
// code matches an empty string.
constexpr std::array<std::pair<E::Kind, const char *>, 2> KindCodes{{
    {E::Kind::Break, "break"},
    {E::Kind::Short, "short"},
}};
constexpr std::array<std::pair<E::Start, const char *>, 4> StartCodes{{
    {E::Start::Due, "due"},
    {E::Start::StartNow, "start-now"},
    {E::Start::Tray, "tray"},
    {E::Start::CommandLine, "command-line"},
}};
constexpr std::array<std::pair<E::End, const char *>, 5> EndCodes{{
    {E::End::RanOut, "ran-out"},
    {E::End::Close, "close"},
    {E::End::Escape, "escape"},
    {E::End::Lock, "lock"},
    {E::End::Quit, "quit"},
}};
// No hold has a code of its own, so such an event stores "none" and not an empty text.
constexpr std::array<std::pair<E::Hold, const char *>, 5> HoldCodes{{
    {E::Hold::None, "none"},
    {E::Hold::Locked, "locked"},
    {E::Hold::Fullscreen, "fullscreen"},
    {E::Hold::DoNotDisturb, "dnd"},
    {E::Hold::Meeting, "meeting"},
}};

// A value without a row gives a null string, so a new enumerator needs its row here as well.
template<typename T, std::size_t N>
QString codeOf(const std::array<std::pair<T, const char *>, N> &codes, T value)
{
    for (const auto &[v, code] : codes) {
        if (v == value)
            return QString::fromLatin1(code);
    }
    return {};
}

// The match is exact and case-sensitive: "ran-out" gives RanOut, "Ran-Out" gives nothing.
template<typename T, std::size_t N>
std::optional<T> valueOf(const std::array<std::pair<T, const char *>, N> &codes, const QString &code)
{
    for (const auto &[v, c] : codes) {
        if (code == QLatin1String(c))
            return v;
    }
    return std::nullopt;
}

} // namespace

// Kind and seconds stay unset and how stays empty, which differs from a length of 0.
HistoryEvent HistoryEvent::of(Type type)
{
    HistoryEvent e;
    e.type = type;
    return e;
}

HistoryEvent HistoryEvent::of(Type type, Kind kind)
{
    HistoryEvent e = of(type);
    e.kind = kind;
    return e;
}

HistoryEvent HistoryEvent::started(Kind kind, Start how)
{
    HistoryEvent e = of(Type::Started, kind);
    e.how = HistoryCodes::start(how);
    return e;
}

// The length is kept as given, even when negative; HistoryTally raises it to 0 when it reads the
// row.
HistoryEvent HistoryEvent::ended(Kind kind, End how, qint64 seconds)
{
    HistoryEvent e = of(Type::Ended, kind);
    e.how = HistoryCodes::end(how);
    e.seconds = seconds;
    return e;
}

HistoryEvent HistoryEvent::held(Kind kind, Hold why, qint64 seconds)
{
    HistoryEvent e = of(Type::Held, kind);
    e.how = HistoryCodes::hold(why);
    e.seconds = seconds;
    return e;
}

// HistoryTally counts the absence back from the event's time, so this event belongs at the return,
// not at the leaving.
HistoryEvent HistoryEvent::naturalBreak(Kind kind, qint64 secondsAway)
{
    HistoryEvent e = of(Type::NaturalBreak, kind);
    e.seconds = secondsAway;
    return e;
}

// Likewise recorded on waking: stamped 12:00 with 3600 seconds, it stands for sleep from 11:00.
HistoryEvent HistoryEvent::sleep(qint64 seconds)
{
    HistoryEvent e = of(Type::Sleep);
    e.seconds = seconds;
    return e;
}

QString HistoryCodes::type(HistoryEvent::Type type) { return codeOf(TypeCodes, type); }
std::optional<HistoryEvent::Type> HistoryCodes::type(const QString &code) { return valueOf(TypeCodes, code); }
QString HistoryCodes::kind(HistoryEvent::Kind kind) { return codeOf(KindCodes, kind); }
std::optional<HistoryEvent::Kind> HistoryCodes::kind(const QString &code) { return valueOf(KindCodes, code); }
QString HistoryCodes::start(HistoryEvent::Start how) { return codeOf(StartCodes, how); }
QString HistoryCodes::end(HistoryEvent::End how) { return codeOf(EndCodes, how); }
std::optional<HistoryEvent::End> HistoryCodes::end(const QString &code) { return valueOf(EndCodes, code); }
QString HistoryCodes::hold(HistoryEvent::Hold why) { return codeOf(HoldCodes, why); }
