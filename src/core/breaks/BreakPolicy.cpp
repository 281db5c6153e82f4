/*
 * Decides when breaks come, as a state machine that hands its caller one Action per call.
 * minuteTick() feeds the two minute counts, while update() looks in between and can be timed by
 * nextDeadlineMs(). Both work from the outside in: sleep, pause, working hours, absence, and then
 * the phase of a pending break. A due break passes through breakReached(), where it may be held,
 * then given notice, before fireBreak() starts it and sets the counts back. m_kind says which of
 * the two breaks the phase, m_deadline and m_dueSince belong to, so it is set before any of them
 * is used. Deadlines are on the monotonic clock; pauses and hours also follow the wall clock.
 */
#include "core/breaks/BreakPolicy.h"

#include <QLocale>

#include <algorithm>

namespace {

// A definite Yes is needed to hold a break or to mark the person away; any other value of Known
// lets the break come.
bool yes(BreakPolicy::Known known)
{
    return known == BreakPolicy::Known::Yes;
}

} // namespace

// m_suspendedSeen starts at the clock's present total, so that a sleep from before the start is
// not credited as a break at the first update().
BreakPolicy::BreakPolicy(const Clock &clock, int intervalMinutes, int breakSeconds,
                         const BreakOptions &options, const BreakPause &pause)
    : m_clock(clock), m_countdown(intervalMinutes), m_shortCountdown(options.shortBreakEvery),
      m_breakSeconds(std::max(breakSeconds, 0)),
      m_options(options), m_hours(WorkingHours::parse(options.workingHours)),
      m_suspendedSeen(clock.suspendedMs())
{
    setPause(pause);
    // Started outside the hours: there is no count to stop and nothing to report.
    m_outsideHours = outsideHoursNow();
}

// A timed pause gets a second end on the boot clock. If the wall clock is set back an hour during
// a 30-minute pause, the UTC end alone would stretch it to 90 minutes; the boot clock still ends
// it after 30. The counts are not touched here: callers that begin or end a pause call
// restartCount() themselves.
void BreakPolicy::setPause(const BreakPause &pause)
{
    m_pause = pause;
    // Cleared first, because a pause until resumed, or none, must not inherit the end of an
    // earlier timed one.
    m_pauseEndBoot.reset();
    if (pause.kind() == BreakPause::Kind::Until)
        m_pauseEndBoot = m_clock.bootTimeMs()
                         + std::max<qint64>(m_clock.nowUtc().msecsTo(pause.untilUtc()), 0);
}

// The minutes counted so far are kept, and so is the deadline of a notice or postpone already
// running. A negative break length becomes 0, and then an absence of any length reaches it.
void BreakPolicy::setIntervals(int intervalMinutes, int breakSeconds)
{
    m_countdown.setInterval(intervalMinutes);
    m_breakSeconds = std::max(breakSeconds, 0);
}

void BreakPolicy::setOptions(const BreakOptions &options)
{
    // Deadlines already set stay as they are; new notice and postpone lengths apply from the next
    // one. m_outsideHours is not touched either, so changed hours show up as HoursEnded or
    // HoursBegun from a later update().
    m_shortCountdown.setInterval(options.shortBreakEvery);
    m_options = options;
    // Short breaks turned off: one waiting is dropped.
    if (!shortBreaksOn() && m_kind == Kind::Short && m_phase != Phase::Counting)
        shortBreakDone();
    // Unreadable hours are always: the owner says so; breaks are never lost to a typo.
    m_hours = WorkingHours::parse(options.workingHours);
    // With these off track() returns early and would not clear an absence in progress; a leftover
    // m_awaySince would keep minuteTick() and update() stopped for good.
    if (m_options.naturalBreak == 0 || m_options.awayAfter <= 0)
        forgetAbsence();
}

// The three belong to one absence and are cleared together: a credit left behind would lengthen
// the next absence, and a flag left set would keep its natural break from being reported.
void BreakPolicy::forgetAbsence()
{
    m_awaySince.reset();
    m_awayCredit = 0;
    m_naturalReported = false;
}

QDateTime BreakPolicy::localNow() const
{
    return m_clock.nowUtc().toTimeZone(m_clock.timeZone());
}

