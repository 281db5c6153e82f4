/*
 * Turns the working-hours text into day masks with start and end times, and answers from them
 * whether a moment is inside and where the hours next end or begin. Parsing is all or nothing: a
 * part that does not read discards the ranges before it. The queries keep no state: each lays the
 * weekly ranges over the calendar days around the moment as UTC stretches, in the moment's own
 * zone. The next start builds on the next end, so touching ranges count as one there too.
 */
#include "core/breaks/WorkingHours.h"

#include "core/breaks/LocalMoment.h"

#include <QTimeZone>

#include <algorithm>

namespace {

// A week and a day on either side is as far as any stretch can reach: beyond that the
// pattern repeats, so hours that have not ended by then never end.
constexpr int SearchDays = 8;

const QString DayNames[] = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                            QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                            QStringLiteral("Sun")};

// 0 for Monday ... 6 for Sunday; -1 for anything else.
int dayIndex(QStringView name)
{
    for (int i = 0; i < 7; ++i) {
        if (name.compare(DayNames[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// "Mon" or "Mon-Fri" (wrapping past Sunday); 0 when it is neither.
quint8 parseDays(QStringView text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const int first = dayIndex(dash < 0 ? text : text.first(dash));
    const int last = dash < 0 ? first : dayIndex(text.sliced(dash + 1));
    if (first < 0 || last < 0)
        return 0;
    quint8 days = 0;
    // The end is tested after the bit is set, so a single day gives one bit and a range may wrap:
    // Fri-Mon runs 4, 5, 6, 0 and gives 0x71.
    for (int d = first;; d = (d + 1) % 7) {
        days |= quint8(1u << d);
        if (d == last)
            break;
    }
    return days;
}

// Strictly HH:MM; `endOfDay` also takes 24:00, given back as an invalid time.
std::optional<QTime> parseClock(QStringView text, bool endOfDay)
{
    const auto digit = [&text](int i) { return text[i] >= u'0' && text[i] <= u'9'; };
    // The length is tested first, because the digit checks index the text unguarded.
    if (text.size() != 5 || text[2] != u':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    const int hours = text.first(2).toInt();
    const int minutes = text.sliced(3).toInt();
    if (endOfDay && hours == 24 && minutes == 0)
        return QTime();
    const QTime time(hours, minutes);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

WorkingHours WorkingHours::parse(QStringView text, QString *error)
{
    WorkingHours hours;
    if (text.trimmed().isEmpty())
        return hours;
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return WorkingHours();
    };
    // Empty parts are kept by the split, so a trailing comma is an error too.
    for (const QStringView rawPart : text.split(QLatin1Char(','))) {
        // Tabs or double spaces typed between days and times are still one gap.
        const QString part = rawPart.toString().simplified();
        if (part.isEmpty())
            return fail(QStringLiteral("a range is empty (a comma too many)"));
        // The words are views into part, which has to outlive them.
        const QList<QStringView> words = QStringView(part).split(QLatin1Char(' '));
        if (words.size() > 2)
            return fail(QStringLiteral("\"%1\" is more than days and a time range").arg(part));
        Range range;
        range.days = 0x7f;
        if (words.size() == 2) {
            range.days = parseDays(words[0]);
            if (range.days == 0)
                return fail(QStringLiteral("\"%1\" is not a day or days such as Mon or Mon-Fri")
                                .arg(words[0]));
        }
        const QStringView times = words.back();
        const qsizetype dash = times.indexOf(QLatin1Char('-'));
        const std::optional<QTime> start =
            dash < 0 ? std::nullopt : parseClock(times.first(dash), false);
        const std::optional<QTime> end =
            dash < 0 ? std::nullopt : parseClock(times.sliced(dash + 1), true);
        if (!start || !end)
            return fail(QStringLiteral("\"%1\" is not a time range such as 08:00-18:00").arg(times));
        // A 24:00 end is an invalid time and equals no start, so 00:00-24:00 passes while
        // 00:00-00:00 is refused.
        if (*start == *end)
            return fail(QStringLiteral("\"%1\" starts and ends at the same time").arg(times));
        range.start = *start;
        range.end = *end;
        hours.m_ranges.append(range);
    }
    return hours;
}

QList<WorkingHours::Stretch> WorkingHours::stretches(QDate first, QDate last,
                                                     const QTimeZone &zone) const
{
    QList<Stretch> found;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const int weekday = day.dayOfWeek() - 1;
        for (const Range &range : m_ranges) {
            if (!(range.days & (1u << weekday)))
                continue;
            // An end at or before the start is on the next day: 22:00-02:00, or 24:00.
            const bool nextDay = !range.end.isValid() || range.end < range.start;
            const QTime end = range.end.isValid() ? range.end : QTime(0, 0);
            // Each edge is resolved by itself, so a clock change can lengthen a stretch, shorten
            // it or leave it empty.
            found.append({firstLocalMoment(day, range.start, zone),
                          firstLocalMoment(nextDay ? day.addDays(1) : day, end, zone)});
        }
    }
    return found;
}

bool WorkingHours::contains(const QDateTime &moment) const
{
    if (always())
        return true;
    const QTimeZone zone = moment.timeZone();
    const QDate day = moment.toTimeZone(zone).date();
    // Yesterday's stretches are needed for ranges across midnight: 01:00 on Tuesday lies in
    // Monday's 22:00-02:00.
    for (const Stretch &s : stretches(day.addDays(-1), day, zone)) {
        // The end is exclusive: with 08:00-12:00 and 12:00-18:00, noon belongs to the second
        // alone.
        if (s.start <= moment && moment < s.end)
            return true;
    }
    return false;
}

std::optional<QDateTime> WorkingHours::nextEnd(const QDateTime &moment) const
{
    if (always())
        return std::nullopt;
    const QTimeZone zone = moment.timeZone();
    const QDate day = moment.toTimeZone(zone).date();
    const QList<Stretch> all = stretches(day.addDays(-1), day.addDays(SearchDays), zone);
    // Stretches that meet or overlap are one: the end is where none goes on.
    QDateTime at = moment.toUTC();
    // Ranges stand in the order typed, so one pass may not follow the chain. With "13:00-18:00,
    // 08:00-13:00" at 09:00, the first pass reaches 13:00, the second 18:00, and the third moves
    // nothing. Each step goes strictly later, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Stretch &s : all) {
            if (s.start <= at && at < s.end) {
                at = s.end;
                moved = true;
            }
        }
    }
    if (at.toTimeZone(zone).date() >= day.addDays(SearchDays))
        return std::nullopt;
    return at.toTimeZone(zone);
}

std::optional<QDateTime> WorkingHours::nextStart(const QDateTime &moment) const
{
    // Outside the hours this is the moment itself; inside, it is the end of the joined stretch, so
    // a range that merely continues the current one is no new start.
    const std::optional<QDateTime> free = nextEnd(moment);
    if (!free)
        return std::nullopt;
    const QTimeZone zone = moment.timeZone();
    const QDate day = free->date();
    std::optional<QDateTime> first;
    for (const Stretch &s : stretches(day.addDays(-1), day.addDays(SearchDays), zone)) {
        // A stretch whose edges both fall into a skipped hour is empty and begins nothing. The
        // earliest is kept because the list is not sorted within a day.
        if (s.start >= *free && s.start < s.end && (!first || s.start < *first))
            first = s.start;
    }
    if (!first)
        return std::nullopt;
    return first->toTimeZone(zone);
}
