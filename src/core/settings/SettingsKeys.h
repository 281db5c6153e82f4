#pragma once

#include "core/breaks/BreakOptions.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <span>

// The keys of the [PROGRAM] section, each named once: what it is called in the file, what it
// holds, what it is when missing and which values a window offers for it. TqzPrjInfo reads and
// writes through this table, the windows take their ranges from it, and a test holds README's
// settings table against it.
//
// The file itself may hold any number: the store checks no ranges, a window keeps what it
// offers within [minimum, maximum].
struct SettingsKey
{
    enum class Type {
        Integer, // decimal or hex, as IniFile reads integers
        Flag,    // an integer where anything but 0 means on
        Time,    // HH:MM
        Text,    // a text Palvora writes and parses itself
        Path,    // bytes of a path or a file name, kept as they are (not always UTF-8)
    };

    const char *name;
    Type type;
    // The BreakOptions field the key fills; null for the keys outside the "Break options".
    qint32 BreakOptions::*option = nullptr;
    // The default of an Integer or Flag that is no option (the options' own defaults are
    // BreakOptions').
    qint32 fallback = 0;
    qint32 minimum = 0;
    qint32 maximum = 0;
    // The default in words, where it depends on where the program runs.
    const char *defaultNote = nullptr;
    // An option that came after the "Break options" window's first keys: the window's OK
    // writes it at its default only where the file holds it already, so that the file of
    // someone who never chose it stays as it was.
    bool writtenWhenChosen = false;

    // The value a missing or unreadable Integer or Flag reads as.
    qint32 defaultInteger() const;
    // The default as README states it: a number, HH:MM, "empty", or the note.
    QString defaultText() const;
};

namespace SettingsKeys {

// Every key, in the order README lists them.
std::span<const SettingsKey> all();

// Names of the keys that TqzPrjInfo reads one by one; the options are read from the table.
inline constexpr char DirImage[] = "DirImage";
inline constexpr char SearchWork[] = "SearchWork";
inline constexpr char ImgFileName[] = "ImgFileName";
inline constexpr char AlarmBetween[] = "tmrAlarmBetween";
inline constexpr char ShowDuration[] = "tmrShowDuration";
inline constexpr char ChangePicture[] = "tmrChangePicture";
inline constexpr char ConfirmExit[] = "ConfirmExit";
inline constexpr char PauseUntil[] = "PauseUntil";
inline constexpr char DayStart[] = "DayStart";
inline constexpr char BreakDeferred[] = "BreakDeferred";
inline constexpr char WorkingHours[] = "WorkingHours";

// The row of a key the table holds; asking for another name is a programming error.
const SettingsKey &key(const char *name);
// The row that fills this BreakOptions field.
const SettingsKey &option(qint32 BreakOptions::*field);

// DayStart: strictly HH:MM, 00:00 to 23:59; anything else reads as the default.
QTime parseTime(const QByteArray &text);
// An invalid time is stored as the default; seconds are not stored.
QByteArray timeText(QTime time);

} // namespace SettingsKeys
