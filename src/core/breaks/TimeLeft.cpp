/*
 * Clamps negative seconds to zero and formats minutes and zero-padded seconds.
 */
#include "core/breaks/TimeLeft.h"

namespace TimeLeft {

QString text(qint64 seconds)
{
    const qint64 s = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace TimeLeft
