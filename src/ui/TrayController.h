#pragma once

#include "BreakPolicy.h"
#include "PictureFolderCheck.h"
#include "TfrmMainHooks.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <atomic>
#include <memory>

class BreakNotice;
class QAction;
template<typename T>
class QFutureWatcher;
class QMenu;
class QSessionManager;
class QTimer;
class QWidget;
class SessionState;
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
                   const BreakPolicy::Clock &clock = BreakPolicy::systemClock(),
                   BreakNotice *notice = nullptr, QObject *parent = nullptr);
    ~TrayController() override;

    QSystemTrayIcon *trayIcon() const { return FTrayIcon; }
    const BreakCountdown &countdown() const { return m_policy.countdown(); }
    const BreakPolicy &policy() const { return m_policy; }
    // The settings window, or null while it has not been needed yet.
    TfrmMain *form() const { return m_form.get(); }
    // The settings window, built (hidden) when it does not exist yet.
    TfrmMain &settingsForm();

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
    // The notice's choices: the break at once, a few minutes later, or not this time.
    void startBreakNow();
    void postponeBreak();
    void skipBreak();

Q_SIGNALS:
    // After every change of the countdown, for the settings window's bar.
    void countdownChanged(int position, int maximum);
    // Leave to end was given: the icon has left the tray, the program should end.
    void quitAccepted();

private:
    void AddTrayIcon();
    void removeTrayIcon();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void countdownMoved();
    void updateNextBreakLine();
    BreakPolicy::Facts sessionFacts() const;
    // Carries out what the policy answered, then re-arms the deadline timer.
    void act(BreakPolicy::Action action);
    void launchBreak();
    void showNotice();
    void armDeadline();
    void endProgram();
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
    QTimer *tmrCenter = nullptr;
    QTimer *m_deadlineTimer = nullptr;
    QFutureWatcher<PictureFolderState> *m_folderCheck = nullptr;
    // Tells a check still walking a large tree to stop when the controller goes.
    std::shared_ptr<std::atomic_bool> m_cancelCheck;
    std::unique_ptr<TfrmMain> m_form;
};