// Asks the clock afresh, whereas m_outsideHours keeps what was last acted on. update() turns a
// difference between the two into HoursEnded or HoursBegun.
bool BreakPolicy::outsideHoursNow() const
{
    return !m_hours.always() && !m_hours.contains(localNow());
}

// The picture break's length, even while a short break is pending. Widened before multiplying,
// since an int of milliseconds overflows at about 2.1 million seconds.
qint64 BreakPolicy::breakMs() const
{
    return qint64(m_breakSeconds) * 1000;
}

int BreakPolicy::seconds(Kind kind) const
{
    // The file may hold any number; a short break of no length would be no break.
    return kind == Kind::Short ? std::max(m_options.shortBreakSeconds, 1) : m_breakSeconds;
}

// Depends on m_kind, which must therefore name the new break before breakReached() or
// startNotice() runs. A negative setting gives 0, which means no notice.
qint64 BreakPolicy::noticeMs() const
{
    const int seconds =
        m_kind == Kind::Short ? m_options.shortBreakNotice : m_options.preBreakNotice;
    return qint64(std::max(seconds, 0)) * 1000;
}

// A short break is left out when the picture break is at most half a short interval away. With
// short breaks every 20 minutes, 10 minutes left gives 20 <= 20 and it is dropped; 11 gives 22 and
// it comes.
bool BreakPolicy::shortTooClose() const
{
    return 2 * m_countdown.minutesLeft() <= m_options.shortBreakEvery;
}

// Ends a short break without touching m_countdown, so the minutes toward the picture break go on.
// restartCount() is the counterpart that sets both counts back.
void BreakPolicy::shortBreakDone()
{
    m_shortCountdown.restart();
    m_phase = Phase::Counting;
    m_hold = Hold::None;
    m_capReached = false;
    m_postponesInRow = 0;
    m_noticeWaiting = false;
    m_kind = Kind::Break;
}

// Drops whatever was pending, of either kind, and begins both counts at 0. Pause, absence and
// working hours are separate state and stay as they are.
void BreakPolicy::restartCount()
{
    m_countdown.restart();
    m_shortCountdown.restart();
    m_kind = Kind::Break;
    m_phase = Phase::Counting;
    m_hold = Hold::None;
    m_capReached = false;
    m_postponesInRow = 0;
    m_noticeWaiting = false;
}

bool BreakPolicy::pausedNow() const
{
    if (!m_pause.activeAt(m_clock.nowUtc()))
        return false;
    // A pause until resumed has no boot-clock end, so the test above settles it; a timed one must
    // still be running on both clocks.
    return !m_pauseEndBoot || m_clock.bootTimeMs() < *m_pauseEndBoot;
}

// Gives the notice its full length from `now`, however much of an earlier one had run. m_deadline
// is shared with Phase::Postponed, so it has to be set together with the phase.
void BreakPolicy::startNotice(qint64 now)
{
    m_phase = Phase::Notice;
    m_noticeWaiting = false;
    m_deadline = now + noticeMs();
}

// While the notice waits its deadline is ignored: advance() does nothing and no timer is asked
// for. noticeShown() then starts it at full length.
void BreakPolicy::noticeWaits()
{
    if (m_phase == Phase::Notice)
        m_noticeWaiting = true;
}

// Without the m_noticeWaiting test a second call would start a running notice over and put the
// break off.
void BreakPolicy::noticeShown()
{
    if (m_phase == Phase::Notice && m_noticeWaiting)
        startNotice(m_clock.monotonicMs());
}

// The order decides which reason is reported when several apply: a locked screen hides a
// full-screen window, and so on down.
BreakPolicy::Hold BreakPolicy::currentHold(const Facts &facts) const
{
    if (m_options.holdLocked != 0 && yes(facts.locked))
        return Hold::Locked;
    if (m_options.holdFullscreen != 0 && yes(facts.fullscreen))
        return Hold::Fullscreen;
    if (m_options.holdDnd != 0 && yes(facts.doNotDisturb))
        return Hold::DoNotDisturb;
    if (m_options.holdMeeting != 0 && (yes(facts.cameraInUse) || yes(facts.microphoneInUse)))
        return Hold::Meeting;
    return Hold::None;
}

