/*
 * Reports what the break scheduler is doing and passes commands on to it. state() folds the
 * policy's phase, the clock and the options into one snapshot, which json() turns into an object.
 * When the scheduler's status changes, schedulerMoved() takes a new snapshot and emits
 * stateChanged only if it differs from the last one announced. A command returns an empty string
 * once it is handed to the scheduler, or else a sentence saying why it was refused.
 */
#include "tray/BreakControl.h"

#include "core/history/HistoryEvent.h"
#include "tray/BreakScheduler.h"

#include <QJsonValue>

#include <cstdlib>

namespace {

// Two absent times are equal, an absent and a present one never are. Present ones may lie up to
// 2000 ms apart either way, since times reckoned from the clock at each call jitter: 1.5 s apart
// is the same, 2.5 s is a change.
bool sameTime(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::llabs(a->msecsTo(*b)) <= 2000;
}

} // namespace

bool BreakControl::State::sameAs(const State &other) const
{
    return state == other.state && kind == other.kind && heldBy == other.heldBy
           && postponesLeft == other.postponesLeft && sameTime(nextBreakUtc, other.nextBreakUtc)
           && sameTime(nextShortBreakUtc, other.nextShortBreakUtc)
           && sameTime(pausedUntilUtc, other.pausedUntilUtc)
           && sameTime(lastBreakUtc, other.lastBreakUtc);
}

// state() already reads m_scheduler and m_clock here, so both must be initialised before m_last.
// The starting state is thus the baseline and is not announced itself.
BreakControl::BreakControl(BreakScheduler &scheduler, const Clock &clock, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock), m_last(state())
{
    connect(&m_scheduler, &BreakScheduler::statusChanged, this, &BreakControl::schedulerMoved);
}

BreakControl::State BreakControl::state() const
{
    using Phase = BreakPolicy::Phase;
    const BreakPolicy &policy = m_scheduler.policy();
    const Phase phase = policy.phase();
    const QDateTime nowUtc = m_clock.nowUtc();
    State s;
    s.lastBreakUtc = m_scheduler.lastBreakUtc();
    // The order of these checks decides which state wins: paused, then outside hours, then away.
    // Each returns early, so the times of coming breaks stay unset. A pause without an end leaves
    // pausedUntilUtc empty too.
    if (phase == Phase::Paused) {
        s.state = QStringLiteral("paused");
        if (policy.pause().kind() == BreakPause::Kind::Until)
            s.pausedUntilUtc = policy.pause().untilUtc();
        return s;
    }
    if (phase == Phase::OutsideHours) {
        s.state = QStringLiteral("outside-hours");
        return s;
    }
    if (policy.away()) {
        s.state = QStringLiteral("away");
        return s;
    }
    // A count in whole minutes says "now plus N minutes", which wanders with the seconds; the
    // break comes on the minute timer's tick, so the time is reckoned from the next tick.
    const std::optional<qint64> toTick = m_scheduler.msToNextTick();
    // Example: at 10:00:20 a count of 5 minutes reads 10:05:20. The next tick is 40 s off, so
    // 40000 - 60000 takes 20 s away and gives 10:05:00, the fifth tick from now.
    const auto onTick = [&](std::optional<QDateTime> at) {
        if (at && toTick)
            at = at->addMSecs(*toTick - 60000);
        return at;
    };
    s.nextShortBreakUtc = onTick(policy.nextShortBreakUtc());
    const bool pending = phase == Phase::Notice || phase == Phase::Held || phase == Phase::Postponed;
    if (pending) {
        s.kind = HistoryCodes::kind(policy.kind());
        const BreakOptions &options = m_scheduler.options();
        // Clamped, because the limit may be below the postpones already made: 3 in a row with a
        // limit of 2 gives 0, not -1.
        if (options.postponeMinutes > 0)
            s.postponesLeft = std::max(options.maxPostpones - policy.postponesInRow(), 0);
    }
    // While a break of another kind is pending, nextBreakUtc stays empty.
    if (policy.kind() == BreakPolicy::Kind::Break || !pending) {
        // The notice's end is on the monotonic clock, so only the remainder is carried over to
        // UTC: an end at 90000 ms, read at 60000 ms, is now plus 30 s. An end already passed gives
        // now.
        if (const std::optional<qint64> end = policy.noticeEndMs();
            end && policy.kind() == BreakPolicy::Kind::Break)
            s.nextBreakUtc = nowUtc.addMSecs(std::max<qint64>(*end - m_clock.monotonicMs(), 0));
        else if (phase == Phase::Counting)
            s.nextBreakUtc = onTick(policy.nextBreakUtc());
        else
            s.nextBreakUtc = policy.nextBreakUtc();
    }
    switch (phase) {
    case Phase::Notice:
        s.state = QStringLiteral("notice");
        break;
    case Phase::Held:
        s.state = QStringLiteral("held");
        s.heldBy = HistoryCodes::hold(policy.holdReason());
        break;
    case Phase::Postponed:
        s.state = QStringLiteral("postponed");
        break;
    default:
        // A break on the screen is no phase of its own; the scheduler has to be asked for it.
        s.state = m_scheduler.breakOnScreen() ? QStringLiteral("break") : QStringLiteral("counting");
        break;
    }
    return s;
}

