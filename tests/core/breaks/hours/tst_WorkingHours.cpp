/*
 * Checks WorkingHours in two tables: how a text is parsed, and what the parsed ranges answer for a
 * given moment. The first pairs each text with whether it means "always" and with a piece of the
 * error message. The second asks contains(), nextStart() and nextEnd() about moments in Berlin
 * time, a zone with clock changes, and compares the edges as instants in UTC.
 */
#include "core/breaks/WorkingHours.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Berlin: CET +1, CEST +2 from 2026-03-29 02:00 to 2026-10-25 03:00. 2026-12-14 is a Monday.
QDateTime berlin(int month, int day, int h, int m)
{
    // Takes the time as a clock in Berlin shows it, which is enough wherever that time occurs
    // exactly once.
    return QDateTime(QDate(2026, month, day), QTime(h, m), QTimeZone("Europe/Berlin"));
}

// For the days of the clock changes, where a Berlin time can be missing or come twice; UTC names
// one instant only.
QDateTime utc(int month, int day, int h, int m)
{
    return QDateTime(QDate(2026, month, day), QTime(h, m), Qt::UTC);
}

} // namespace

class tst_WorkingHours : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void times_data();
    void times();
};

void tst_WorkingHours::initTestCase()
{
    // A failure here makes QTest skip the tests, instead of failing each row with invalid times.
    QVERIFY2(QTimeZone("Europe/Berlin").isValid(), "the zone database has no Europe/Berlin");
}

// A text that reads gives ranges; one that does not is "always" (never a day without breaks by
// a typo) and the error names the part that failed, so the person can find it.
void tst_WorkingHours::parse_data()
{
    QTest::addColumn<QString>("text");
    // True for blank and for unreadable texts alike; `badPart` tells the two apart.
    QTest::addColumn<bool>("always");
    QTest::addColumn<QString>("badPart"); // empty: the text reads

    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("blank") << "   " << true << "";
    QTest::newRow("one range") << "Mon-Fri 08:00-18:00" << false << "";
    QTest::newRow("several") << "Mon-Fri 08:00-12:00, Mon-Fri 13:00-18:00, Sat 10:00-14:00"
                             << false << "";
    // Without day names the range holds on each day of the week.
    QTest::newRow("no days") << "08:00-18:00" << false << "";
    QTest::newRow("day names in any case") << "mon-FRI 08:00-18:00" << false << "";
    // 24:00 is allowed as an end only; as a start it is refused below.
    QTest::newRow("until midnight") << "Sat-Sun 00:00-24:00" << false << "";
    QTest::newRow("misspelt day") << "Mon-Fry 08:00-18:00" << true << "\"Mon-Fry\"";
    QTest::newRow("hour of one digit") << "Mon-Fri 8:00-18:00" << true << "\"8:00-18:00\"";
    QTest::newRow("hour 25") << "Mon-Fri 08:00-25:00" << true << "\"08:00-25:00\"";
    QTest::newRow("24:00 as a start") << "24:00-02:00" << true << "\"24:00-02:00\"";
    QTest::newRow("no time range") << "Mon-Fri" << true << "\"Mon-Fri\"";
    // Equal ends are an error, not a range of a whole day.
    QTest::newRow("empty range") << "Mon 08:00-08:00" << true << "\"08:00-08:00\"";
    // There is no text between the commas to quote, so the message only has to mention the comma.
    QTest::newRow("two commas") << "Mon 08:00-12:00,, Tue 08:00-12:00" << true << "comma";
    QTest::newRow("comma at the end") << "Mon 08:00-12:00," << true << "comma";
    QTest::newRow("tab between days and times") << "Mon-Fri\t08:00-18:00" << false << "";
    // The days must form one word, so the whole range is quoted and not just a part of it.
    QTest::newRow("days apart") << "Mon Fri 08:00-12:00" << true << "\"Mon Fri 08:00-12:00\"";
    // One bad range spoils the whole text: the readable Monday range is dropped as well, and the
    // result is "always".
    QTest::newRow("bad second range") << "Mon 08:00-12:00, Sat 10-14" << true << "\"10-14\"";
}

void tst_WorkingHours::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, always);
    QFETCH(QString, badPart);
    QString error;
    const WorkingHours hours = WorkingHours::parse(text, &error);
    QCOMPARE(hours.always(), always);
    if (badPart.isEmpty())
        QVERIFY2(error.isEmpty(), qPrintable(error));
    else
        QVERIFY2(error.contains(badPart), qPrintable(error));
}

