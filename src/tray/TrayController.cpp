#include "tray/TrayController.h"

#include "core/Logging.h"
#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/TfrmBreakOptions.h"
#include "forms/TfrmMain.h"
#include "notice/BreakNotice.h"
#include "platform/MainIcon.h"
#include "session/SessionState.h"
#include "tray/PausedIcon.h"
#include "tray/PauseMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cstdio>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace {

constexpr int MinuteMs = 60000;

BreakPolicy::Known known(SessionState::Known fact)
{
    switch (fact) {
    case SessionState::Known::No:
        return BreakPolicy::Known::No;
    case SessionState::Known::Yes:
        return BreakPolicy::Known::Yes;
    case SessionState::Known::Unknown:
        break;
    }
    return BreakPolicy::Known::Unknown;
}

// The options the policy runs with. A notice nobody sees would only hold every break back by
// its length: without a way to show one, breaks come without.
BreakOptions policyOptions(const TqzPrjInfo &prjInfo, const BreakNotice *notice)
{
    BreakOptions options = prjInfo.breakOptions();
    if (!notice)
        options.preBreakNotice = 0;
    return options;
}

QString firstStartText(int minutes, PictureFolderState folder, const QByteArray &dirImage)
{
    QString text = QStringLiteral("Palvora runs in the system tray; its icon there opens the "
                                  "settings. The first break comes in %1.")
                       .arg(minutes == 1 ? QStringLiteral("1 minute")
                                         : QStringLiteral("%1 minutes").arg(minutes));
    const QString name = pathText(dirImage);
    if (folder == PictureFolderState::Missing) {
        text += QStringLiteral("\nThe picture folder %1 does not exist: choose your picture "
                               "folder in Settings.")
                    .arg(name);
    } else if (folder == PictureFolderState::NoPictures) {
        text += QStringLiteral("\nThe picture folder %1 holds no JPEG picture: choose your "
                               "picture folder in Settings.")
                    .arg(name);
    }
    return text;
}

} // namespace

