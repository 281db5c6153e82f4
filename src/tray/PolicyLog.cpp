/*
 * Turns what the policy saw and decided into text, and sends it all through line(), which stamps
 * and writes it. facts(), status() and deadline() compare the new value with the one kept from an
 * earlier call, while action() keeps nothing and writes on every call except for None.
 */
#include "tray/PolicyLog.h"

#include "core/Logging.h"

namespace {

QString knownText(BreakPolicy::Known known)
{
    return known == BreakPolicy::Known::Yes  ? QStringLiteral("yes")
           : known == BreakPolicy::Known::No ? QStringLiteral("no")
                                             : QStringLiteral("unknown");
}

} // namespace

void PolicyLog::line(const QString &what) const
{
    // Spares reading both clocks and building the text when nobody listens.
    if (!lcPolicy().isInfoEnabled())
        return;
    // The last two texts go in with one arg() call, so a percent sign and digit inside `what` is
    // not taken for a placeholder. 12345 ms is stamped as 12.345 s.
    qCInfo(lcPolicy).noquote() << QStringLiteral("[%1 s, %2] %3")
                                      .arg(m_clock.monotonicMs() / 1000.0, 0, 'f', 3)
                                      .arg(m_clock.nowUtc().toString(Qt::ISODateWithMs), what);
}

void PolicyLog::facts(const BreakPolicy::Facts &facts)
{
    // Returns before m_facts is updated: once the category is enabled, the next call compares with
    // the facts last logged, not the last ones passed in.
    if (!lcPolicy().isInfoEnabled())
        return;
    const auto say = [&](const char *name, BreakPolicy::Known now, BreakPolicy::Known before) {
        if (now != before)
            line(QStringLiteral("fact %1: %2").arg(QLatin1String(name), knownText(now)));
    };
    // A reference, not a copy: m_facts may be overwritten only after the last comparison.
    const BreakPolicy::Facts &was = m_facts;
    // A newer input time is logged even if the idle answer stays the same. With the clock at 95000
    // ms and idleSince 90000, the line ends in "last input 5.0 s ago".
    if (facts.idle != was.idle || facts.idleSince != was.idleSince) {
        QString since;
        if (facts.idleSince)
            since = QStringLiteral(" (last input %1 s ago)")
                        .arg((m_clock.monotonicMs() - *facts.idleSince) / 1000.0, 0, 'f', 1);
        line(QStringLiteral("fact idle: %1%2").arg(knownText(facts.idle), since));
    }
    say("locked", facts.locked, was.locked);
    say("full-screen window", facts.fullscreen, was.fullscreen);
    say("Do Not Disturb", facts.doNotDisturb, was.doNotDisturb);
    say("camera in use", facts.cameraInUse, was.cameraInUse);
    say("microphone in use", facts.microphoneInUse, was.microphoneInUse);
    m_facts = facts;
}

void PolicyLog::action(BreakPolicy::Action action, const BreakPolicy &policy) const
{
    const int minutesLeft = policy.minutesLeft();
    const QString due = policy.kind() == BreakPolicy::Kind::Short ? QStringLiteral("short break due")
                                                                  : QStringLiteral("break due");
    switch (action) {
    case BreakPolicy::Action::None:
        return;
    case BreakPolicy::Action::Counted:
        line(QStringLiteral("a minute counted: %1 min left").arg(minutesLeft));
        return;
    case BreakPolicy::Action::Stopped:
        line(QStringLiteral("count stopped: away"));
        return;
    case BreakPolicy::Action::NaturalBreakTaken:
        line(QStringLiteral("natural break: away for a break's length"));
        return;
    case BreakPolicy::Action::NoticeDue:
        line(due + QStringLiteral(": notice"));
        return;
    case BreakPolicy::Action::BreakDue:
        line(due + QStringLiteral(": start"));
        return;
    case BreakPolicy::Action::BreakHeld:
        line(due + QStringLiteral(": held"));
        return;
    case BreakPolicy::Action::PauseEnded:
        line(QStringLiteral("pause ended"));
        return;
    case BreakPolicy::Action::HoursEnded:
        line(QStringLiteral("working hours ended: count stopped"));
        return;
    case BreakPolicy::Action::HoursBegun:
        line(QStringLiteral("working hours began: %1 min to the next break").arg(minutesLeft));
        return;
    case BreakPolicy::Action::ShortLeftOut:
        line(QStringLiteral("short break left out: a break is due in %1 min").arg(minutesLeft));
        return;
    }
}

void PolicyLog::status(const QString &status)
{
    // m_status starts out null, which compares equal to an empty text, so an empty first status
    // writes nothing.
    if (status == m_status)
        return;
    m_status = status;
    line(QStringLiteral("status: ") + status);
}

void PolicyLog::deadline(std::optional<qint64> deadlineMs)
{
    // Two empty optionals are equal, so "no deadline" is said only after there was one.
    if (deadlineMs == m_deadline)
        return;
    m_deadline = deadlineMs;
    if (!deadlineMs) {
        line(QStringLiteral("no deadline"));
        return;
    }
    // Negative once the deadline has passed. For a deadline at 90000 ms and a clock at 60000 it is
    // 30000, logged as 30.0 s, and the wall time shown is now plus those 30 s.
    const qint64 in = *deadlineMs - m_clock.monotonicMs();
    line(QStringLiteral("next deadline in %1 s (monotonic %2 s, %3)")
             .arg(in / 1000.0, 0, 'f', 1)
             .arg(*deadlineMs / 1000.0, 0, 'f', 3)
             .arg(m_clock.nowUtc().addMSecs(in).toString(Qt::ISODateWithMs)));
}