QJsonObject BreakControl::json(const State &s) const
{
    const QDateTime nowUtc = m_clock.nowUtc();
    QJsonObject o;
    // Writes two keys for each time, the UTC time and, under "_in", the whole seconds from now
    // until it; a time gone by is negative, so a last break 90 s ago gives -90. Both keys are
    // present as null when there is no time.
    const auto time = [&](const char *name, const std::optional<QDateTime> &at) {
        const QString key = QString::fromLatin1(name);
        if (!at) {
            o.insert(key, QJsonValue::Null);
            o.insert(key + QStringLiteral("_in"), QJsonValue::Null);
            return;
        }
        o.insert(key, at->toUTC().toString(Qt::ISODate));
        o.insert(key + QStringLiteral("_in"), nowUtc.secsTo(*at));
    };
    o.insert(QStringLiteral("state"), s.state);
    o.insert(QStringLiteral("kind"), s.kind.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.kind));
    time("next_break", s.nextBreakUtc);
    time("next_short_break", s.nextShortBreakUtc);
    o.insert(QStringLiteral("held_by"),
             s.heldBy.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.heldBy));
    time("paused_until", s.pausedUntilUtc);
    o.insert(QStringLiteral("postpones_left"), s.postponesLeft);
    time("last_break", s.lastBreakUtc);
    // Read from the scheduler at this moment, not from the snapshot passed in.
    o.insert(QStringLiteral("status"), m_scheduler.status().text);
    return o;
}

void BreakControl::schedulerMoved()
{
    const State now = state();
    if (now.sameAs(m_last))
        return;
    // Replaced only when a change is announced: slow drift is measured against the last announced
    // state, so small steps add up until they exceed the tolerance.
    m_last = now;
    Q_EMIT stateChanged(now);
}

QString BreakControl::breakNow()
{
    m_scheduler.takeBreakNowAsked(HistoryEvent::Start::CommandLine);
    return {};
}

QString BreakControl::shortBreakNow()
{
    m_scheduler.takeShortBreakNow(HistoryEvent::Start::CommandLine);
    return {};
}

QString BreakControl::pause(int minutes)
{
    if (minutes < 0)
        return QStringLiteral("A pause cannot be shorter than nothing");
    // Zero minutes means a pause with no end, which lasts until resume().
    if (minutes == 0)
        m_scheduler.pauseUntilResumed();
    else
        m_scheduler.pauseFor(minutes);
    return {};
}

QString BreakControl::pauseUntilTomorrow()
{
    m_scheduler.pauseUntilTomorrow();
    return {};
}

QString BreakControl::resume()
{
    if (m_scheduler.policy().phase() != BreakPolicy::Phase::Paused)
        return QStringLiteral("Breaks are not paused");
    m_scheduler.resume();
    return {};
}

QString BreakControl::skip()
{
    const BreakPolicy::Phase phase = m_scheduler.policy().phase();
    // Strictness is checked before the phase, so its answer is given even while paused or outside
    // hours.
    if (m_scheduler.options().strictBreaks != 0)
        return QStringLiteral("Breaks are strict: no break can be skipped");
    if (phase == BreakPolicy::Phase::Paused)
        return QStringLiteral("Breaks are paused: there is no break to skip");
    if (phase == BreakPolicy::Phase::OutsideHours)
        return QStringLiteral("Outside working hours: there is no break to skip");
    m_scheduler.skipBreak();
    return {};
}

QString BreakControl::postpone()
{
    const BreakPolicy &policy = m_scheduler.policy();
    // A postpone the policy grants outright comes first; the case of a break already on the screen
    // is tried only after it.
    if (policy.canPostpone()) {
        m_scheduler.postponeBreak();
        return {};
    }
    if (m_scheduler.breakOnScreen() && m_scheduler.options().strictBreaks == 0
        && policy.canPostponeStarted()) {
        // A started break needs both calls: one records the postpone, the other takes the break
        // off the screen.
        m_scheduler.postponeStartedBreak();
        m_scheduler.endBreakOnScreen();
        return {};
    }
    if (m_scheduler.breakOnScreen()) {
        // Taken on request, postponed already as often as it may be, or strict.
        return m_scheduler.options().strictBreaks != 0
                   ? QStringLiteral("Breaks are strict: the break on the screen cannot be postponed")
                   : QStringLiteral("The break on the screen cannot be postponed");
    }
    const BreakPolicy::Phase phase = policy.phase();
    // A break is pending here, yet canPostpone() has refused it.
    if (phase == BreakPolicy::Phase::Notice || phase == BreakPolicy::Phase::Held)
        return QStringLiteral("No postpone is left for this break");
    return QStringLiteral("There is no break to postpone");
}
