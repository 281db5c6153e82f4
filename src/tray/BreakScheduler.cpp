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
// Input paused this long is a quiet moment: the end of a sentence, a hand moving from the
// mouse to the keyboard, not merely the gap between two keystrokes.
constexpr qint64 QuietMs = 1500;
// How often the last input is asked for while a break waits for a quiet moment: a quiet
// moment is seen at most this late.
constexpr int QuietPollMs = 250;

// The options the policy runs with. A notice nobody sees would only hold every break back by
// its length: without a way to show one, breaks come without.
BreakOptions policyOptions(const TqzPrjInfo &prjInfo, const BreakNotice *notice)
{
    BreakOptions options = prjInfo.breakOptions();
    if (!notice)
        options.preBreakNotice = options.shortBreakNotice = 0;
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
    m_breakWatch = namedTimer("tmrBreakWatch", this);
    m_breakWatch->setInterval(1000);
    connect(m_breakWatch, &QTimer::timeout, this, &BreakScheduler::tmrBreakWatchTimer);
    m_quietPoll = namedTimer("tmrQuietStart", this);
    m_quietPoll->setInterval(QuietPollMs);
    connect(m_quietPoll, &QTimer::timeout, this, &BreakScheduler::tmrQuietStartTimer);
    m_log.facts(sessionFacts());
    m_log.line(QStringLiteral("started: %1").arg(m_policy.statusText()));
    connectNotice();
    reportUnreadableHours();
    // A moment the policy already waits for (the end of a restored postpone, the start of the
    // working hours) comes at its time, not at the first minute's tick.
    armDeadline();
}

