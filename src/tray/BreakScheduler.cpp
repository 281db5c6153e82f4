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
    m_breakWatch = new BreakWatch(m_hooks.breakRunning, clock, m_log, this);
    connect(m_breakWatch, &BreakWatch::ended, this, &BreakScheduler::breakEnded);
    m_quietStart = new QuietStart(session, clock, m_log, this);
    connect(m_quietStart, &QuietStart::quietMoment, this, &BreakScheduler::launchBreak);
    m_log.facts(sessionFacts());
    m_log.line(QStringLiteral("started: %1").arg(m_policy.statusText()));
    record(HistoryEvent::of(HistoryEvent::Type::ProgramStart));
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
        endStrictBreak(QStringLiteral("the screen is locked"), HistoryEvent::End::Lock);
    act(m_policy.update(facts));
}

void BreakScheduler::sessionResumed(qint64 sleptMs)
{
    m_log.line(sleptMs < 0 ? QStringLiteral("woken; time asleep unknown")
                           : QStringLiteral("woken after %1 s asleep").arg(sleptMs / 1000.0));
    if (sleptMs >= 0)
        record(HistoryEvent::sleep(sleptMs / 1000));
    act(m_policy.resumed(sleptMs, sessionFacts()));
}

void BreakScheduler::tmrCenterTimer()
{
    act(m_policy.minuteTick(sessionFacts()), Start::WhenQuiet, true);
}

void BreakScheduler::policyDeadline()
{
    act(m_policy.update(sessionFacts()));
}

void BreakScheduler::act(BreakPolicy::Action action, Start start, bool fromTheCount)
{
    m_log.action(action, m_policy);
    recordAction(action, fromTheCount);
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
        m_quietStart->cancel(QString());
        launchBreak();
    }
    else if (action == BreakPolicy::Action::BreakDue)
        launchWhenQuiet();
    else if (action == BreakPolicy::Action::NoticeDue)
        showNotice();
}

void BreakScheduler::record(const HistoryEvent &event)
{
    if (m_hooks.record)
        m_hooks.record(event);
}

void BreakScheduler::recordAction(BreakPolicy::Action action, bool fromTheCount)
{
    using A = BreakPolicy::Action;
    const BreakPolicy::Kind kind = m_policy.kind();
    // Due once, when its count runs out; a postponed or held break coming back is not new.
    if (fromTheCount && (action == A::NoticeDue || action == A::BreakHeld || action == A::BreakDue))
        record(HistoryEvent::of(HistoryEvent::Type::Due, kind));
    if (action == A::BreakHeld && !m_heldSince) {
        m_heldSince = m_clock.monotonicMs();
        m_heldWhy = m_policy.holdReason();
        m_heldKind = kind;
    }
    if (action == A::PauseEnded)
        record(HistoryEvent::of(HistoryEvent::Type::Resumed));
    // Back from an absence: as long as a break, it was one (of the longest kind it covers).
    const bool away = m_policy.away();
    if (m_wasAway && !away) {
        const qint64 gone = m_policy.lastAbsenceMs();
        if (gone >= qint64(m_policy.seconds(BreakPolicy::Kind::Break)) * 1000)
            record(HistoryEvent::naturalBreak(BreakPolicy::Kind::Break, gone / 1000));
        else if (m_policy.shortBreaksOn()
                 && gone >= qint64(m_policy.seconds(BreakPolicy::Kind::Short)) * 1000)
            record(HistoryEvent::naturalBreak(BreakPolicy::Kind::Short, gone / 1000));
    }
    m_wasAway = away;
}

void BreakScheduler::countdownMoved()
{
    // A hold is kept with its length once it is over, whichever road ended it.
    if (m_heldSince && m_policy.phase() != BreakPolicy::Phase::Held) {
        record(HistoryEvent::held(m_heldKind, m_heldWhy,
                                  (m_clock.monotonicMs() - *m_heldSince) / 1000));
        m_heldSince.reset();
    }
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
    if (m_quietStart->startNowOrWait(m_prjInfo.breakOptions().quietStart))
        launchBreak();
}

void BreakScheduler::tmrQuietStartTimer()
{
    m_quietStart->tmrQuietStartTimer();
}

void BreakScheduler::launchBreak()
{
    const HistoryEvent::Start how = std::exchange(m_startHow, HistoryEvent::Start::Due);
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
    if (started) {
        record(HistoryEvent::started(kind, how));
        watchBreak(kind);
    }
}

void BreakScheduler::watchBreak(BreakPolicy::Kind kind)
{
    m_breakWatch->start(kind, m_policy.seconds(kind));
}

void BreakScheduler::tmrBreakWatchTimer()
{
    m_breakWatch->tmrBreakWatchTimer();
}

void BreakScheduler::breakEnded(BreakPolicy::Kind kind, bool ranItsLength, qint64 seconds)
{
    // The show does not say which of its ways out was taken; we know the ones we asked for.
    const HistoryEvent::End how =
        ranItsLength ? HistoryEvent::End::RanOut : m_endingAs.value_or(HistoryEvent::End::Close);
    m_endingAs.reset();
    record(HistoryEvent::ended(kind, how, seconds));
    playSound(EventSound::Event::BreakEnd);
    // The last break the tray speaks of is a picture break that stayed its length: a glance
    // out of the window is not the rest it asks about.
    if (!ranItsLength || kind == BreakPolicy::Kind::Short)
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
    record(HistoryEvent::of(HistoryEvent::Type::NoticeShown, m_policy.kind()));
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
    m_startHow = HistoryEvent::Start::StartNow;
    act(m_policy.startNow(), Start::AtOnce);
}

