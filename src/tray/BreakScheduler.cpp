#include "tray/BreakScheduler.h"

#include "core/settings/TqzPrjInfo.h"
#include "notice/BreakNotice.h"
#include "session/SessionState.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

constexpr int MinuteMs = 60000;

// The options the policy runs with. A notice nobody sees would only hold every break back by
// its length: without a way to show one, breaks come without.
BreakOptions policyOptions(const TqzPrjInfo &prjInfo, const BreakNotice *notice)
{
    BreakOptions options = prjInfo.breakOptions();
    if (!notice)
        options.preBreakNotice = 0;
    return options;
}


QTimer *namedTimer(const char *name, QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    return timer;
}

} // namespace

BreakScheduler::BreakScheduler(TqzPrjInfo &prjInfo, SessionState &session, Hooks hooks,
                               const Clock &clock, BreakNotice *notice, EventSound *sound,
                               QObject *parent)
    : QObject(parent), m_prjInfo(prjInfo), m_session(session), m_hooks(std::move(hooks)),
      m_clock(clock),
      m_policy(clock, prjInfo.alarmBetween(), prjInfo.showDuration(),
               policyOptions(prjInfo, notice), prjInfo.pauseUntil()),
      m_log(clock), m_stored(prjInfo), m_notice(notice), m_sound(sound)
{
    m_stored.restoreDeferred(m_policy);

    tmrCenter = namedTimer("tmrCenter", this);
    connect(tmrCenter, &QTimer::timeout, this, &BreakScheduler::tmrCenterTimer);
    tmrCenter->setInterval(MinuteMs);
    tmrCenter->start();

    // Between minutes the policy wakes only when a fact changes or a moment it named comes.
    m_deadlineTimer = namedTimer("tmrPolicyDeadline", this);
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &BreakScheduler::policyDeadline);
    connect(&m_session, &SessionState::changed, this, &BreakScheduler::sessionChanged);
    connect(&m_prjInfo, &TqzPrjInfo::periodsChanged, this, &BreakScheduler::periodsChanged);
    connect(&m_prjInfo, &TqzPrjInfo::breakOptionsChanged, this,
            &BreakScheduler::breakOptionsChanged);
    connect(&m_session, &SessionState::aboutToSleep, this, [this] {
        m_log.line(QStringLiteral("the system goes to sleep"));
        m_policy.aboutToSleep();
    });
    connect(&m_session, &SessionState::resumed, this, &BreakScheduler::sessionResumed);
    m_breakEndPoll = namedTimer("tmrBreakEndPoll", this);
    m_breakEndPoll->setInterval(1000);
    connect(m_breakEndPoll, &QTimer::timeout, this, &BreakScheduler::noticeAfterBreak);
    m_launchedPoll = namedTimer("tmrLaunchedBreakPoll", this);
    m_launchedPoll->setInterval(1000);
    connect(m_launchedPoll, &QTimer::timeout, this, &BreakScheduler::launchedBreakPoll);
    m_log.facts(sessionFacts());
    m_log.line(QStringLiteral("started: %1").arg(m_policy.statusText()));
    connectNotice();
}

void BreakScheduler::connectNotice()
{
    if (!m_notice)
        return;
    // A choice from a notice already taken away (a late click) changes nothing.
    connect(m_notice, &BreakNotice::startNow, this, [this] {
        if (m_noticeUp)
            startBreakNow();
    });
    connect(m_notice, &BreakNotice::postpone, this, [this] {
        if (m_noticeUp)
            postponeBreak();
    });
    connect(m_notice, &BreakNotice::skip, this, [this] {
        if (m_noticeUp)
            skipBreak();
    });
}

BreakScheduler::Status BreakScheduler::status() const
{
    Status status;
    status.position = countdown().position();
    status.maximum = countdown().maximum();
    status.text = m_policy.statusText();
    const bool plainCounting =
        m_policy.phase() == BreakPolicy::Phase::Counting && !m_policy.away();
    if (!plainCounting)
        status.detail = status.text;
    status.paused = m_policy.phase() == BreakPolicy::Phase::Paused;
    return status;
}

BreakPolicy::Facts BreakScheduler::sessionFacts() const
{
    return m_session.facts();
}

void BreakScheduler::sessionChanged()
{
    const BreakPolicy::Facts facts = sessionFacts();
    m_log.facts(facts);
    act(m_policy.update(facts));
}

void BreakScheduler::sessionResumed(qint64 sleptMs)
{
    m_log.line(sleptMs < 0 ? QStringLiteral("woken; time asleep unknown")
                           : QStringLiteral("woken after %1 s asleep").arg(sleptMs / 1000.0));
    act(m_policy.resumed(sleptMs, sessionFacts()));
}

