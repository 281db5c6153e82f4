#pragma once

#include "core/walk/PictureFolderCheck.h"
#include "forms/ProgramServices.h"
#include "tray/BreakScheduler.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <atomic>
#include <memory>

class BreakNotice;
class EventSound;
class PauseMenu;
class QAction;
template<typename T>
class QFutureWatcher;
class QMenu;
class QSessionManager;
class QWidget;
class SessionState;
class TfrmBreakOptions;
class TfrmMain;
class TqzPrjInfo;

// The resident program in the tray: the icon and its menu, which show what the break
// scheduler says and pass the menu's choices on to it, and the session's log-off question. It
// lives from start to end; the settings window (TfrmMain) is built the first time it is shown,
// so the idle program stays small. Ending the program is decided here: quitAccepted() tells
// the entry. On the first start (no settings file yet) the icon says where the program is,
// when the first break comes and whether the picture folder needs choosing.
class TrayController : public QObject
{
    Q_OBJECT

public:
    // `session`, `clock`, `notice` and `sound` outlive the controller; tests pass a fake of
    // each. Every service in `hooks` is set (ProgramServices::withDefaults() fills what a
    // caller leaves empty). Without a notice, breaks come without one (PreBreakNotice is taken
    // as 0); without a sound, silently.
    TrayController(TqzPrjInfo &prjInfo, SessionState &session, ProgramServices hooks,
                   const BreakPolicy::Clock &clock = Clock::system(),
                   BreakNotice *notice = nullptr, EventSound *sound = nullptr,
                   QObject *parent = nullptr);
    ~TrayController() override;

    QSystemTrayIcon *trayIcon() const { return FTrayIcon; }
    // What drives the breaks; the tray only shows it and forwards the menu's choices.
    BreakScheduler &scheduler() const { return *m_scheduler; }
    const BreakCountdown &countdown() const { return m_scheduler->countdown(); }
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
    // Quit from the tray menu: the same road as the settings window's close box.
    void quit();
    // Opens the "Break options" window, or brings it to the front when it is open already.
    void showBreakOptions();
    // The system asks the program to end (a signal at logout or shutdown): no question, the
    // road of an accepted quit.
    void endProgram();

Q_SIGNALS:
    // Leave to end was given: the icon has left the tray, the program should end.
    void quitAccepted();

private:
    void buildMenu();
    void AddTrayIcon();
    void removeTrayIcon();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // The scheduler's word on the menu's first line and on the icon.
    void showStatus(const BreakScheduler::Status &status);
    void updateNextBreakLine();
    // First start: once the picture folder is checked (on a worker), a word from the tray.
    void announceFirstStart();
    void firstStartChecked();
#ifndef QT_NO_SESSIONMANAGER
    void commitData(QSessionManager &manager);
#endif

    TqzPrjInfo &m_prjInfo;
    ProgramServices m_hooks;
    BreakScheduler *m_scheduler = nullptr;
    bool m_ended = false;
    bool m_askingToClose = false;

    QSystemTrayIcon *FTrayIcon = nullptr;
    // A menu is a widget and cannot be our child object: owned here.
    std::unique_ptr<QMenu> m_trayMenu;
    QAction *m_nextBreakAction = nullptr;
    PauseMenu *m_pauseMenu = nullptr;
    bool m_pausedLook = false;
    QFutureWatcher<PictureFolderState> *m_folderCheck = nullptr;
    // Tells a check still walking a large tree to stop when the controller goes.
    std::shared_ptr<std::atomic_bool> m_cancelCheck;
    std::unique_ptr<TfrmMain> m_form;
    std::unique_ptr<TfrmBreakOptions> m_optionsForm;
};