void BreakScheduler::postponeBreak()
{
    if (!m_policy.postpone()) {
        m_log.line(QStringLiteral("postpone refused"));
        return;
    }
    m_log.line(QStringLiteral("postponed (%1 in a row)").arg(m_policy.postponesInRow()));
    record(HistoryEvent::of(HistoryEvent::Type::Postponed, m_policy.kind()));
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
    if (strict() || !m_breakWatch->active() || !m_policy.postponeStarted()) {
        m_log.line(QStringLiteral("postpone from the break's screen refused"));
        return;
    }
    m_log.line(QStringLiteral("postponed from the break's screen (%1 in a row)")
                   .arg(m_policy.postponesInRow()));
    record(HistoryEvent::of(HistoryEvent::Type::Postponed, m_policy.kind()));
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
    record(HistoryEvent::of(HistoryEvent::Type::Skipped, m_policy.kind()));
    m_policy.skip();
    if (!shortBreak)
        m_stored.storeDeferred(m_policy);
    countdownMoved();
    armDeadline();
}

void BreakScheduler::takeBreakNow()
{
    takeBreakNowAsked(HistoryEvent::Start::Tray);
}

void BreakScheduler::takeBreakNowAsked(HistoryEvent::Start how)
{
    m_log.line(how == HistoryEvent::Start::Tray ? QStringLiteral("break taken now from the tray")
                                                : QStringLiteral("break taken now when asked"));
    // The break waiting for a quiet moment is this one, started now.
    m_quietStart->cancel(QStringLiteral("the break waiting for a quiet moment starts now"));
    // The break the user asks for may be on the screen already, behind a window.
    if (!m_hooks.bringBreakForward() && m_hooks.launchShow({})) {
        record(HistoryEvent::started(BreakPolicy::Kind::Break, how));
        watchBreak(BreakPolicy::Kind::Break);
    }
    // The break itself is launched above; the policy only starts counting afresh.
    m_policy.breakTakenNow();
    m_stored.clearDeferred();
    countdownMoved();
    armDeadline();
}

void BreakScheduler::takeShortBreakNow(HistoryEvent::Start how)
{
    m_log.line(QStringLiteral("short break taken now when asked"));
    // A break on the screen already is rest enough: it comes to the front instead.
    if (!m_hooks.bringBreakForward()) {
        const int seconds = m_policy.seconds(BreakPolicy::Kind::Short);
        if (m_hooks.launchShow({QStringLiteral("short"), QString::number(seconds)})) {
            record(HistoryEvent::started(BreakPolicy::Kind::Short, how));
            watchBreak(BreakPolicy::Kind::Short);
        }
    }
    m_policy.shortBreakTakenNow();
    countdownMoved();
    armDeadline();
}

std::optional<qint64> BreakScheduler::msToNextTick() const
{
    if (!tmrCenter->isActive())
        return std::nullopt;
    return tmrCenter->remainingTime();
}

bool BreakScheduler::breakOnScreen() const
{
    return m_breakWatch->active();
}

const BreakOptions &BreakScheduler::options() const
{
    return m_prjInfo.breakOptions();
}

void BreakScheduler::endBreakOnScreen()
{
    if (m_hooks.endBreak && m_breakWatch->active())
        m_hooks.endBreak();
}

std::optional<QDateTime> BreakScheduler::lastBreakUtc() const
{
    if (!m_lastBreakBoot)
        return std::nullopt;
    return m_clock.nowUtc().addMSecs(-std::max<qint64>(m_clock.bootTimeMs() - *m_lastBreakBoot, 0));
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
    record(HistoryEvent::of(HistoryEvent::Type::Paused));
}

void BreakScheduler::pauseUntilTomorrow()
{
    changePause(QStringLiteral("pause until tomorrow"), [this] { m_policy.pauseUntilTomorrow(); });
    record(HistoryEvent::of(HistoryEvent::Type::Paused));
}

void BreakScheduler::pauseUntilResumed()
{
    changePause(QStringLiteral("pause until resumed"), [this] { m_policy.pauseUntilResumed(); });
    record(HistoryEvent::of(HistoryEvent::Type::Paused));
}

void BreakScheduler::resume()
{
    changePause(QStringLiteral("resume"), [this] { m_policy.resume(); });
    record(HistoryEvent::of(HistoryEvent::Type::Resumed));
}

void BreakScheduler::changePause(const QString &what, const std::function<void()> &change)
{
    m_log.line(what);
    // A pause means no break now, not one a few seconds into it.
    m_quietStart->cancel(
        QStringLiteral("the break that waited for a quiet moment does not start"));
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

void BreakScheduler::endStrictBreak(const QString &why, HistoryEvent::End as)
{
    if (!strict() || !m_hooks.endBreak || !m_hooks.breakRunning())
        return;
    m_log.line(QStringLiteral("strict break ended: %1").arg(why));
    m_endingAs = as;
    m_hooks.endBreak();
}

void BreakScheduler::stop()
{
    endStrictBreak(QStringLiteral("the program ends"), HistoryEvent::End::Quit);
    // Its end is not waited for: the program goes now.
    if (m_endingAs && m_breakWatch->active())
        record(HistoryEvent::ended(m_breakWatch->kind(), *m_endingAs, m_breakWatch->secondsSoFar()));
    record(HistoryEvent::of(HistoryEvent::Type::ProgramQuit));
    tmrCenter->stop();
    m_deadlineTimer->stop();
    m_breakEndPoll->stop();
    m_breakWatch->stop();
    m_quietStart->cancel(QString());
    if (m_noticeUp) {
        m_noticeUp = false;
        m_notice->close();
    }
}