// Inside or not, and the next edges, across midnight, the week's wrap, ranges that meet, and
// both daylight-saving changes (a skipped hour starts a range at the first minute after the
// gap, a doubled one ends it at the first pass, as a pause "until tomorrow" does).
void tst_WorkingHours::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("inside");
    // The first start strictly after the moment, even when the moment lies inside a range.
    QTest::addColumn<QDateTime>("nextStart"); // invalid: none
    // Inside a range this is when it ends; outside, it is the moment itself.
    QTest::addColumn<QDateTime>("nextEnd");   // invalid: none

    const QString week = QStringLiteral("Mon-Fri 08:00-18:00");
    QTest::newRow("a minute before the start")
        << week << berlin(12, 14, 7, 59) << false << berlin(12, 14, 8, 0) << berlin(12, 14, 7, 59);
    // The start belongs to the range, so 08:00 is inside and the next start is Tuesday's.
    QTest::newRow("at the start")
        << week << berlin(12, 14, 8, 0) << true << berlin(12, 15, 8, 0) << berlin(12, 14, 18, 0);
    // The end does not belong to the range: 18:00 is already outside, and nextEnd() gives that
    // same moment.
    QTest::newRow("at the end")
        << week << berlin(12, 14, 18, 0) << false << berlin(12, 15, 8, 0) << berlin(12, 14, 18, 0);
    QTest::newRow("Friday evening waits for Monday")
        << week << berlin(12, 18, 18, 30) << false << berlin(12, 21, 8, 0)
        << berlin(12, 18, 18, 30);
    // The 15th is a Tuesday, the first day outside Friday to Monday, so the next start is Friday
    // the 18th.
    QTest::newRow("days that wrap over Sunday")
        << "Fri-Mon 10:00-12:00" << berlin(12, 15, 11, 0) << false << berlin(12, 18, 10, 0)
        << berlin(12, 15, 11, 0);
    QTest::newRow("wrapped range holds on Sunday")
        << "Fri-Mon 10:00-12:00" << berlin(12, 20, 11, 0) << true << berlin(12, 21, 10, 0)
        << berlin(12, 20, 12, 0);
    // Tuesday 01:00 lies in the range that began on Monday at 22:00, and the next one begins that
    // same evening.
    QTest::newRow("after midnight, in the night's range")
        << "22:00-02:00" << berlin(12, 15, 1, 0) << true << berlin(12, 15, 22, 0)
        << berlin(12, 15, 2, 0);
    // Only Monday is named, yet the range runs on to Tuesday 02:00; the next start is a week after
    // the first.
    QTest::newRow("night range belongs to its first day")
        << "Mon 22:00-02:00" << berlin(12, 15, 1, 0) << true << berlin(12, 21, 22, 0)
        << berlin(12, 15, 2, 0);
    QTest::newRow("night range of the day after has not begun")
        << "Tue 22:00-02:00" << berlin(12, 15, 1, 0) << false << berlin(12, 15, 22, 0)
        << berlin(12, 15, 1, 0);
    // 12:00 is neither an end nor a start here; treated separately, the ranges would give 12:00
    // for both edges.
    QTest::newRow("ranges that meet are one")
        << "Mon-Fri 08:00-12:00, Mon-Fri 12:00-18:00" << berlin(12, 14, 11, 0) << true
        << berlin(12, 15, 8, 0) << berlin(12, 14, 18, 0);
    QTest::newRow("lunch between two ranges")
        << "Mon-Fri 08:00-12:00, Mon-Fri 13:00-18:00" << berlin(12, 14, 12, 30) << false
        << berlin(12, 14, 13, 0) << berlin(12, 14, 12, 30);
    // Saturday's range meets Sunday's at midnight, so the end is Monday 00:00 and not Sunday
    // 00:00.
    QTest::newRow("weekend until midnight")
        << "Sat-Sun 00:00-24:00" << berlin(12, 19, 23, 30) << true << berlin(12, 26, 0, 0)
        << berlin(12, 21, 0, 0);
    // Each day meets the next all round the week, so there is no edge to report and both results
    // stay empty.
    QTest::newRow("every hour of every day never ends")
        << "00:00-24:00" << berlin(12, 14, 12, 0) << true << QDateTime() << QDateTime();
    QTest::newRow("empty is always") << "" << berlin(12, 14, 3, 0) << true << QDateTime()
                                     << QDateTime();
    // 2026-03-29 02:00 CET the clocks go to 03:00 CEST.
    QTest::newRow("start in the skipped hour")
        << "02:30-06:00" << utc(3, 29, 0, 30) << false << utc(3, 29, 1, 0) << utc(3, 29, 0, 30);
    // 2026-10-25 03:00 CEST the clocks go back to 02:00 CET: 02:15 comes twice.
    QTest::newRow("end in the doubled hour, first pass")
        << "00:00-02:30" << utc(10, 25, 0, 15) << true << utc(10, 25, 23, 0)
        << utc(10, 25, 0, 30);
    // 01:15 UTC is the second 02:15 in Berlin. The range ended at the first 02:30, which is 00:30
    // UTC, so the same clock reading is now outside.
    QTest::newRow("end in the doubled hour, second pass")
        << "00:00-02:30" << utc(10, 25, 1, 15) << false << utc(10, 25, 23, 0)
        << utc(10, 25, 1, 15);
    // The range began at the first 02:30, 00:30 UTC, and goes on although the clock reads 02:15
    // again. It ends at 05:00 CET, 04:00 UTC, and the next day's 02:30 CET is 01:30 UTC.
    QTest::newRow("start in the doubled hour holds through the second pass")
        << "02:30-05:00" << utc(10, 25, 1, 15) << true << utc(10, 26, 1, 30)
        << utc(10, 25, 4, 0);
}

void tst_WorkingHours::times()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    QFETCH(bool, inside);
    QFETCH(QDateTime, nextStart);
    QFETCH(QDateTime, nextEnd);
    QString error;
    const WorkingHours hours = WorkingHours::parse(text, &error);
    // A text that fails to parse would count as "always" and make the checks below misleading.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The moment as the clock reads it in Berlin, whichever way the row wrote it.
    const QDateTime local = moment.toTimeZone(QTimeZone("Europe/Berlin"));
    QCOMPARE(hours.contains(local), inside);
    const std::optional<QDateTime> start = hours.nextStart(local);
    const std::optional<QDateTime> end = hours.nextEnd(local);
    // An invalid time in the table means that no edge is expected, so an edge too many fails just
    // like a missing one.
    QCOMPARE(start.has_value(), nextStart.isValid());
    QCOMPARE(end.has_value(), nextEnd.isValid());
    if (start)
        QCOMPARE(start->toUTC(), nextStart.toUTC());
    // Compared in UTC, so that the two passes of a doubled hour count as different instants.
    if (end)
        QCOMPARE(end->toUTC(), nextEnd.toUTC());
}

QTEST_GUILESS_MAIN(tst_WorkingHours)
#include "tst_WorkingHours.moc"
