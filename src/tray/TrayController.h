#pragma once

#include "core/breaks/BreakPolicy.h"
#include "core/walk/PictureFolderCheck.h"
#include "forms/TfrmMainHooks.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <atomic>
#include <memory>
#include <optional>

class BreakNotice;
class PauseMenu;
class QAction;
template<typename T>
class QFutureWatcher;
class QMenu;
class QSessionManager;
class QTimer;
class QWidget;
class SessionState;
class TfrmBreakOptions;
class TfrmMain;
class TqzPrjInfo;

// The resident program's day: the tray icon and its menu, the minute timer and the break policy
// that starts the breaks (fed with what `session` knows of the person's session), the
// session's log-off question. It lives from start to end; the
// settings window (TfrmMain) is built the first time it is shown, so the idle program stays
// small. Ending the program is decided here: quitAccepted() tells the entry. On the first
// start (no settings file yet) the icon says where the program is, when the first break comes
// and whether the picture folder needs choosing.
class TrayController : public QObject
{
    Q_OBJECT

public:
    // `session`, `clock` and `notice` outlive the controller; tests pass a fake of each.
    // Without a notice, breaks come without one (PreBreakNotice is taken as 0).
    TrayController(TqzPrjInfo &prjInfo, SessionState &session, TfrmMainHooks hooks = {},
                   const BreakPolicy::Clock &clock = Clock::system(),
                   BreakNotice *notice = nullptr, QObject *parent = nullptr);
    ~TrayController() override;

    QSystemTrayIcon *trayIcon() const { return FTrayIcon; }
    const BreakCountdown &countdown() const { return m_policy.countdown(); }
    const BreakPolicy &policy() const { return m_policy; }
    // The settings window, or null while it has not been needed yet.
    TfrmMain *form() const { return m_form.get(); }
    // The settings window, built (hidden) when it does not exist yet.
    TfrmMain &settingsForm();
    // The "Break options" window, or null while it has not been opened yet.
    TfrmBreakOptions *breakOptionsForm() const { return m_optionsForm.get(); }

    // The exit question, when ConfirmExit asks for it: true when the program may end. A second
    // request while the question is open (Quit from the menu, say) waits for the first answer
    // instead of stacking another box.
    bool closeQuery(QWidget *parent);

public Q_SLOTS:
    // Shows the settings window and brings it to the front.
    void RestoreFromTray();
    // One minute has passed.
    void tmrCenterTimer();
    // A break now, from the tray menu; the next one comes a full interval later.
    void takeBreakNow();
    // Quit from the tray menu: the same road as the settings window's close box.
    void quit();
    // A new interval was saved: the running countdown follows it at once.
    void applyInterval(int minutes);
    // The moment the policy asked to be looked at again has come (a held break's cap, the end
    // of an absence long enough to be a break).
    void policyDeadline();
    // Opens the "Break options" window, or brings it to the front when it is open already.
    void showBreakOptions();
    // The break options were saved: the running policy and the session follow them now.
    void applyBreakOptions();
    // The notice's choices: the break at once, a few minutes later, or not this time.
    // Postpone and Skip are stored (BreakDeferred), so that quitting and starting again
    // neither brings the break back early nor gives a fresh set of postpones. A postpone the
    // policy refuses (none left, nothing due) changes nothing.
    void startBreakNow();
    void postponeBreak();
    void skipBreak();

Q_SIGNALS:
    // After every change of the countdown, for the settings window's bar.
    void countdownChanged(int position, int maximum);
    // With it, what the countdown alone does not say (a held break, a pause, a postpone, away),
    // in the policy's words; empty while minutes simply count.
    void statusChanged(const QString &status);
    // Leave to end was given: the icon has left the tray, the program should end.
    void quitAccepted();

private:
    void AddTrayIcon();
    void removeTrayIcon();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void countdownMoved();
    // Minutes count and nothing else is going on: the countdown says all.
    bool plainCounting() const;
    void updateNextBreakLine();
    BreakPolicy::Facts sessionFacts() const;
    // Carries out what the policy answered, then re-arms the deadline timer.
    void act(BreakPolicy::Action action);
    void launchBreak();
    void showNotice();
    // A notice that fell due while a break was on the screen: looked at every second until
    // that break has gone, then shown with its whole time.
    void noticeAfterBreak();
    void armDeadline();
    // One line of palvora.policy, with the monotonic and the wall time.
    void logPolicy(const QString &what) const;
    void logFacts(const BreakPolicy::Facts &facts);
    void logAction(BreakPolicy::Action action) const;
    void endProgram();
    // After a pause or resume from the tray menu: PauseUntil is stored, the icon and the
    // menu follow.
    void pauseChanged();
    void updatePauseLook();
    void restoreDeferred();
    void storeDeferred();
    void clearDeferred();
    // First start: once the picture folder is checked (on a worker), a word from the tray.
    void announceFirstStart();
    void firstStartChecked();
#ifndef QT_NO_SESSIONMANAGER
    void commitData(QSessionManager &manager);
#endif

    TqzPrjInfo &m_prjInfo;
    TfrmMainHooks m_hooks;
    SessionState &m_session;
    const BreakPolicy::Clock &m_clock;
    BreakPolicy m_policy;
    bool m_askingToClose = false;
    BreakNotice *m_notice = nullptr;
    bool m_noticeUp = false;

    QSystemTrayIcon *FTrayIcon = nullptr;
    // A menu is a widget and cannot be our child object: owned here.
    std::unique_ptr<QMenu> m_trayMenu;
    QAction *m_nextBreakAction = nullptr;
    PauseMenu *m_pauseMenu = nullptr;
    bool m_pausedLook = false;
    QTimer *tmrCenter = nullptr;
    QTimer *m_deadlineTimer = nullptr;
    QTimer *m_breakEndPoll = nullptr;
    // What was last logged, so that only changes are.
    BreakPolicy::Facts m_loggedFacts;
    QString m_loggedStatus;
    std::optional<qint64> m_loggedDeadline;
    QFutureWatcher<PictureFolderState> *m_folderCheck = nullptr;
    // Tells a check still walking a large tree to stop when the controller goes.
    std::shared_ptr<std::atomic_bool> m_cancelCheck;
    std::unique_ptr<TfrmMain> m_form;
    std::unique_ptr<TfrmBreakOptions> m_optionsForm;
};
