#pragma once

#include "core/breaks/BreakCountdown.h"
#include "core/breaks/BreakOptions.h"
#include "core/breaks/BreakPause.h"
#include "core/breaks/SessionFacts.h"
#include "core/breaks/WorkingHours.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Decides when a break comes, around the minute countdown: natural breaks (away for a break's
// length counts as one; a shorter absence stops the count), holds (a due break waits while the
// screen is locked, another program is full-screen, Do Not Disturb is on or a meeting runs, up
// to HoldLimit), the notice before a break with Start now / Postpone / Skip, pauses, and sleep.
// With every option off and no pause it answers minuteTick() exactly as BreakCountdown::tick().
//
// Short eye breaks (ShortBreakEvery) have a minute count of their own and go the same way as a
// picture break (holds, notice, postpone, skip), one break at a time: a picture break that
// falls due takes the place of a short one still waiting, a short one falling due within half
// its interval of a picture break is left out, and every picture break, natural or not, starts
// both counts afresh. Time away as long as a short break counts as one.
//
// It knows neither timers nor the desktop: the owner calls minuteTick() every minute, update()
// whenever a session fact changes and at nextDeadlineMs(), and acts on the answer.
class BreakPolicy
{
public:
    using Known = ::Known;
    using Facts = SessionFacts;

    // Monotonic milliseconds for everything but pauses, which are wall-clock times in UTC.
    using Clock = ::Clock;

    enum class Hold { None, Locked, Fullscreen, DoNotDisturb, Meeting };
    enum class Kind { Break, Short };
    enum class Phase {
        Counting,  // minutes count toward the next break
        Notice,    // the notice is up; the break follows at nextDeadlineMs()
        Held,      // the break is due but waits for holdReason()
        Postponed, // the break comes again at nextDeadlineMs()
        Paused,
        OutsideHours, // outside the working hours: nothing counts until they begin
    };
    enum class Action {
        None,              // nothing to do
        Counted,           // a minute counted
        Stopped,           // the person is away: the count stands still
        NaturalBreakTaken, // away for a break's length: the count restarts when they are back
        NoticeDue,         // show the notice (say "comes anyway" when holdCapReached())
        BreakDue,          // start the break; the count has started again
        BreakHeld,         // the break waits; holdReason() says why
        PauseEnded,        // a timed pause ran out: clear the stored PauseUntil
        HoursEnded,        // the working hours are over: the count stops, a due break is dropped
        HoursBegun,        // the working hours begin: the count starts afresh
        ShortLeftOut,      // a short break fell due too close to a picture break: none now
    };

    BreakPolicy(const Clock &clock, int intervalMinutes, int breakSeconds,
                const BreakOptions &options, const BreakPause &pause = BreakPause());

    void setIntervals(int intervalMinutes, int breakSeconds);
    void setOptions(const BreakOptions &options);

    Action minuteTick(const Facts &facts);
    Action update(const Facts &facts);
    // When update() must be called next without a fact change (notice over, postpone over,
    // hold cap, natural break reached, an edge of the working hours); none while only minutes
    // count.
    std::optional<qint64> nextDeadlineMs() const;
    // When the notice that is up runs out and its break starts; none without one.
    std::optional<qint64> noticeEndMs() const;

    // From the session (logind). Without it a sleep is still noticed by the next call of
    // minuteTick() or update(), from the clock's suspendedMs(); whichever comes first counts
    // the sleep, once.
    void aboutToSleep();
    // `sleptMs` as the platform reports it, -1 when unknown (then the clock says).
    Action resumed(qint64 sleptMs, const Facts &facts);

    // The notice could not be shown when it fell due (a break is still on the screen): it
    // waits, and its time starts only when noticeShown() says it is up. Without a notice
    // the break would run out behind the other break.
    void noticeWaits();
    void noticeShown();
    bool noticeWaiting() const { return m_phase == Phase::Notice && m_noticeWaiting; }

    // The notice's choices: the due break (of whichever kind) at once, later, or not.
    Action startNow();
    bool canPostpone() const;
    bool postpone();
    void skip();
    // The tray's "Take a break now": a picture break, started by the owner; both counts start
    // afresh and whatever was due is done with.
    void breakTakenNow();
    // A break that has started may still be put off from its own screen, while the postpones
    // in a row it came with leave one: it comes again PostponeMinutes later, of the same kind.
    bool canPostponeStarted() const;
    bool postponeStarted();
    // A short break asked for (it is started by the owner): its count starts afresh, and a
    // short break waiting is done with.
    void shortBreakTakenNow();
    // When the next short break comes if nothing intervenes (UTC): none while short breaks
    // are off, while the next one would be left out, and while a picture break is under way.
    std::optional<QDateTime> nextShortBreakUtc() const;
    // When the next break comes if nothing intervenes, as a UTC time for the BreakDeferred key:
    // the end of a postpone, or a whole interval after a skip (minutes count from the moment
    // of the call). None while the break is due, held, in its notice, paused or the count is
    // stopped.
    std::optional<QDateTime> nextBreakUtc() const;
    // At start: the break a postpone or skip moved, due at `dueUtc`, comes then, with
    // `postponesInRow` kept so that a restart cannot hand out more postpones. A time that has
    // passed, or any while paused, restores nothing and answers false. A time further off
    // than a postpone or an interval could have put it is brought in to that.
    bool restoreDeferred(const QDateTime &dueUtc, int postponesInRow);

