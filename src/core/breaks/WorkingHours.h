#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// The hours in which breaks count, as the WorkingHours key holds them: ranges separated by
// commas, each an optional day or day range and a time range, e.g.
// "Mon-Fri 08:00-12:00, Mon-Fri 13:00-18:00, Sat 10:00-14:00". Without days a range holds on
// every day; "Fri-Mon" wraps over the weekend; "22:00-02:00" runs across midnight and belongs
// to the day it starts on; "24:00" may end a range. No ranges: always working.
//
// Times are local wall-clock times in the zone of the moment asked about. Each edge is the
// moment the clock reads it (firstLocalMoment): a doubled hour ends or starts a range at the
// first pass, a skipped one at the first minute after the gap.
class WorkingHours
{
public:
    WorkingHours() = default;

    // Ranges a text that does not read leave out nothing: the result is "always", and `error`
    // (when given) names the part that could not be read. An empty text is always, no error.
    static WorkingHours parse(QStringView text, QString *error = nullptr);

    bool always() const { return m_ranges.isEmpty(); }
    bool contains(const QDateTime &moment) const;
    // Where the working hours next begin after `moment` (after the stretch `moment` is in, if
    // it is inside one), in `moment`'s zone; none when always or never.
    std::optional<QDateTime> nextStart(const QDateTime &moment) const;
    // The first moment not inside the working hours, `moment` itself when it is outside; none
    // when they never end.
    std::optional<QDateTime> nextEnd(const QDateTime &moment) const;

    bool operator==(const WorkingHours &) const = default;

private:
    struct Range
    {
        quint8 days = 0; // bit 0 Monday ... bit 6 Sunday
        QTime start;
        QTime end; // invalid: midnight at the end of the day (24:00)
        bool operator==(const Range &) const = default;
    };
    struct Stretch
    {
        QDateTime start;
        QDateTime end;
    };

    // Every range's stretches that start on the days from `first` to `last`, in UTC.
    QList<Stretch> stretches(QDate first, QDate last, const QTimeZone &zone) const;

    QList<Range> m_ranges;
};