// Counted from when the break fell due, not from when the present reason began, so reasons that
// follow one another share one limit. With a limit of 60, a screen locked for 40 minutes and then
// a meeting lets the break through 20 minutes into the meeting.
bool BreakPolicy::capReached(qint64 now) const
{
    // HoldLimit 0: no cap, a hold lasts as long as its reason.
    return m_options.holdLimit > 0 && now - m_dueSince >= qint64(m_options.holdLimit) * 60000;
}

// m_awayCredit is the sleep that slept() found inside this absence. Away for 120 s with 100 s of
// credit makes 220 s.
qint64 BreakPolicy::absence(qint64 now) const
{
    return m_awaySince ? now - *m_awaySince + m_awayCredit : 0;
}

// Away (idle past AwayAfter, or locked) stops the count; away for a break's length is a break.
BreakPolicy::Action BreakPolicy::track(const Facts &facts, qint64 now)
{
    if (m_options.naturalBreak == 0 || m_options.awayAfter <= 0)
        return Action::None;
    const bool idle = yes(facts.idle);
    const bool away = idle || yes(facts.locked);
    if (away) {
        // The start is set at the first look alone, so going from idle to locked remains one
        // absence.
        if (!m_awaySince) {
            // Idle is back-dated to the last input: the minute of AwayAfter was already away.
            qint64 since = now;
            // The minimum keeps a last input stamped later than `now` from giving a negative
            // absence.
            if (idle && facts.idleSince)
                since = std::min(since, *facts.idleSince);
            m_awaySince = since;
        }
        if (absence(now) >= breakMs()) {
            if (!m_naturalReported) {
                // Reported once per absence; later looks return Stopped. The counts are restarted
                // when the person is back, further down.
                m_naturalReported = true;
                return Action::NaturalBreakTaken;
            }
        }
        return Action::Stopped;
    }
    if (!m_awaySince)
        return Action::None;
    // Read before forgetAbsence() clears what it is worked out from.
    const qint64 gone = absence(now);
    m_lastAbsenceMs = gone;
    forgetAbsence();
    if (gone >= breakMs()) {
        restartCount();
        return Action::None;
    }
    // Too short for a picture break, but perhaps not for a short one: with lengths of 300 s and 20
    // s, 45 s away restarts the short count and leaves the long one where it was.
    if (shortBreaksOn() && gone >= qint64(seconds(Kind::Short)) * 1000) {
        // Away as long as a short break: that was one.
        if (m_kind == Kind::Short && m_phase != Phase::Counting) {
            shortBreakDone();
            return Action::None;
        }
        m_shortCountdown.restart();
    }
    if (m_phase == Phase::Notice) {
        // The notice ran out while nobody read it: give it its time again.
        startNotice(now);
        return Action::NoticeDue;
    }
    return Action::None;
}

BreakPolicy::Action BreakPolicy::fireBreak()
{
    // Kind and postpones are copied first because the reset below clears both; postponeStarted()
    // needs them to put the started break off. The count begins again as the break starts, not as
    // it ends.
    const Kind kind = m_kind;
    m_startedKind = kind;
    m_startedPostpones = m_postponesInRow;
    m_startedPostponable = true;
    if (kind == Kind::Short)
        shortBreakDone();
    else
        restartCount();
    // Until the next break falls due, kind() says which one is starting.
    m_kind = kind;
    return Action::BreakDue;
}

// Expects m_kind and m_dueSince to be set for this break. A hold comes before the notice, so
// nobody is given notice of a break that then does not come.
BreakPolicy::Action BreakPolicy::breakReached(const Facts &facts, qint64 now, bool checkHold)
{
    if (checkHold) {
        const Hold hold = currentHold(facts);
        if (hold != Hold::None && !capReached(now)) {
            m_phase = Phase::Held;
            m_hold = hold;
            return Action::BreakHeld;
        }
        // The break now comes although a reason to hold it still stands. advance() reads this so
        // as not to send its notice back to Held.
        m_capReached = hold != Hold::None;
    }
    m_hold = Hold::None;
    if (noticeMs() > 0) {
        startNotice(now);
        return Action::NoticeDue;
    }
    return fireBreak();
}

