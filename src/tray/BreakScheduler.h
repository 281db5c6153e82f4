#pragma once

#include "core/breaks/BreakPolicy.h"
#include "core/history/HistoryEvent.h"
#include "notice/EventSound.h"
#include "tray/BreakWatch.h"
#include "tray/PolicyLog.h"
#include "tray/QuietStart.h"
#include "tray/StoredBreakState.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BreakNotice;
class QTimer;
class SessionState;
class TqzPrjInfo;

// What drives the breaks of the resident program: the break policy, fed every minute and on
// every change of what the session knows, its deadline timer, the pause and the postponed or
// skipped break as stored in the settings file, and the notice before a break. It starts the
// break through its hooks and tells the tray and the settings window how things stand in one
// snapshot. It knows no widget: the tray's icon and menu only show what it says and forward
// the menu's choices here.
class BreakScheduler : public QObject
{
    Q_OBJECT

public:
    // The world outside: the show process and the user's error box.
    struct Hooks
    {
        // Starts one break show beside us; true when it started. `words` follow the show's
        // first word: "short <seconds>", "postpone <minutes>".
        std::function<bool(const QStringList &words)> launchShow;
        // Whether a break is on the screen now, in any process. Asked every time a break
        // falls due, so it must be cheap.
        std::function<bool()> breakRunning;
        // Asks the break on the screen to come to the front; false when there is none.
        std::function<bool()> bringBreakForward;
        // Asks the break on the screen to end now; false when there is none. Only for strict
        // breaks, which offer no other way out: on a session lock and when the program ends.
        std::function<bool()> endBreak;
        // Tells the user that a step failed.
        std::function<void(const QString &message)> reportError;
        // Keeps an event for the break history; left empty, nothing is kept.
        std::function<void(const HistoryEvent &event)> record;
    };

    // How things stand, for the tray's menu line and icon and the settings window's bar.
    struct Status
    {
        int position = 0;
        int maximum = 0;
        // The policy's line: "Next break in 2 min", "Break held: full-screen window", and once
        // a break has been taken in this run, how long ago: "· last break 41 min ago".
        QString text;
        // What the countdown alone does not say (a held break, a pause, a postpone, away, the
        // last break); empty while minutes simply count.
        QString detail;
        bool paused = false;
    };

    // `session`, `clock`, `notice` and `sound` outlive the scheduler; tests pass a fake of
    // each. Without a notice, breaks come without one (PreBreakNotice is taken as 0); without
    // a sound, silently.
    BreakScheduler(TqzPrjInfo &prjInfo, SessionState &session, Hooks hooks, const Clock &clock,
                   BreakNotice *notice = nullptr, EventSound *sound = nullptr,
                   QObject *parent = nullptr);

