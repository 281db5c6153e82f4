#include "core/breaks/LocalMoment.h"

#include <optional>

namespace {

// The earliest moment that reads exactly `time` on `date` in the zone. The offsets in force a
// day before and a day after are those on both sides of any clock change: in the hour a change
// repeats both fit and the first is taken; in the hour it skips neither does.
std::optional<QDateTime> exactMoment(QDate date, QTime time, const QTimeZone &zone)
{
    const QDateTime asUtc(date, time, Qt::UTC);
    std::optional<QDateTime> first;
    for (const int hours : {-24, 24}) {
        const QDateTime moment = asUtc.addSecs(-zone.offsetFromUtc(asUtc.addSecs(hours * 3600)));
        const QDateTime there = moment.toTimeZone(zone);
        if (there.date() == date && there.time() == time && (!first || moment < *first))
            first = moment;
    }
    return first;
}

} // namespace

QDateTime firstLocalMoment(QDate date, QTime time, const QTimeZone &zone)
{
    // In a gap a local time does not exist; step on to the first minute that exists.
    for (int minutes = 0; minutes < 24 * 60; ++minutes) {
        const QTime wanted = time.addSecs(60 * minutes);
        if (const auto moment = exactMoment(wanted < time ? date.addDays(1) : date, wanted, zone))
            return moment->toUTC();
    }
    return QDateTime(date, time, zone).toUTC();
}
