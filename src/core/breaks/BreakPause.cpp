#include "core/breaks/BreakPause.h"

#include "core/breaks/LocalMoment.h"

namespace {

bool isDigits(QByteArrayView text, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

BreakPause BreakPause::until(const QDateTime &when)
{
    BreakPause pause;
    pause.m_kind = Kind::Until;
    const QDateTime utc = when.toUTC();
    // Whole seconds: the stored text has no fraction, and a pause read back must be the same.
    pause.m_until = QDateTime(utc.date(), QTime(utc.time().hour(), utc.time().minute(),
                                                utc.time().second()), Qt::UTC);
    return pause;
}

BreakPause BreakPause::untilResumed()
{
    BreakPause pause;
    pause.m_kind = Kind::UntilResumed;
    return pause;
}

BreakPause BreakPause::parse(QByteArrayView text)
{
    if (text == "resume")
        return untilResumed();
    // Exactly YYYY-MM-DDTHH:MM:SSZ. Qt's ISO reader would also take offsets, fractions and a
    // missing zone (local time), and a pause that means something else than it says is worse
    // than none.
    if (text.size() != 20 || !isDigits(text, 0, 4) || text[4] != '-' || !isDigits(text, 5, 2)
        || text[7] != '-' || !isDigits(text, 8, 2) || text[10] != 'T' || !isDigits(text, 11, 2)
        || text[13] != ':' || !isDigits(text, 14, 2) || text[16] != ':' || !isDigits(text, 17, 2)
        || text[19] != 'Z')
        return BreakPause();
    auto number = [&](qsizetype from, qsizetype count) {
        return text.sliced(from, count).toByteArray().toInt();
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return BreakPause();
    return until(QDateTime(date, time, Qt::UTC));
}

QByteArray BreakPause::text() const
{
    switch (m_kind) {
    case Kind::None:
        break;
    case Kind::UntilResumed:
        return QByteArrayLiteral("resume");
    case Kind::Until:
        return m_until.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toLatin1();
    }
    return QByteArray();
}

bool BreakPause::activeAt(const QDateTime &nowUtc) const
{
    switch (m_kind) {
    case Kind::None:
        return false;
    case Kind::UntilResumed:
        return true;
    case Kind::Until:
        return nowUtc < m_until;
    }
    return false;
}

QDateTime BreakPause::tomorrowStart(const QDateTime &now, QTime dayStart, const QTimeZone &zone)
{
    const QDateTime local = now.toTimeZone(zone);
    QDate day = local.date();
    // Before dayStart the night still belongs to the day before.
    if (local.time() >= dayStart)
        day = day.addDays(1);
    return firstLocalMoment(day, dayStart, zone);
}