void BreakScheduler::reportUnreadableHours()
{
    const QString text = m_prjInfo.breakOptions().workingHours;
    if (text == m_hoursReported)
        return;
    m_hoursReported = text;
    QString error;
    WorkingHours::parse(text, &error);
    if (error.isEmpty())
        return;
    const QString line = QStringLiteral("WorkingHours \"%1\" cannot be read: %2; breaks come "
                                        "at any hour until it is mended")
                             .arg(text, error);
    m_log.line(line);
    std::fprintf(stderr, "Palvora: %s\n", qPrintable(line));
    std::fflush(stderr);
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
    status.paused = m_policy.phase() == BreakPolicy::Phase::Paused;
    const bool plainCounting =
        m_policy.phase() == BreakPolicy::Phase::Counting && !m_policy.away();
    // While away the line itself says a break is being taken, and in the minute after one
    // the whole interval ahead says it as well as "0 min ago" would.
    const qint64 minutesAgo =
        m_lastBreakBoot ? std::max<qint64>(m_clock.bootTimeMs() - *m_lastBreakBoot, 0) / MinuteMs
                        : 0;
    if (minutesAgo > 0 && !m_policy.away()) {
        status.text += QStringLiteral(" \u00b7 last break %1 min ago").arg(minutesAgo);
    } else if (plainCounting) {
        return status;
    }
    status.detail = status.text;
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
    // A strict break has no Close: whoever locks the screen to leave is not kept behind it.
    if (facts.locked == Known::Yes)
        endStrictBreak(QStringLiteral("the screen is locked"));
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

void BreakScheduler::act(BreakPolicy::Action action, Start start)
{
    m_log.action(action, m_policy);
    // The pause is over in memory either way.
    if (action == BreakPolicy::Action::PauseEnded)
        m_stored.clearPause();
    // A stored postpone or skip is the picture break's: a short break leaves it.
    const bool pictureBreakDue =
        action == BreakPolicy::Action::BreakDue && m_policy.kind() == BreakPolicy::Kind::Break;
    if (pictureBreakDue || action == BreakPolicy::Action::NaturalBreakTaken
        || action == BreakPolicy::Action::PauseEnded || action == BreakPolicy::Action::HoursEnded)
        m_stored.clearDeferred();
    if (action == BreakPolicy::Action::NaturalBreakTaken)
        m_lastBreakBoot = m_clock.bootTimeMs();
    countdownMoved();
    armDeadline();
    if (action == BreakPolicy::Action::BreakDue && start == Start::AtOnce) {
        m_quietPoll->stop();
        launchBreak();
    }
    else if (action == BreakPolicy::Action::BreakDue)
        launchWhenQuiet();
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
    // The policy's line alone: the minutes since the last break would make a line a minute.
    m_log.status(m_policy.statusText());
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

void BreakScheduler::launchWhenQuiet()
{
    // A break already waiting keeps its first moment: the wait is not made longer.
    if (m_quietPoll->isActive())
        return;
    if (m_prjInfo.breakOptions().quietStart <= 0 || quietNow()) {
        launchBreak();
        return;
    }
    m_quietWaitStart = m_clock.monotonicMs();
    m_log.line(QStringLiteral("break waits for a quiet moment"));
    m_quietPoll->start();
}

bool BreakScheduler::quietNow()
{
    // A desktop that cannot say when the last input came cannot say it is still coming.
    const std::optional<qint64> lastInput = m_session.lastInputMs();
    return !lastInput || m_clock.monotonicMs() - *lastInput >= QuietMs;
}

void BreakScheduler::tmrQuietStartTimer()
{
    if (!m_quietPoll->isActive())
        return;
    const qint64 waited = m_clock.monotonicMs() - m_quietWaitStart;
    const int quietStart = m_prjInfo.breakOptions().quietStart;
    if (quietNow()) {
        m_log.line(QStringLiteral("quiet moment: break starts"));
    } else if (waited >= qint64(quietStart) * 1000) {
        m_log.line(QStringLiteral("no quiet moment within %1 s: break starts").arg(quietStart));
    } else {
        return;
    }
    m_quietPoll->stop();
    launchBreak();
}

void BreakScheduler::stopQuietWait()
{
    if (!m_quietPoll->isActive())
        return;
    m_quietPoll->stop();
    m_log.line(QStringLiteral("the break that waited for a quiet moment does not start"));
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
    const BreakPolicy::Kind kind = m_policy.kind();
    QStringList words;
    if (kind == BreakPolicy::Kind::Short)
        words << QStringLiteral("short") << QString::number(m_policy.seconds(kind));
    // The break's own screen offers the postpone the notice would have, never a strict one.
    if (!strict() && m_policy.canPostponeStarted())
        words << QStringLiteral("postpone")
              << QString::number(m_prjInfo.breakOptions().postponeMinutes);
    // A failed launch is not reported: the next attempt comes one interval later anyway.
    const bool started = m_hooks.launchShow(words);
    const QString what = kind == BreakPolicy::Kind::Short ? QStringLiteral("short break")
                                                          : QStringLiteral("break");
    m_log.line(what + (started ? QStringLiteral(" started") : QStringLiteral(" could not start")));
    if (started)
        watchBreak(kind);
}

void BreakScheduler::watchBreak(BreakPolicy::Kind kind)
{
    m_watchedKind = kind;
    m_breakLaunchedBoot = m_clock.bootTimeMs();
    m_breakSeen = false;
    m_breakWatch->start();
}

void BreakScheduler::tmrBreakWatchTimer()
{
    // The show is a process of its own, started detached: the break guard it takes for its
    // length is the one sign of it we have. It ended when it has been seen and is gone,
    // whether it ran out or was closed. A show that never took the guard (it failed at once,
    // or found another break's) is given up after this; a slow start on a busy machine still
    // comes within it.
    constexpr qint64 StartWaitMs = 60000;
    const qint64 elapsed = m_clock.bootTimeMs() - m_breakLaunchedBoot;
    if (m_hooks.breakRunning()) {
        m_breakSeen = true;
        return;
    }
    if (!m_breakSeen) {
        if (elapsed > StartWaitMs) {
            m_breakWatch->stop();
            m_log.line(QStringLiteral("the break that was started never came on the screen"));
        }
        return;
    }
    m_breakWatch->stop();
    m_log.line(QStringLiteral("the break that was started has ended"));
    playSound(EventSound::Event::BreakEnd);
    // The launch is counted from a moment before the break's own clock starts; a second's
    // grace keeps a break that ran out from looking closed early.
    if (elapsed + 1000 < qint64(m_policy.seconds(m_watchedKind)) * 1000) {
        m_log.line(QStringLiteral("break closed after %1 s").arg(elapsed / 1000));
        return;
    }
    m_log.line(QStringLiteral("break ran to its end"));
    // The last break the tray speaks of is a picture break: a glance out of the window is
    // not the rest it asks about.
    if (m_watchedKind == BreakPolicy::Kind::Short)
        return;
    m_lastBreakBoot = m_clock.bootTimeMs();
    countdownMoved();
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
    const std::optional<qint64> deadline = m_policy.noticeEndMs();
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
    BreakNotice::Offer offer;
    offer.secondsLeft = int(std::min<qint64>(left, INT_MAX));
    offer.canPostpone = m_policy.canPostpone();
    offer.postponeMinutes = m_prjInfo.breakOptions().postponeMinutes;
    offer.capText = capText;
    offer.canSkip = !m_prjInfo.breakOptions().strictBreaks;
    offer.shortBreak = m_policy.kind() == BreakPolicy::Kind::Short;
    m_notice->show(offer);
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
    act(m_policy.startNow(), Start::AtOnce);
}

void BreakScheduler::postponeBreak()
{
    if (!m_policy.postpone()) {
        m_log.line(QStringLiteral("postpone refused"));
        return;
    }
    m_log.line(QStringLiteral("postponed (%1 in a row)").arg(m_policy.postponesInRow()));
    storeDeferred();
    countdownMoved();
    armDeadline();
}

void BreakScheduler::storeDeferred()
{
    // What a restart must not undo is the picture break's time; a short break is not kept.
    if (m_policy.kind() == BreakPolicy::Kind::Break)
        m_stored.storeDeferred(m_policy);
}

void BreakScheduler::postponeStartedBreak()
{
    // Only the break we started and are watching, and never a strict one: the show offers
    // the button only then, but a request may come from anything that can reach the socket.
    if (strict() || !m_breakWatch->isActive() || !m_policy.postponeStarted()) {
        m_log.line(QStringLiteral("postpone from the break's screen refused"));
        return;
    }
    m_log.line(QStringLiteral("postponed from the break's screen (%1 in a row)")
                   .arg(m_policy.postponesInRow()));
    storeDeferred();
    countdownMoved();
    armDeadline();
}

void BreakScheduler::skipBreak()
{
    // Not offered then; a notification server may still send a choice it showed before.
    if (strict()) {
        m_log.line(QStringLiteral("skip refused: breaks are strict"));
        return;
    }
    const bool shortBreak = m_policy.kind() == BreakPolicy::Kind::Short;
    m_log.line(shortBreak ? QStringLiteral("short break skipped") : QStringLiteral("break skipped"));
    m_policy.skip();
    if (!shortBreak)
        m_stored.storeDeferred(m_policy);
    countdownMoved();
    armDeadline();
}

void BreakScheduler::takeBreakNow()
{
    m_log.line(QStringLiteral("break taken now from the tray"));
    // The break waiting for a quiet moment is this one, started now.
    if (m_quietPoll->isActive()) {
        m_quietPoll->stop();
        m_log.line(QStringLiteral("the break waiting for a quiet moment starts now"));
    }
    // The break the user asks for may be on the screen already, behind a window.
    if (!m_hooks.bringBreakForward() && m_hooks.launchShow({}))
        watchBreak(BreakPolicy::Kind::Break);
    // The break itself is launched above; the policy only starts counting afresh.
    m_policy.breakTakenNow();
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
    reportUnreadableHours();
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
    // A pause means no break now, not one a few seconds into it.
    stopQuietWait();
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




bool BreakScheduler::strict() const
{
    return m_prjInfo.breakOptions().strictBreaks != 0;
}

void BreakScheduler::endStrictBreak(const QString &why)
{
    if (!strict() || !m_hooks.endBreak || !m_hooks.breakRunning())
        return;
    m_log.line(QStringLiteral("strict break ended: %1").arg(why));
    m_hooks.endBreak();
}

void BreakScheduler::stop()
{
    endStrictBreak(QStringLiteral("the program ends"));
    tmrCenter->stop();
    m_deadlineTimer->stop();
    m_breakEndPoll->stop();
    m_breakWatch->stop();
    m_quietPoll->stop();
    if (m_noticeUp) {
        m_noticeUp = false;
        m_notice->close();
    }
}
