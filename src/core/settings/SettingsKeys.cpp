/*
 * One constant table describes each settings key: its value type, its allowed range, and where its
 * default comes from. A key tied to a BreakOptions member takes its default from a freshly
 * constructed BreakOptions, so that number is kept in one place; other numeric keys carry it in
 * the table. Callers walk the whole table or find one entry by name or by member, and defaults are
 * turned into text from the same entry. The time helpers convert between a QTime and
 * five-character text, with the default day start standing in for whatever is not a valid time.
 */
#include "core/settings/SettingsKeys.h"

#include <QtGlobal>

#include <cstring>

namespace {

using Type = SettingsKey::Type;
namespace K = SettingsKeys;

// The periods' ranges are the settings window's (its show length is whole minutes); the
// options' upper ends are generous, so that a value typed into the file by hand survives a
// visit to the "Break options" window unless it is beyond any sensible use.
const SettingsKey Keys[] = {
    {.name = K::DirImage, .type = Type::Path,
     .defaultNote = "your Pictures folder (portable mode: the executable's folder)"},
    {.name = K::SearchWork, .type = Type::Path},
    {.name = K::ImgFileName, .type = Type::Path},
    {.name = K::AlarmBetween, .type = Type::Integer, .fallback = 45, .minimum = 30, .maximum = 180},
    {.name = K::ShowDuration, .type = Type::Integer, .fallback = 120, .minimum = 60, .maximum = 600},
    {.name = K::ChangePicture, .type = Type::Integer, .fallback = 7, .minimum = 5, .maximum = 60},
    {.name = K::ConfirmExit, .type = Type::Flag, .maximum = 1},
    {.name = "PreBreakNotice", .type = Type::Integer, .option = &BreakOptions::preBreakNotice,
     .maximum = 3600},
    {.name = "PostponeMinutes", .type = Type::Integer, .option = &BreakOptions::postponeMinutes,
     .maximum = 720},
    {.name = "MaxPostpones", .type = Type::Integer, .option = &BreakOptions::maxPostpones,
     .maximum = 99},
    {.name = "NaturalBreak", .type = Type::Flag, .option = &BreakOptions::naturalBreak, .maximum = 1},
    {.name = "AwayAfter", .type = Type::Integer, .option = &BreakOptions::awayAfter, .maximum = 7200},
    {.name = "HoldLocked", .type = Type::Flag, .option = &BreakOptions::holdLocked, .maximum = 1},
    {.name = "HoldFullscreen", .type = Type::Flag, .option = &BreakOptions::holdFullscreen,
     .maximum = 1},
    {.name = "HoldDnd", .type = Type::Flag, .option = &BreakOptions::holdDnd, .maximum = 1},
    {.name = "HoldMeeting", .type = Type::Flag, .option = &BreakOptions::holdMeeting, .maximum = 1},
    {.name = "HoldLimit", .type = Type::Integer, .option = &BreakOptions::holdLimit, .maximum = 1440},
    {.name = K::PauseUntil, .type = Type::Text},
    {.name = K::DayStart, .type = Type::Time},
    {.name = K::BreakDeferred, .type = Type::Text},
    {.name = K::WorkingHours, .type = Type::Text},
    {.name = "StrictBreaks", .type = Type::Flag, .option = &BreakOptions::strictBreaks,
     .maximum = 1, .writtenWhenChosen = true},
    {.name = "BreakSounds", .type = Type::Flag, .option = &BreakOptions::breakSounds,
     .maximum = 1, .writtenWhenChosen = true},
    {.name = "QuietStart", .type = Type::Integer, .option = &BreakOptions::quietStart,
     .maximum = 600, .writtenWhenChosen = true},
    {.name = "ShortBreakEvery", .type = Type::Integer, .option = &BreakOptions::shortBreakEvery,
     .maximum = 180, .writtenWhenChosen = true},
    {.name = "ShortBreakSeconds", .type = Type::Integer,
     .option = &BreakOptions::shortBreakSeconds, .minimum = 5, .maximum = 300,
     .writtenWhenChosen = true},
    {.name = "ShortBreakNotice", .type = Type::Integer,
     .option = &BreakOptions::shortBreakNotice, .maximum = 600, .writtenWhenChosen = true},
    {.name = "BreakCaption", .type = Type::Flag, .option = &BreakOptions::breakCaption,
     .maximum = 1, .writtenWhenChosen = true},
    {.name = "HistoryDays", .type = Type::Integer, .option = &BreakOptions::historyDays,
     .maximum = 3650, .writtenWhenChosen = true},
};

} // namespace

qint32 SettingsKey::defaultInteger() const
{
    // With a member pointer set, the entry's own fallback is ignored. AlarmBetween has none, so it
    // gives 45.
    return option ? BreakOptions().*option : fallback;
}

QString SettingsKey::defaultText() const
{
    // The note goes first because such a default depends on the system and has no fixed text.
    if (defaultNote)
        return QString::fromUtf8(defaultNote);
    switch (type) {
    case Type::Integer:
    case Type::Flag:
        return QString::number(defaultInteger());
    case Type::Time:
        // A null QTime is invalid, so timeText() puts the default day start in its place.
        return QString::fromLatin1(SettingsKeys::timeText(QTime()));
    case Type::Text:
    case Type::Path:
        break;
    }
    return QStringLiteral("empty");
}

std::span<const SettingsKey> SettingsKeys::all()
{
    return Keys;
}

// The match is exact, case included, unlike names in the file itself. The reference points into
// the static table and stays valid; an unknown name ends the program.
const SettingsKey &SettingsKeys::key(const char *name)
{
    for (const SettingsKey &k : Keys) {
        if (std::strcmp(k.name, name) == 0)
            return k;
    }
    qFatal("no settings key %s", name);
}

// Finds only qint32 members. The day start is a QTime, so its entry has to be found by name.
const SettingsKey &SettingsKeys::option(qint32 BreakOptions::*field)
{
    for (const SettingsKey &k : Keys) {
        if (k.option == field)
            return k;
    }
    qFatal("a BreakOptions field without a settings key");
}

QTime SettingsKeys::parseTime(const QByteArray &text)
{
    const QTime fallback = BreakOptions().dayStart;
    // The length is tested first, which keeps the fixed indexes below in range. "9:30" has four
    // characters and gives the fallback.
    if (text.size() != 5 || text[2] != ':')
        return fallback;
    // Without this check "0::30" would pass as 10:30, since ':' comes right after '9' and would
    // count as 10.
    for (int i : {0, 1, 3, 4}) {
        if (text[i] < '0' || text[i] > '9')
            return fallback;
    }
    const QTime time((text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0'));
    // Digits alone do not make a time: "07:45" gives 7 and 45, but "24:00" gets this far and is
    // turned down here.
    return time.isValid() ? time : fallback;
}

QByteArray SettingsKeys::timeText(QTime time)
{
    // An invalid QTime would format as an empty string. Seconds are dropped, so 07:45:30 is stored
    // as "07:45", which parseTime() reads back.
    const QTime stored = time.isValid() ? time : BreakOptions().dayStart;
    return stored.toString(QStringLiteral("HH:mm")).toLatin1();
}
