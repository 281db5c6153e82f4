#include "core/breaks/BreakDeferred.h"

#include "core/breaks/BreakPause.h"

#include <algorithm>

BreakDeferred::BreakDeferred(const QDateTime &dueUtc, int postponesInRow)
    : m_postponesInRow(std::max(postponesInRow, 0))
{
    // The same whole-second UTC time a pause keeps, so that a value read back is the same.
    if (dueUtc.isValid())
        m_due = BreakPause::until(dueUtc).untilUtc();
}

BreakDeferred BreakDeferred::parse(QByteArrayView text)
{
    // The time is PauseUntil's strict form; only its reader decides what a time is.
    constexpr qsizetype TimeLength = 20;
    if (text.size() < TimeLength + 2 || text.size() > TimeLength + 4 || text[TimeLength] != ' ')
        return BreakDeferred();
    const BreakPause due = BreakPause::parse(text.first(TimeLength));
    if (due.kind() != BreakPause::Kind::Until)
        return BreakDeferred();
    const QByteArrayView count = text.sliced(TimeLength + 1);
    if (!std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return BreakDeferred();
    return BreakDeferred(due.untilUtc(), count.toByteArray().toInt());
}

QByteArray BreakDeferred::text() const
{
    if (!isValid())
        return QByteArray();
    return BreakPause::until(m_due).text() + ' ' + QByteArray::number(m_postponesInRow);
}