TrayController::TrayController(TqzPrjInfo &prjInfo, SessionState &session, TfrmMainHooks hooks,
                               const BreakPolicy::Clock &clock, BreakNotice *notice,
                               QObject *parent)
    : QObject(parent), m_prjInfo(prjInfo), m_hooks(hooks.withDefaults()), m_session(session),
      m_clock(clock),
      m_policy(clock, prjInfo.alarmBetween(), prjInfo.showDuration(),
               policyOptions(prjInfo, notice), prjInfo.pauseUntil()),
      m_notice(notice)
{
    // Before anything here could write it.
    const bool firstStart = !QFileInfo::exists(prjInfo.IniFileName());
    // At start only the icon, its menu and the countdown: the resident copy idles in the tray
    // nearly all day, and the settings window is built the first time it is asked for.
    FTrayIcon = new QSystemTrayIcon(LoadMainIcon(16), this);
    FTrayIcon->setToolTip(TqzPrjInfo::TitleText());
    m_trayMenu = std::make_unique<QMenu>();
    m_nextBreakAction = m_trayMenu->addAction(QString());
    m_nextBreakAction->setEnabled(false);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Settings…"), this, &TrayController::RestoreFromTray);
    m_trayMenu->addAction(QStringLiteral("Take a break now"), this, &TrayController::takeBreakNow);
    m_pauseMenu = new PauseMenu(*m_trayMenu, this);
    connect(m_pauseMenu, &PauseMenu::pauseForRequested, this, [this](int minutes) {
        logPolicy(QStringLiteral("pause for %1 min").arg(minutes));
        m_policy.pauseFor(minutes);
        pauseChanged();
    });
    connect(m_pauseMenu, &PauseMenu::pauseUntilTomorrowRequested, this, [this] {
        logPolicy(QStringLiteral("pause until tomorrow"));
        m_policy.pauseUntilTomorrow();
        pauseChanged();
    });
    connect(m_pauseMenu, &PauseMenu::pauseUntilResumedRequested, this, [this] {
        logPolicy(QStringLiteral("pause until resumed"));
        m_policy.pauseUntilResumed();
        pauseChanged();
    });
    connect(m_pauseMenu, &PauseMenu::resumeRequested, this, [this] {
        logPolicy(QStringLiteral("resume"));
        m_policy.resume();
        pauseChanged();
    });
    m_trayMenu->addAction(QStringLiteral("Break options…"), this,
                          &TrayController::showBreakOptions);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Quit"), this, &TrayController::quit);
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &TrayController::updateNextBreakLine);
    FTrayIcon->setContextMenu(m_trayMenu.get());
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TrayController::trayActivated);
    // Without a tray host on the session bus, Qt's only way into a tray is X11's XEmbed, which
    // also docks the icon when a host turns up later. Elsewhere (Wayland) there is no such way,
    // and showing the icon only makes Qt warn about the X11 signal it cannot watch.
    const bool trayHost = m_hooks.trayAvailable();
    if (trayHost
        || QGuiApplication::platformName().compare(QLatin1String("xcb"), Qt::CaseInsensitive)
            == 0)
        AddTrayIcon();

    restoreDeferred();
    updatePauseLook();

    tmrCenter = new QTimer(this);
    tmrCenter->setObjectName(QStringLiteral("tmrCenter"));
    connect(tmrCenter, &QTimer::timeout, this, &TrayController::tmrCenterTimer);
    updateNextBreakLine();
    tmrCenter->setInterval(MinuteMs);
    tmrCenter->start();

    // Between minutes the policy wakes only when a fact changes or a moment it named comes.
    m_deadlineTimer = new QTimer(this);
    m_deadlineTimer->setObjectName(QStringLiteral("tmrPolicyDeadline"));
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &TrayController::policyDeadline);
    connect(&m_session, &SessionState::changed, this, [this] {
        const BreakPolicy::Facts facts = sessionFacts();
        logFacts(facts);
        act(m_policy.update(facts));
    });
    connect(&m_session, &SessionState::aboutToSleep, this, [this] {
        logPolicy(QStringLiteral("the system goes to sleep"));
        m_policy.aboutToSleep();
    });
    connect(&m_session, &SessionState::resumed, this, [this](qint64 sleptMs) {
        logPolicy(sleptMs < 0 ? QStringLiteral("woken; time asleep unknown")
                              : QStringLiteral("woken after %1 s asleep").arg(sleptMs / 1000.0));
        act(m_policy.resumed(sleptMs, sessionFacts()));
    });
    m_breakEndPoll = new QTimer(this);
    m_breakEndPoll->setObjectName(QStringLiteral("tmrBreakEndPoll"));
    m_breakEndPoll->setInterval(1000);
    connect(m_breakEndPoll, &QTimer::timeout, this, &TrayController::noticeAfterBreak);
    logFacts(sessionFacts());
    logPolicy(QStringLiteral("started: %1").arg(m_policy.statusText()));

    if (m_notice) {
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

#ifndef QT_NO_SESSIONMANAGER
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TrayController::commitData);
#endif

    // Without a tray host the icon cannot be clicked: the window itself is the way in.
    if (!trayHost)
        RestoreFromTray();
    else if (firstStart)
        announceFirstStart();
}

TrayController::~TrayController()
{
    if (m_cancelCheck)
        m_cancelCheck->store(true);
    // The window and the icon go before the menu the icon points to.
    m_optionsForm.reset();
    m_form.reset();
    delete FTrayIcon;
}

TfrmMain &TrayController::settingsForm()
{
    if (!m_form) {
        m_form = std::make_unique<TfrmMain>(m_prjInfo, m_hooks,
                                            [this](QWidget *parent) { return closeQuery(parent); });
        m_form->showCountdown(countdown().position(), countdown().maximum());
        m_form->showStatus(plainCounting() ? QString() : m_policy.statusText());
        connect(this, &TrayController::countdownChanged, m_form.get(), &TfrmMain::showCountdown);
        connect(this, &TrayController::statusChanged, m_form.get(), &TfrmMain::showStatus);
        connect(m_form.get(), &TfrmMain::intervalSaved, this, &TrayController::applyInterval);
        connect(m_form.get(), &TfrmMain::closeAccepted, this, &TrayController::endProgram);
    }
    return *m_form;
}