void BreakScheduler::tmrCenterTimer()
{
    act(m_policy.minuteTick(sessionFacts()));
}

void BreakScheduler::policyDeadline()
{
    act(m_policy.update(sessionFacts()));
}

void BreakScheduler::act(BreakPolicy::Action action)
{
    m_log.action(action, m_policy.minutesLeft());
    // The pause is over in memory either way.
    if (action == BreakPolicy::Action::PauseEnded)
        m_stored.clearPause();
    if (action == BreakPolicy::Action::BreakDue || action == BreakPolicy::Action::NaturalBreakTaken
        || action == BreakPolicy::Action::PauseEnded)
        m_stored.clearDeferred();
    countdownMoved();
    armDeadline();
    if (action == BreakPolicy::Action::BreakDue)
        launchBreak();
    else if (action == BreakPolicy::Action::NoticeDue)
        showNotice();
}

void BreakScheduler::countdownMoved()
{
    // Every road away from the notice phase passes here: the break started, postponed,
    // skipped, held, a pause, a natural break. Nobody reads a notice while away either; it
    // comes again with its whole time when the person is back.
    if (m_noticeUp && (m_policy.phase() != BreakPolicy::Phase::Notice || m_policy.away())) {
        m_noticeUp = false;
        m_notice->close();
    }
    const Status now = status();
    m_log.status(now.text);
    Q_EMIT statusChanged(now);
}