    // Pauses end at an absolute time (or never); the owner stores pause().text() as PauseUntil.
    void pauseFor(int minutes);
    void pauseUntilTomorrow();
    void pauseUntilResumed();
    void resume();
    const BreakPause &pause() const { return m_pause; }

    Phase phase() const;
    // The kind of break the notice, hold or postpone is for, and after BreakDue the kind that
    // is to start.
    Kind kind() const { return m_kind; }
    bool shortBreaksOn() const { return m_options.shortBreakEvery > 0; }
    // How long a break of the kind lasts, in seconds.
    int seconds(Kind kind) const;
    Hold holdReason() const { return m_hold; }
    bool holdCapReached() const { return m_capReached; }
    bool away() const { return m_awaySince.has_value(); }
    // How long the last absence that has ended lasted (time asleep in it included).
    qint64 lastAbsenceMs() const { return m_lastAbsenceMs; }
    int postponesInRow() const { return m_postponesInRow; }
    int minutesLeft() const { return m_countdown.minutesLeft(); }
    int position() const { return m_countdown.position(); }
    const BreakCountdown &countdown() const { return m_countdown; }
    const BreakCountdown &shortCountdown() const { return m_shortCountdown; }
    // One line for the tray menu and the settings window.
    QString statusText() const;

private:
    // A timed pause ends at its wall-clock time, and at the latest when the clock that runs
    // through suspends has gone as far as it had to go when the pause was taken: a wall
    // clock set back a day must not lengthen a 30-minute pause by a day.
    bool pausedNow() const;
    QDateTime localNow() const;
    bool outsideHoursNow() const;
    // The deadline of the phase alone, without the working hours' edges.
    std::optional<qint64> phaseDeadlineMs() const;
    void forgetAbsence();
    void setPause(const BreakPause &pause);
    void startNotice(qint64 now);
    Action track(const Facts &facts, qint64 now);
    Action breakReached(const Facts &facts, qint64 now, bool checkHold);
    Action advance(const Facts &facts, qint64 now);
    Action fireBreak();
    // Both counts from 0, nothing due.
    void restartCount();
    // Back to counting after a short break (taken, skipped or away): only its count restarts.
    void shortBreakDone();
    // The minute for the counts while a short break waits: the picture break still counts.
    Action shortPendingTick(const Facts &facts);
    Action shortCountTick(const Facts &facts);
    qint64 noticeMs() const;
    // A short break whose interval would end this close to the picture break is left out.
    bool shortTooClose() const;
    // Minutes to the next short break while counting; none when it would be left out.
    std::optional<int> shortMinutesAhead() const;
    Hold currentHold(const Facts &facts) const;
    bool capReached(qint64 now) const;
    qint64 absence(qint64 now) const;
    qint64 breakMs() const;
    // The suspended time the clock reports since the last look.
    qint64 takeSuspended();
    Action slept(qint64 sleptMs, const Facts &facts);

    const Clock &m_clock;
    BreakCountdown m_countdown;
    BreakCountdown m_shortCountdown;
    int m_breakSeconds;
    BreakOptions m_options;
    BreakPause m_pause;
    WorkingHours m_hours;
    bool m_outsideHours = false; // as update() last found it
    std::optional<qint64> m_pauseEndBoot; // bootTimeMs() at which a timed pause ends

    Phase m_phase = Phase::Counting; // never Paused here: the pause decides that
    Hold m_hold = Hold::None;
    bool m_capReached = false;
    qint64 m_dueSince = 0;  // when the break first fell due (for the hold cap)
    qint64 m_deadline = 0;  // notice end or postpone end
    bool m_noticeWaiting = false;
    int m_postponesInRow = 0;
    Kind m_kind = Kind::Break;
    // The break that started last: its kind and the postpones in a row it came with.
    Kind m_startedKind = Kind::Break;
    int m_startedPostpones = 0;
    bool m_startedPostponable = false;

    std::optional<qint64> m_awaySince;
    qint64 m_lastAbsenceMs = 0;
    qint64 m_awayCredit = 0; // time slept during the absence, which the monotonic clock misses
    bool m_naturalReported = false;

    std::optional<QDateTime> m_sleepStartUtc;
    qint64 m_suspendedSeen = 0;
    bool m_sleepCountedEarly = false; // since aboutToSleep(), from the clock before resumed()
};
