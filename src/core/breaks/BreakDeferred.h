#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

// A break that a postpone or a skip moved, as the BreakDeferred key stores it: when it is due,
// in UTC like PauseUntil, a space, and the postpones in a row so far
// ("2026-12-16T14:30:00Z 1"). Kept so that quitting and starting the program again neither
// brings the break back early nor hands out a fresh set of postpones.
class BreakDeferred
{
public:
    BreakDeferred() = default;
    BreakDeferred(const QDateTime &dueUtc, int postponesInRow); // whole seconds, UTC

    // Exactly the form above; anything else (an offset, a fraction, a negative or missing
    // count) is no deferred break.
    static BreakDeferred parse(QByteArrayView text);
    // Empty for none.
    QByteArray text() const;

    bool isValid() const { return m_due.isValid(); }
    const QDateTime &dueUtc() const { return m_due; }
    int postponesInRow() const { return m_postponesInRow; }

    bool operator==(const BreakDeferred &other) const = default;

private:
    QDateTime m_due;
    int m_postponesInRow = 0;
};