void TrayController::showBreakOptions()
{
    if (!m_optionsForm) {
        m_optionsForm = std::make_unique<TfrmBreakOptions>(m_prjInfo, m_hooks.reportError);
        connect(m_optionsForm.get(), &TfrmBreakOptions::optionsSaved, this,
                &TrayController::applyBreakOptions);
    }
    // A window opened afresh shows what is stored now; one already open keeps what the user
    // is typing.
    if (!m_optionsForm->isVisible())
        m_optionsForm->load();
    m_optionsForm->show();
    m_optionsForm->raise();
    m_optionsForm->activateWindow();
}

void TrayController::applyBreakOptions()
{
    m_policy.setOptions(policyOptions(m_prjInfo, m_notice));
    // As at start: AwayAfter 0 turns natural breaks off and leaves the backends' own default.
    if (m_prjInfo.awayAfter() > 0)
        m_session.setIdleThreshold(qint64(m_prjInfo.awayAfter()) * 1000);
    // A break held by a hold just turned off comes now, not at the next fact change.
    act(m_policy.update(sessionFacts()));
}

void TrayController::AddTrayIcon()
{
    FTrayIcon->show();
}

void TrayController::removeTrayIcon()
{
    FTrayIcon->hide();
}

void TrayController::announceFirstStart()
{
    // The folder may be a large tree on a slow disk: the walk must not hold up the start.
    m_cancelCheck = std::make_shared<std::atomic_bool>(false);
    m_folderCheck = new QFutureWatcher<PictureFolderState>(this);
    connect(m_folderCheck, &QFutureWatcherBase::finished, this,
            &TrayController::firstStartChecked);
    m_folderCheck->setFuture(
        QtConcurrent::run([folder = m_prjInfo.dirImage(), cancel = m_cancelCheck] {
            return checkPictureFolder(folder, listFolder, cancel.get());
        }));
}

void TrayController::firstStartChecked()
{
    // The program may be on its way out by now.
    if (!FTrayIcon->isVisible())
        return;
    const QString text = firstStartText(m_policy.minutesLeft(), m_folderCheck->result(),
                                        m_prjInfo.dirImage());
    if (m_hooks.trayMessage)
        m_hooks.trayMessage(TqzPrjInfo::TitleText(), text, QSystemTrayIcon::Information);
    else
        FTrayIcon->showMessage(TqzPrjInfo::TitleText(), text, QSystemTrayIcon::Information);
}

void TrayController::RestoreFromTray()
{
    settingsForm().RestoreFromTray();
}

void TrayController::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        RestoreFromTray();
}

void TrayController::updateNextBreakLine()
{
    m_nextBreakAction->setText(m_policy.statusText());
}

BreakPolicy::Facts TrayController::sessionFacts() const
{
    BreakPolicy::Facts facts;
    // An idle inhibitor (a film playing) means someone is there, input or not; it never
    // holds a break.
    if (m_session.idleInhibited() != SessionState::Known::Yes) {
        facts.idle = known(m_session.idle());
        facts.idleSince = m_session.idleSince();
    } else {
        facts.idle = BreakPolicy::Known::No;
    }
    facts.locked = known(m_session.locked());
    facts.fullscreen = known(m_session.fullscreen());
    facts.doNotDisturb = known(m_session.doNotDisturb());
    facts.cameraInUse = known(m_session.cameraInUse());
    facts.microphoneInUse = known(m_session.microphoneInUse());
    return facts;
}

bool TrayController::plainCounting() const
{
    return m_policy.phase() == BreakPolicy::Phase::Counting && !m_policy.away();
}

void TrayController::countdownMoved()
{
    // Every road away from the notice phase passes here: the break started, postponed,
    // skipped, held, a pause, a natural break. Nobody reads a notice while away either; it
    // comes again with its whole time when the person is back.
    if (m_noticeUp && (m_policy.phase() != BreakPolicy::Phase::Notice || m_policy.away())) {
        m_noticeUp = false;
        m_notice->close();
    }
    updateNextBreakLine();
    updatePauseLook();
    if (const QString status = m_policy.statusText(); status != m_loggedStatus) {
        m_loggedStatus = status;
        logPolicy(QStringLiteral("status: ") + status);
    }
    Q_EMIT countdownChanged(countdown().position(), countdown().maximum());
    Q_EMIT statusChanged(plainCounting() ? QString() : m_policy.statusText());
}