void BreakScheduler::armDeadline()
{
    const std::optional<qint64> deadline = m_policy.nextDeadlineMs();
    m_log.deadline(deadline);
    if (!deadline) {
        m_deadlineTimer->stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(*deadline - m_clock.monotonicMs(), 0, INT_MAX);
    m_deadlineTimer->start(int(wait));
}

void BreakScheduler::launchBreak()
{
    // One break at a time: with a short interval and a long break, or during a preview, the
    // next one would otherwise open on top of the one still on the screen.
    if (m_hooks.breakRunning()) {
        m_log.line(QStringLiteral("break due, but one is still on the screen: skipped"));
        std::fputs("Palvora: a break is still on the screen; the one due now is skipped\n",
                   stderr);
        std::fflush(stderr);
        return;
    }
    // A failed launch is not reported: the next attempt comes one interval later anyway.
    const bool started = m_hooks.launchShow();
    m_log.line(started ? QStringLiteral("break started") : QStringLiteral("break could not start"));
    if (started)
        watchLaunchedBreak();
}

void BreakScheduler::watchLaunchedBreak()
{
    // Only the sound needs to know when the break ends; without it nothing is polled.
    if (!m_sound || m_prjInfo.breakOptions().breakSounds == 0)
        return;
    m_launchedAtMs = m_clock.monotonicMs();
    m_launchedSeen = false;
    m_launchedPoll->start();
}

void BreakScheduler::launchedBreakPoll()
{
    // The show is a process of its own, started detached: the break guard it takes for its
    // length is the one sign of it we have. It ended when it has been seen and is gone,
    // whether it ran out or was closed.
    if (m_hooks.breakRunning()) {
        m_launchedSeen = true;
        return;
    }
    if (m_launchedSeen) {
        m_launchedPoll->stop();
        m_log.line(QStringLiteral("the break that was started has ended"));
        playSound(EventSound::Event::BreakEnd);
        return;
    }
    // A show that never took the guard (it failed at once, or it found another break's) has
    // no end to sound; a slow start on a busy machine still comes within this much.
    constexpr qint64 StartWaitMs = 60000;
    if (m_clock.monotonicMs() - m_launchedAtMs > StartWaitMs) {
        m_launchedPoll->stop();
        m_log.line(QStringLiteral("the break that was started never came on the screen"));
    }
}

void BreakScheduler::playSound(EventSound::Event event)
{
    if (!m_sound || m_prjInfo.breakOptions().breakSounds == 0)
        return;
    m_sound->play(event);
}

void BreakScheduler::showNotice()
{
    if (!m_notice)
        return;
    // A notice behind a break would run out unread, and its break would find the other still
    // on the screen: it waits for that break to end and then runs whole.
    if (m_policy.noticeWaiting() || m_hooks.breakRunning()) {
        if (!m_policy.noticeWaiting()) {
            m_policy.noticeWaits();
            m_log.line(QStringLiteral("notice waits: a break is on the screen"));
            countdownMoved();
        }
        armDeadline();
        m_breakEndPoll->start();
        return;
    }
    const std::optional<qint64> deadline = m_policy.nextDeadlineMs();
    if (!deadline)
        return;
    const qint64 left = std::max<qint64>((*deadline - m_clock.monotonicMs() + 999) / 1000, 0);
    const int held = m_prjInfo.breakOptions().holdLimit;
    const QString capText = !m_policy.holdCapReached() ? QString()
                            : held == 1 ? QStringLiteral("it was held for 1 minute")
                                        : QStringLiteral("it was held for %1 minutes").arg(held);
    m_noticeUp = true;
    m_log.line(QStringLiteral("notice shown: break in %1 s%2%3")
                   .arg(left)
                   .arg(m_policy.canPostpone() ? QStringLiteral(", postpone offered")
                                               : QStringLiteral(", no postpone"))
                   .arg(capText.isEmpty() ? QString() : QStringLiteral(", ") + capText));
    m_notice->show(int(std::min<qint64>(left, INT_MAX)), m_policy.canPostpone(),
                   m_prjInfo.breakOptions().postponeMinutes, capText);
    playSound(EventSound::Event::Notice);
}

void BreakScheduler::noticeAfterBreak()
{
    if (!m_policy.noticeWaiting()) {
        m_breakEndPoll->stop();
        return;
    }
    if (m_hooks.breakRunning())
        return;
    m_breakEndPoll->stop();
    m_log.line(QStringLiteral("the break on the screen has ended"));
    m_policy.noticeShown();
    countdownMoved();
    armDeadline();
    showNotice();
}

void BreakScheduler::startBreakNow()
{
    m_log.line(QStringLiteral("start now"));
    act(m_policy.startNow());
}

void BreakScheduler::postponeBreak()
{
    if (!m_policy.postpone()) {
        m_log.line(QStringLiteral("postpone refused"));
        return;
    }
    m_log.line(QStringLiteral("postponed (%1 in a row)").arg(m_policy.postponesInRow()));
    m_stored.storeDeferred(m_policy);
    countdownMoved();
    armDeadline();
}

void BreakScheduler::skipBreak()
{
    m_log.line(QStringLiteral("break skipped"));
    m_policy.skip();
    m_stored.storeDeferred(m_policy);
    countdownMoved();
    armDeadline();
}

void BreakScheduler::takeBreakNow()
{
    m_log.line(QStringLiteral("break taken now from the tray"));
    // The break the user asks for may be on the screen already, behind a window.
    if (!m_hooks.bringBreakForward() && m_hooks.launchShow())
        watchLaunchedBreak();
    // The break itself is launched above; the policy only starts counting afresh.
    m_policy.startNow();
    m_stored.clearDeferred();
    countdownMoved();
    armDeadline();
}

void BreakScheduler::periodsChanged()
{
    m_policy.setIntervals(m_prjInfo.alarmBetween(), m_prjInfo.showDuration());
    countdownMoved();
}

void BreakScheduler::breakOptionsChanged()
{
    m_policy.setOptions(policyOptions(m_prjInfo, m_notice));
    // As at start: AwayAfter 0 turns natural breaks off and leaves the backends' own default.
    if (m_prjInfo.awayAfter() > 0)
        m_session.setIdleThreshold(qint64(m_prjInfo.awayAfter()) * 1000);
    // A break held by a hold just turned off comes now, not at the next fact change.
    act(m_policy.update(sessionFacts()));
}

void BreakScheduler::pauseFor(int minutes)
{
    changePause(QStringLiteral("pause for %1 min").arg(minutes),
                [this, minutes] { m_policy.pauseFor(minutes); });
}

void BreakScheduler::pauseUntilTomorrow()
{
    changePause(QStringLiteral("pause until tomorrow"), [this] { m_policy.pauseUntilTomorrow(); });
}

void BreakScheduler::pauseUntilResumed()
{
    changePause(QStringLiteral("pause until resumed"), [this] { m_policy.pauseUntilResumed(); });
}

void BreakScheduler::resume()
{
    changePause(QStringLiteral("resume"), [this] { m_policy.resume(); });
}

void BreakScheduler::changePause(const QString &what, const std::function<void()> &change)
{
    m_log.line(what);
    change();
    pauseChanged();
}

void BreakScheduler::pauseChanged()
{
    // A pause starts a fresh interval afterwards: a postponed or skipped break is gone.
    m_stored.clearDeferred();
    if (const QString failure = m_stored.storePause(m_policy.pause()); !failure.isEmpty())
        m_hooks.reportError(failure);
    countdownMoved();
    armDeadline();
}




void BreakScheduler::stop()
{
    tmrCenter->stop();
    m_deadlineTimer->stop();
    m_breakEndPoll->stop();
    m_launchedPoll->stop();
    if (m_noticeUp) {
        m_noticeUp = false;
        m_notice->close();
    }
}
