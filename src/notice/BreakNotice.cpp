/*
 * Builds the notice's wording from the arguments alone and keeps no state, so a countdown can ask
 * for the line anew at each tick.
 */
#include "notice/BreakNotice.h"

#include "core/breaks/TimeLeft.h"

QString BreakNotice::line(qint64 secondsLeft, const QString &capText, bool shortBreak)
{
    QString text = (shortBreak ? QStringLiteral("A short break comes in %1")
                               : QStringLiteral("A break comes in %1"))
                       .arg(TimeLeft::text(secondsLeft));
    // Joined on after arg() has run, so a %1 inside the cap text stays as it is.
    if (!capText.isEmpty())
        text += QStringLiteral("; ") + capText;
    return text;
}

QString BreakNotice::startNowText()
{
    return QStringLiteral("Start now");
}

QString BreakNotice::postponeText(int minutes)
{
    return QStringLiteral("Postpone %1 min").arg(minutes);
}

QString BreakNotice::skipText()
{
    return QStringLiteral("Skip this break");
}