void TrayController::updatePauseLook()
{
    const bool paused = m_policy.phase() == BreakPolicy::Phase::Paused;
    m_pauseMenu->setPaused(paused);
    // Only on a change: a tray redraws the icon on every set.
    if (paused == m_pausedLook)
        return;
    m_pausedLook = paused;
    // The tooltip stays the title; the status line in the menu says until when.
    FTrayIcon->setIcon(paused ? PausedIcon(LoadMainIcon(16)) : LoadMainIcon(16));
}

void TrayController::pauseChanged()
{
    // A pause starts a fresh interval afterwards: a postponed or skipped break is gone.
    clearDeferred();
    try {
        m_prjInfo.SetPauseUntil(m_policy.pause());
    } catch (const PalvoraError &error) {
        // The pause holds in memory either way; only the restart would not know of it.
        const QString consequence =
            m_policy.pause().kind() == BreakPause::Kind::None
                ? QStringLiteral("Breaks are back on, but Palvora will pause them again when it "
                                 "starts next time")
                : QStringLiteral("Breaks are paused, but Palvora will not remember the pause "
                                 "when it starts next time");
        m_hooks.reportError(nullptr, error.message() + QStringLiteral(". ") + consequence);
    }
    countdownMoved();
    armDeadline();
}

void TrayController::restoreDeferred()
{
    const BreakDeferred &stored = m_prjInfo.breakDeferred();
    if (stored.isValid() && m_policy.restoreDeferred(stored.dueUtc(), stored.postponesInRow()))
        return;
    // Past, unreadable or outrun by a pause: it only misleads the next start.
    clearDeferred();
}

void TrayController::storeDeferred()
{
    const std::optional<QDateTime> due = m_policy.nextBreakUtc();
    try {
        if (due)
            m_prjInfo.SetBreakDeferred(BreakDeferred(*due, m_policy.postponesInRow()));
        else
            clearDeferred();
    } catch (const PalvoraError &error) {
        // The postpone holds in memory; only a restart would bring the break back early.
        std::fprintf(stderr, "Palvora: %s\n", qPrintable(error.message()));
        std::fflush(stderr);
    }
}

void TrayController::clearDeferred()
{
    if (!m_prjInfo.breakDeferredStored())
        return;
    try {
        m_prjInfo.SetBreakDeferred(BreakDeferred());
    } catch (const PalvoraError &error) {
        // A stale value lies in the past by the time it is read, or is brought in to one
        // interval: it cannot put a break off for long.
        std::fprintf(stderr, "Palvora: %s\n", qPrintable(error.message()));
        std::fflush(stderr);
    }
}

void TrayController::postponeBreak()
{
    if (!m_policy.postpone()) {
        logPolicy(QStringLiteral("postpone refused"));
        return;
    }
    logPolicy(QStringLiteral("postponed (%1 in a row)").arg(m_policy.postponesInRow()));
    storeDeferred();
    countdownMoved();
    armDeadline();
}

void TrayController::skipBreak()
{
    logPolicy(QStringLiteral("break skipped"));
    m_policy.skip();
    storeDeferred();
    countdownMoved();
    armDeadline();
}

void TrayController::tmrCenterTimer()
{
    act(m_policy.minuteTick(sessionFacts()));
}

void TrayController::policyDeadline()
{
    act(m_policy.update(sessionFacts()));
}

void TrayController::act(BreakPolicy::Action action)
{
    logAction(action);
    if (action == BreakPolicy::Action::PauseEnded) {
        // The pause is over in memory either way; a stale PauseUntil left in the file lies in
        // the past and pauses nothing at the next start.
        try {
            m_prjInfo.SetPauseUntil(BreakPause());
        } catch (const PalvoraError &error) {
            std::fprintf(stderr, "Palvora: %s\n", error.what());
            std::fflush(stderr);
        }
    }
    if (action == BreakPolicy::Action::BreakDue || action == BreakPolicy::Action::NaturalBreakTaken
        || action == BreakPolicy::Action::PauseEnded)
        clearDeferred();
    countdownMoved();
    armDeadline();
    if (action == BreakPolicy::Action::BreakDue)
        launchBreak();
    else if (action == BreakPolicy::Action::NoticeDue)
        showNotice();
}