BreakPolicy::Action BreakPolicy::advance(const Facts &facts, qint64 now)
{
    switch (m_phase) {
    case Phase::Counting:
    case Phase::Paused:
    case Phase::OutsideHours:
        return Action::None;
    case Phase::Held: {
        const Hold hold = currentHold(facts);
        if (hold != Hold::None && !capReached(now)) {
            // A hold is reported again when its reason changes, not at each look.
            const bool changed = hold != m_hold;
            m_hold = hold;
            return changed ? Action::BreakHeld : Action::None;
        }
        return breakReached(facts, now, true);
    }
    case Phase::Notice:
        if (m_noticeWaiting)
            return Action::None;
        // A reason that turns up during the notice sends the break back to Held, and a full notice
        // follows later. m_dueSince stays, so the limit still runs from the first due time.
        if (!m_capReached && currentHold(facts) != Hold::None && !capReached(now))
            return breakReached(facts, now, true);
        if (now >= m_deadline)
            return fireBreak();
        return Action::None;
    case Phase::Postponed:
        if (now < m_deadline)
            return Action::None;
        // The limit on holding starts afresh when a postponed break returns. Otherwise the minutes
        // it was put off would count as time held.
        m_dueSince = now;
        return breakReached(facts, now, true);
    }
    return Action::None;
}

BreakPolicy::Action BreakPolicy::minuteTick(const Facts &facts)
{
    // Any action from update() takes the place of this minute's count, so the caller gets one
    // Action per tick.
    const Action any = update(facts);
    if (any != Action::None || pausedNow() || m_outsideHours || m_awaySince)
        return any;
    // While a picture break is held, in notice or postponed no minutes are counted; a pending
    // short break lets the long count go on.
    if (m_phase != Phase::Counting)
        return m_kind == Kind::Short ? shortPendingTick(facts) : any;
    // The long count goes first: when both fall due in the same minute the picture break wins and
    // the short count is set back.
    if (!m_countdown.tick())
        return shortCountTick(facts);
    m_shortCountdown.restart();
    m_kind = Kind::Break;
    m_dueSince = m_clock.monotonicMs();
    return breakReached(facts, m_dueSince, true);
}

BreakPolicy::Action BreakPolicy::shortCountTick(const Facts &facts)
{
    if (!shortBreaksOn() || !m_shortCountdown.tick())
        return Action::Counted;
    // The tick has already set the short count to 0, so leaving this one out costs a whole short
    // interval.
    if (shortTooClose())
        return Action::ShortLeftOut;
    m_kind = Kind::Short;
    m_dueSince = m_clock.monotonicMs();
    return breakReached(facts, m_dueSince, true);
}

BreakPolicy::Action BreakPolicy::shortPendingTick(const Facts &facts)
{
    // Minutes at the computer count toward the picture break while a short one waits.
    if (!m_countdown.tick())
        return Action::Counted;
    // The picture break takes the short one's place, from the beginning.
    m_shortCountdown.restart();
    m_kind = Kind::Break;
    // Postpones spent on the short break must not use up those of the picture break.
    m_postponesInRow = 0;
    m_capReached = false;
    m_noticeWaiting = false;
    m_dueSince = m_clock.monotonicMs();
    return breakReached(facts, m_dueSince, true);
}

BreakPolicy::Action BreakPolicy::update(const Facts &facts)
{
    // A sleep nobody announced (no logind) shows in the clocks; a second or less is noise.
    constexpr qint64 NoticedSleepMs = 1000;
    // takeSuspended() has moved its mark by now, so when slept() calls update() again that call
    // does not find the same gap.
    if (const qint64 gap = takeSuspended(); gap > NoticedSleepMs) {
        m_sleepCountedEarly = true;
        return slept(gap, facts);
    }
    // A timed pause that has run out on either clock is cleared here. The return leaves hours and
    // absence to the next call, so that PauseEnded is not lost.
    if (m_pause.kind() == BreakPause::Kind::Until && !pausedNow()) {
        setPause(BreakPause());
        restartCount();
        return Action::PauseEnded;
    }
    if (pausedNow())
        return Action::None;
    // Outside the working hours nothing counts, and what was due or put off is not carried
    // into the next day: the hours begin with a whole interval.
    if (outsideHoursNow()) {
        if (m_outsideHours)
            return Action::None;
        m_outsideHours = true;
        forgetAbsence();
        restartCount();
        return Action::HoursEnded;
    }
    if (m_outsideHours) {
        m_outsideHours = false;
        restartCount();
        return Action::HoursBegun;
    }
    const qint64 now = m_clock.monotonicMs();
    const Action away = track(facts, now);
    // While the person is away the phase stands still: no notice runs out and no break starts in
    // front of an empty chair.
    if (away != Action::None || m_awaySince)
        return away;
    return advance(facts, now);
}