    const BreakPolicy &policy() const { return m_policy; }
    const BreakCountdown &countdown() const { return m_policy.countdown(); }
    Status status() const;
    // Whether a break we started is on the screen now (as far as its watch has seen).
    bool breakOnScreen() const;
    // The options in force.
    const BreakOptions &options() const;
    // Asks the break of ours on the screen to end now (after a postpone asked from outside).
    void endBreakOnScreen();
    // The last break taken in this run (one that stayed its length, or time away), as a UTC
    // time; none before the first.
    std::optional<QDateTime> lastBreakUtc() const;
    // How long until the minute timer's next tick; none while it is stopped. Breaks counted in
    // whole minutes fall due on a tick.
    std::optional<qint64> msToNextTick() const;

public Q_SLOTS:
    // One minute has passed.
    void tmrCenterTimer();
    // The moment the policy asked to be looked at again has come (a held break's cap, the end
    // of an absence long enough to be a break).
    void policyDeadline();
    // A break now, from the tray menu; the next one comes a full interval later.
    void takeBreakNow();
    // The same asked for in another way (the command line, D-Bus), and a short break now.
    void takeBreakNowAsked(HistoryEvent::Start how);
    void takeShortBreakNow(HistoryEvent::Start how);
    // The notice's choices: the break at once, a few minutes later, or not this time.
    // Postpone and Skip are stored (BreakDeferred), so that quitting and starting again
    // neither brings the break back early nor gives a fresh set of postpones. A postpone the
    // policy refuses (none left, nothing due) changes nothing.
    void startBreakNow();
    void postponeBreak();
    void skipBreak();
    // The Postpone button of the break on the screen: that break comes again PostponeMinutes
    // later, while the postpones in a row it came with leave one. Stored as a postpone from
    // the notice is.
    void postponeStartedBreak();
    // The pause menu's choices; the pause is stored as PauseUntil.
    void pauseFor(int minutes);
    void pauseUntilTomorrow();
    void pauseUntilResumed();
    void resume();
    // The program ends: no timer fires and no notice stays up any more, and a strict break on
    // the screen ends with it.
    void stop();
    // The looks of the break watch and of the wait for a quiet moment (their timers', or a
    // test's).
    void tmrBreakWatchTimer();
    void tmrQuietStartTimer();

Q_SIGNALS:
    // After every change of the countdown or of the policy's line.
    void statusChanged(const BreakScheduler::Status &status);

private:
    // Saved settings are in force at once, not at the next start: a new interval moves the
    // running countdown, new break options the policy and the session.
    void periodsChanged();
    void breakOptionsChanged();
    BreakPolicy::Facts sessionFacts() const;
    void sessionChanged();
    void sessionResumed(qint64 sleptMs);
    // A break that falls due by itself may wait for a quiet moment; one asked for starts at
    // once.
    enum class Start { WhenQuiet, AtOnce };
    // Carries out what the policy answered, then re-arms the deadline timer.
    void act(BreakPolicy::Action action, Start start = Start::WhenQuiet, bool fromTheCount = false);
    // Every road that moves the countdown or the policy's line ends here.
    void countdownMoved();
    void launchBreak();
    // Starts the due break at once, or, while the person is typing, on the first quiet moment
    // within QuietStart seconds.
    void launchWhenQuiet();
    void connectNotice();
    void showNotice();
    // A notice that fell due while a break was on the screen: looked at every second until
    // that break has gone, then shown with its whole time.
    void noticeAfterBreak();
    void armDeadline();
    void watchBreak(BreakPolicy::Kind kind);
    // A break of ours has left the screen: the end sound, and the last break taken.
    void breakEnded(BreakPolicy::Kind kind, bool ranItsLength, qint64 seconds);
    void record(const HistoryEvent &event);
    // What the policy's answer means for the history: a break due, a hold over, a return
    // from an absence long enough to be a break.
    void recordAction(BreakPolicy::Action action, bool fromTheCount);
    void storeDeferred();
    // WorkingHours that do not read are said once on stderr, and again only when changed.
    void reportUnreadableHours();
    void playSound(EventSound::Event event);
    void changePause(const QString &what, const std::function<void()> &change);
    bool strict() const;
    // A strict break on the screen ends now (`why` goes to the log); nothing else does.
    void endStrictBreak(const QString &why, HistoryEvent::End as);
    void pauseChanged();

    TqzPrjInfo &m_prjInfo;
    SessionState &m_session;
    Hooks m_hooks;
    const Clock &m_clock;
    BreakPolicy m_policy;
    PolicyLog m_log;
    StoredBreakState m_stored;
    BreakNotice *m_notice = nullptr;
    bool m_noticeUp = false;
    QString m_hoursReported;
    QTimer *tmrCenter = nullptr;
    QTimer *m_deadlineTimer = nullptr;
    QTimer *m_breakEndPoll = nullptr;
    EventSound *m_sound = nullptr;
    BreakWatch *m_breakWatch = nullptr;
    // For the history: how the next break starts, why a break of ours is being ended, whether
    // the person was away at the last look, and the hold under way.
    HistoryEvent::Start m_startHow = HistoryEvent::Start::Due;
    std::optional<HistoryEvent::End> m_endingAs;
    bool m_wasAway = false;
    std::optional<qint64> m_heldSince;
    BreakPolicy::Hold m_heldWhy = BreakPolicy::Hold::None;
    BreakPolicy::Kind m_heldKind = BreakPolicy::Kind::Break;
    QuietStart *m_quietStart = nullptr;
    // On the clock that runs through suspends: "41 min ago" counts a night asleep too. In
    // memory for this run only.
    std::optional<qint64> m_lastBreakBoot;
};