void TrayController::showNotice()
{
    if (!m_notice)
        return;
    // A notice behind a break would run out unread, and its break would find the other still
    // on the screen: it waits for that break to end and then runs whole.
    if (m_policy.noticeWaiting() || m_hooks.breakRunning()) {
        if (!m_policy.noticeWaiting()) {
            m_policy.noticeWaits();
            logPolicy(QStringLiteral("notice waits: a break is on the screen"));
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
    logPolicy(QStringLiteral("notice shown: break in %1 s%2%3")
                  .arg(left)
                  .arg(m_policy.canPostpone() ? QStringLiteral(", postpone offered")
                                              : QStringLiteral(", no postpone"))
                  .arg(capText.isEmpty() ? QString() : QStringLiteral(", ") + capText));
    m_notice->show(int(std::min<qint64>(left, INT_MAX)), m_policy.canPostpone(),
                   m_prjInfo.breakOptions().postponeMinutes, capText);
}

void TrayController::noticeAfterBreak()
{
    if (!m_policy.noticeWaiting()) {
        m_breakEndPoll->stop();
        return;
    }
    if (m_hooks.breakRunning())
        return;
    m_breakEndPoll->stop();
    logPolicy(QStringLiteral("the break on the screen has ended"));
    m_policy.noticeShown();
    countdownMoved();
    armDeadline();
    showNotice();
}

void TrayController::startBreakNow()
{
    logPolicy(QStringLiteral("start now"));
    act(m_policy.startNow());
}

void TrayController::armDeadline()
{
    const std::optional<qint64> deadline = m_policy.nextDeadlineMs();
    if (deadline != m_loggedDeadline) {
        m_loggedDeadline = deadline;
        if (deadline) {
            const qint64 in = *deadline - m_clock.monotonicMs();
            logPolicy(QStringLiteral("next deadline in %1 s (monotonic %2 s, %3)")
                          .arg(in / 1000.0, 0, 'f', 1)
                          .arg(*deadline / 1000.0, 0, 'f', 3)
                          .arg(m_clock.nowUtc().addMSecs(in).toString(Qt::ISODateWithMs)));
        } else {
            logPolicy(QStringLiteral("no deadline"));
        }
    }
    if (!deadline) {
        m_deadlineTimer->stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(*deadline - m_clock.monotonicMs(), 0, INT_MAX);
    m_deadlineTimer->start(int(wait));
}

void TrayController::launchBreak()
{
    // One break at a time: with a short interval and a long break, or during a preview, the
    // next one would otherwise open on top of the one still on the screen.
    if (m_hooks.breakRunning()) {
        logPolicy(QStringLiteral("break due, but one is still on the screen: skipped"));
        std::fputs("Palvora: a break is still on the screen; the one due now is skipped\n",
                   stderr);
        std::fflush(stderr);
        return;
    }
    // A failed launch is not reported: the next attempt comes one interval later anyway.
    const bool started = m_hooks.launchShow();
    logPolicy(started ? QStringLiteral("break started") : QStringLiteral("break could not start"));
}

void TrayController::takeBreakNow()
{
    logPolicy(QStringLiteral("break taken now from the tray"));
    // The break the user asks for may be on the screen already, behind a window.
    if (!m_hooks.bringBreakForward())
        m_hooks.launchShow();
    // The break itself is launched above; the policy only starts counting afresh.
    m_policy.startNow();
    clearDeferred();
    countdownMoved();
    armDeadline();
}

void TrayController::applyInterval(int minutes)
{
    m_policy.setIntervals(minutes, m_prjInfo.showDuration());
    countdownMoved();
}

bool TrayController::closeQuery(QWidget *parent)
{
    if (m_askingToClose)
        return false;
    if (m_prjInfo.ReadConfirmExit()) {
        m_askingToClose = true;
        const bool confirmed = m_hooks.confirmExit(parent);
        m_askingToClose = false;
        return confirmed;
    }
    return true;
}

void TrayController::quit()
{
    // The window, when there is one, asks through its close box, which also hides it.
    if (m_form) {
        m_form->close();
        return;
    }
    if (closeQuery(nullptr))
        endProgram();
}

void TrayController::endProgram()
{
    tmrCenter->stop();
    m_deadlineTimer->stop();
    m_breakEndPoll->stop();
    if (m_noticeUp) {
        m_noticeUp = false;
        m_notice->close();
    }
    removeTrayIcon();
    Q_EMIT quitAccepted();
}

#ifndef QT_NO_SESSIONMANAGER
void TrayController::commitData(QSessionManager &manager)
{
    // The same question as closing the window; without leave to ask we let the session end.
    if (m_prjInfo.ReadConfirmExit() && manager.allowsInteraction()) {
        const bool confirmed = m_hooks.confirmExit(m_form.get());
        manager.release();
        if (!confirmed) {
            manager.cancel();
            return;
        }
    }
    removeTrayIcon();
}
#endif

void TrayController::logPolicy(const QString &what) const
{
    if (!lcPolicy().isInfoEnabled())
        return;
    qCInfo(lcPolicy).noquote() << QStringLiteral("[%1 s, %2] %3")
                                      .arg(m_clock.monotonicMs() / 1000.0, 0, 'f', 3)
                                      .arg(m_clock.nowUtc().toString(Qt::ISODateWithMs), what);
}

void TrayController::logFacts(const BreakPolicy::Facts &facts)
{
    if (!lcPolicy().isInfoEnabled())
        return;
    const auto text = [](BreakPolicy::Known known) {
        return known == BreakPolicy::Known::Yes  ? QStringLiteral("yes")
               : known == BreakPolicy::Known::No ? QStringLiteral("no")
                                                 : QStringLiteral("unknown");
    };
    const auto say = [&](const char *name, BreakPolicy::Known now, BreakPolicy::Known before) {
        if (now != before)
            logPolicy(QStringLiteral("fact %1: %2").arg(QLatin1String(name), text(now)));
    };
    const BreakPolicy::Facts &was = m_loggedFacts;
    if (facts.idle != was.idle || facts.idleSince != was.idleSince) {
        QString since;
        if (facts.idleSince)
            since = QStringLiteral(" (last input %1 s ago)")
                        .arg((m_clock.monotonicMs() - *facts.idleSince) / 1000.0, 0, 'f', 1);
        logPolicy(QStringLiteral("fact idle: %1%2").arg(text(facts.idle), since));
    }
    say("locked", facts.locked, was.locked);
    say("full-screen window", facts.fullscreen, was.fullscreen);
    say("Do Not Disturb", facts.doNotDisturb, was.doNotDisturb);
    say("camera in use", facts.cameraInUse, was.cameraInUse);
    say("microphone in use", facts.microphoneInUse, was.microphoneInUse);
    m_loggedFacts = facts;
}

void TrayController::logAction(BreakPolicy::Action action) const
{
    switch (action) {
    case BreakPolicy::Action::None:
        return;
    case BreakPolicy::Action::Counted:
        logPolicy(QStringLiteral("a minute counted: %1 min left").arg(m_policy.minutesLeft()));
        return;
    case BreakPolicy::Action::Stopped:
        logPolicy(QStringLiteral("count stopped: away"));
        return;
    case BreakPolicy::Action::NaturalBreakTaken:
        logPolicy(QStringLiteral("natural break: away for a break's length"));
        return;
    case BreakPolicy::Action::NoticeDue:
        logPolicy(QStringLiteral("break due: notice"));
        return;
    case BreakPolicy::Action::BreakDue:
        logPolicy(QStringLiteral("break due: start"));
        return;
    case BreakPolicy::Action::BreakHeld:
        logPolicy(QStringLiteral("break due: held"));
        return;
    case BreakPolicy::Action::PauseEnded:
        logPolicy(QStringLiteral("pause ended"));
        return;
    }
}