// The monotonic time at which update() next has something to do, or nothing when just the minute
// ticks and changed facts can move things on.
std::optional<qint64> BreakPolicy::nextDeadlineMs() const
{
    const std::optional<qint64> phase = phaseDeadlineMs();
    if (m_hours.always() || m_pause.kind() != BreakPause::Kind::None)
        return phase;
    // The edges are wall-clock moments; the timer runs on the monotonic clock. A wall clock
    // set meanwhile is caught by the next look, which arms the timer afresh.
    const qint64 now = m_clock.monotonicMs();
    const QDateTime local = localNow();
    const bool outside = !m_hours.contains(local);
    // The hours changed but update() has not acted on it yet, as after a pause or new options: ask
    // for a look at once.
    if (outside != m_outsideHours)
        return now;
    const std::optional<QDateTime> edge = outside ? m_hours.nextStart(local) : m_hours.nextEnd(local);
    if (!edge)
        return phase;
    const qint64 atEdge = now + std::max<qint64>(local.msecsTo(*edge), 0);
    return phase ? std::min(*phase, atEdge) : atEdge;
}

std::optional<qint64> BreakPolicy::noticeEndMs() const
{
    if (m_phase != Phase::Notice || m_noticeWaiting || m_outsideHours || pausedNow())
        return std::nullopt;
    return m_deadline;
}

// Takes pause, absence and phase in the order update() does, so that the timer aims at the step
// that will act.
std::optional<qint64> BreakPolicy::phaseDeadlineMs() const
{
    if (m_pause.kind() == BreakPause::Kind::UntilResumed)
        return std::nullopt;
    if (m_pause.kind() == BreakPause::Kind::Until) {
        // The pause ends at whichever of its two ends comes first.
        qint64 left = std::max<qint64>(m_clock.nowUtc().msecsTo(m_pause.untilUtc()), 0);
        if (m_pauseEndBoot)
            left = std::min(left, std::max<qint64>(*m_pauseEndBoot - m_clock.bootTimeMs(), 0));
        // The pause lives on the wall and boot clocks, so what is left of it is carried over to
        // the monotonic clock.
        return m_clock.monotonicMs() + left;
    }
    // The moment absence() reaches the break's length. Away since 100 s with 60 s of credit and a
    // break of 300 s gives 340 s: 340 - 100 + 60 = 300.
    if (m_awaySince && !m_naturalReported)
        return *m_awaySince - m_awayCredit + breakMs();
    switch (m_phase) {
    case Phase::Notice:
        if (m_noticeWaiting)
            return std::nullopt;
        return m_deadline;
    case Phase::Postponed:
        return m_deadline;
    case Phase::Held:
        // Without a limit there is no time to wait for; a change in the facts ends the hold.
        if (m_options.holdLimit > 0)
            return m_dueSince + qint64(m_options.holdLimit) * 60000;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void BreakPolicy::aboutToSleep()
{
    m_sleepStartUtc = m_clock.nowUtc();
    m_sleepCountedEarly = false;
    // The result is dropped on purpose: this moves the mark, so that resumed() measures the coming
    // sleep alone.
    takeSuspended();
}

// Hands out each stretch of suspension once. A further call just to look at the value would take
// the sleep away from update() or resumed().
qint64 BreakPolicy::takeSuspended()
{
    const qint64 suspended = m_clock.suspendedMs();
    const qint64 gap = suspended - m_suspendedSeen;
    m_suspendedSeen = suspended;
    return std::max<qint64>(gap, 0);
}

// The length of the sleep comes from the first source that has one: the caller's value, the
// suspension counter, then the wall clock since aboutToSleep(). A negative `sleptMs` means the
// caller does not know it.
BreakPolicy::Action BreakPolicy::resumed(qint64 sleptMs, const Facts &facts)
{
    const qint64 gap = takeSuspended();
    const bool countedEarly = m_sleepCountedEarly && gap == 0;
    m_sleepCountedEarly = false;
    std::optional<QDateTime> sleepStart;
    // The swap also empties the member, so a later wake-up without aboutToSleep() cannot measure
    // from an old start.
    std::swap(sleepStart, m_sleepStartUtc);
    // A timer that ran out on waking may have counted this sleep already.
    if (countedEarly)
        return update(facts);
    qint64 asleep = sleptMs;
    if (asleep < 0)
        asleep = gap > 0 ? gap : -1;
    if (asleep < 0 && sleepStart)
        asleep = std::max<qint64>(sleepStart->msecsTo(m_clock.nowUtc()), 0);
    if (asleep < 0)
        return update(facts);
    return slept(asleep, facts);
}

BreakPolicy::Action BreakPolicy::slept(qint64 sleptMs, const Facts &facts)
{
    if (m_options.naturalBreak == 0 || pausedNow() || m_outsideHours || outsideHoursNow())
        return update(facts);
    // Asleep counts like away, together with any absence that ran into it.
    const qint64 now = m_clock.monotonicMs();
    // 120 s away and then 200 s asleep make 320 s, which is a break when its length is 300 s,
    // though neither part is one alone.
    if (absence(now) + sleptMs >= breakMs()) {
        forgetAbsence();
        restartCount();
        return Action::NaturalBreakTaken;
    }
    if (m_awaySince) {
        // Kept for later: the absence may still grow to a break's length before the person
        // returns.
        m_awayCredit += sleptMs;
    } else if (shortBreaksOn() && sleptMs >= qint64(seconds(Kind::Short)) * 1000) {
        if (m_kind == Kind::Short && m_phase != Phase::Counting)
            shortBreakDone();
        else
            m_shortCountdown.restart();
    }
    return update(facts);
}

// Goes past any hold and what is left of a notice.
BreakPolicy::Action BreakPolicy::startNow()
{
    return fireBreak();
}

// With maxPostpones 2 a postpone is allowed at 0 and 1 in a row and refused at 2. A maximum of 0
// allows none.
bool BreakPolicy::canPostpone() const
{
    return (m_phase == Phase::Notice || m_phase == Phase::Held) && m_options.postponeMinutes > 0
           && m_postponesInRow < m_options.maxPostpones;
}

// m_kind is left alone, so the same kind of break returns at the deadline, through the holds and
// the notice again.
bool BreakPolicy::postpone()
{
    if (!canPostpone())
        return false;
    ++m_postponesInRow;
    m_phase = Phase::Postponed;
    m_hold = Hold::None;
    m_capReached = false;
    m_deadline = m_clock.monotonicMs() + qint64(m_options.postponeMinutes) * 60000;
    return true;
}

void BreakPolicy::skip()
{
    // The phase is asked as well, because m_kind still says Short after a short break has started
    // and counting has resumed.
    if (m_kind == Kind::Short && m_phase != Phase::Counting)
        shortBreakDone();
    else
        restartCount();
}

void BreakPolicy::breakTakenNow()
{
    m_kind = Kind::Break;
    m_startedKind = Kind::Break;
    // This break did not fall due through fireBreak(), so there are no saved postpones for
    // postponeStarted() to go on from.
    m_startedPostponable = false;
    restartCount();
}

// The picture break's count goes on; a short break taken by hand does not stand in for it.
void BreakPolicy::shortBreakTakenNow()
{
    if (m_kind == Kind::Short && m_phase != Phase::Counting)
        shortBreakDone();
    else
        m_shortCountdown.restart();
    m_startedKind = Kind::Short;
    m_startedPostponable = false;
}

std::optional<QDateTime> BreakPolicy::nextShortBreakUtc() const
{
    if (!shortBreaksOn() || pausedNow() || m_outsideHours || m_awaySince)
        return std::nullopt;
    const QDateTime nowUtc = m_clock.nowUtc();
    // Has a meaning in Notice and Postponed alone, the phases that set m_deadline; the test below
    // asks for them before using it.
    const qint64 left = m_deadline - m_clock.monotonicMs();
    if (m_kind == Kind::Short
        && ((m_phase == Phase::Notice && !m_noticeWaiting) || m_phase == Phase::Postponed))
        return nowUtc.addMSecs(std::max<qint64>(left, 0));
    if (m_phase != Phase::Counting)
        return std::nullopt;
    if (const std::optional<int> minutes = shortMinutesAhead())
        return nowUtc.addSecs(qint64(*minutes) * 60);
    return std::nullopt;
}

// Foretells what shortTooClose() will decide when the short break falls due. Every 20 minutes,
// with 5 left to the short and 15 to the picture break, 2 * 10 is not above 20 and there is none;
// with 16 left, 22 is, and the answer is 5.
std::optional<int> BreakPolicy::shortMinutesAhead() const
{
    if (!shortBreaksOn())
        return std::nullopt;
    const int shortLeft = m_shortCountdown.minutesLeft();
    const int longLeft = m_countdown.minutesLeft();
    if (shortLeft < longLeft && 2 * (longLeft - shortLeft) > m_options.shortBreakEvery)
        return shortLeft;
    return std::nullopt;
}

// fireBreak() leaves the phase at Counting. Any other phase means a further break is already
// pending, which a postpone would overwrite.
bool BreakPolicy::canPostponeStarted() const
{
    return m_startedPostponable && m_phase == Phase::Counting && !pausedNow() && !m_outsideHours
           && m_options.postponeMinutes > 0 && m_startedPostpones < m_options.maxPostpones;
}

bool BreakPolicy::postponeStarted()
{
    if (!canPostponeStarted())
        return false;
    m_kind = m_startedKind;
    // Goes on from the number saved at the start, since fireBreak() set the running one to 0;
    // otherwise each start would hand out a fresh set of postpones.
    m_postponesInRow = m_startedPostpones + 1;
    m_startedPostponable = false;
    m_phase = Phase::Postponed;
    m_hold = Hold::None;
    m_capReached = false;
    m_deadline = m_clock.monotonicMs() + qint64(m_options.postponeMinutes) * 60000;
    return true;
}

std::optional<QDateTime> BreakPolicy::nextBreakUtc() const
{
    const QDateTime nowUtc = m_clock.nowUtc();
    if (pausedNow() || m_outsideHours || m_awaySince)
        return std::nullopt;
    switch (m_phase) {
    case Phase::Postponed:
        // What is stored is the picture break's time; a short break is not carried over.
        if (m_kind == Kind::Short)
            return std::nullopt;
        return nowUtc.addMSecs(std::max<qint64>(m_deadline - m_clock.monotonicMs(), 0));
    case Phase::Counting:
        return nowUtc.addSecs(qint64(m_countdown.minutesLeft()) * 60);
    default:
        break;
    }
    return std::nullopt;
}

// Refuses a time already past, and does nothing during a pause or outside the hours, where the
// count is to begin anew.
bool BreakPolicy::restoreDeferred(const QDateTime &dueUtc, int postponesInRow)
{
    const QDateTime nowUtc = m_clock.nowUtc();
    if (!dueUtc.isValid() || dueUtc <= nowUtc || pausedNow() || m_outsideHours)
        return false;
    // A hand-edited time a year off must not put breaks away for a year.
    const qint64 longest =
        qint64(std::max({m_options.postponeMinutes, m_countdown.maximum(), 1})) * 60000;
    // With a postpone of 5 minutes and an interval of 50, a stored time three hours off is cut to
    // 50 minutes.
    const qint64 wait = std::min(nowUtc.msecsTo(dueUtc), longest);
    // A skipped break comes back the same way as a postponed one: at its time, through the
    // holds and the notice.
    m_phase = Phase::Postponed;
    m_kind = Kind::Break;
    m_hold = Hold::None;
    m_capReached = false;
    m_postponesInRow = std::max(postponesInRow, 0);
    m_deadline = m_clock.monotonicMs() + wait;
    return true;
}

// Zero or fewer minutes make a pause that is already over; the next update() clears it and reports
// PauseEnded.
void BreakPolicy::pauseFor(int minutes)
{
    setPause(BreakPause::until(m_clock.nowUtc().addSecs(qint64(std::max(minutes, 0)) * 60)));
    restartCount();
}

void BreakPolicy::pauseUntilTomorrow()
{
    setPause(BreakPause::until(
        BreakPause::tomorrowStart(m_clock.nowUtc(), m_options.dayStart, m_clock.timeZone())));
    restartCount();
}

void BreakPolicy::pauseUntilResumed()
{
    setPause(BreakPause::untilResumed());
    restartCount();
}

void BreakPolicy::resume()
{
    // After a pause a whole interval: the pause was no break.
    setPause(BreakPause());
    restartCount();
}

// Paused and OutsideHours are worked out here and lie over m_phase, which keeps its own value; a
// pause comes before the hours.
BreakPolicy::Phase BreakPolicy::phase() const
{
    if (pausedNow())
        return Phase::Paused;
    return m_outsideHours ? Phase::OutsideHours : m_phase;
}

QString BreakPolicy::statusText() const
{
    const QDateTime nowUtc = m_clock.nowUtc();
    if (m_pause.kind() == BreakPause::Kind::UntilResumed)
        return QStringLiteral("Breaks paused until resumed");
    if (pausedNow()) {
        const QTimeZone zone = m_clock.timeZone();
        const QDateTime until = m_pause.untilUtc().toTimeZone(zone);
        const QDate today = nowUtc.toTimeZone(zone).date();
        // The weekday alone says when only within the week to come.
        const QString format = until.date() == today ? QStringLiteral("HH:mm")
                               : until.date() <= today.addDays(6)
                                   ? QStringLiteral("ddd HH:mm")
                                   : QStringLiteral("ddd d MMM yyyy HH:mm");
        // The C locale keeps the day names English, like the text around them.
        return QStringLiteral("Breaks paused until %1").arg(QLocale::c().toString(until, format));
    }
    if (m_outsideHours) {
        // Always the weekday: "until 08:00" read at 23:00 leaves the person to guess the day.
        if (const std::optional<QDateTime> start = m_hours.nextStart(localNow()))
            return QStringLiteral("Outside working hours until %1")
                .arg(QLocale::c().toString(*start, QStringLiteral("ddd HH:mm")));
        return QStringLiteral("Outside working hours");
    }
    if (m_awaySince) {
        return m_naturalReported ? QStringLiteral("Break taken: away")
                                 : QStringLiteral("Countdown stopped: away");
    }
    const qint64 now = m_clock.monotonicMs();
    const QString what =
        m_kind == Kind::Short ? QStringLiteral("Short break") : QStringLiteral("Break");
    switch (m_phase) {
    case Phase::Held:
        switch (m_hold) {
        case Hold::Locked:
            return what + QStringLiteral(" held: screen locked");
        case Hold::Fullscreen:
            return what + QStringLiteral(" held: full-screen window");
        case Hold::DoNotDisturb:
            return what + QStringLiteral(" held: Do Not Disturb");
        case Hold::Meeting:
            return what + QStringLiteral(" held: meeting");
        case Hold::None:
            break;
        }
        break;
    case Phase::Notice:
        if (m_noticeWaiting)
            return what + QStringLiteral(" after the one on the screen");
        // Rounded up, so that 1500 ms left reads 2 s and 0 appears once the time is really up.
        return what + QStringLiteral(" in %1 s").arg(std::max<qint64>((m_deadline - now + 999) / 1000, 0));
    case Phase::Postponed:
        // Rounded up to whole minutes and at least 1: 61 s left reads 2 min, the last second still
        // 1 min.
        return what + QStringLiteral(" postponed: in %1 min")
                          .arg(std::max<qint64>((m_deadline - now + 59999) / 60000, 1));
    default:
        break;
    }
    // The next of the two; a short break that will be left out is not the next.
    if (const std::optional<int> minutes = shortMinutesAhead())
        return QStringLiteral("Next short break in %1 min").arg(*minutes);
    return QStringLiteral("Next break in %1 min").arg(m_countdown.minutesLeft());
}
