#include "tray/TrayController.h"

#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/TfrmBreakOptions.h"
#include "forms/TfrmMain.h"
#include "platform/MainIcon.h"
#include "tray/PauseMenu.h"
#include "tray/PausedIcon.h"

#include <QAction>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QtConcurrentRun>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace {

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

TrayController::TrayController(TqzPrjInfo &prjInfo, SessionState &session, ProgramServices hooks,
                               const BreakPolicy::Clock &clock, BreakNotice *notice,
                               EventSound *sound, QObject *parent)
    : QObject(parent), m_prjInfo(prjInfo), m_hooks(std::move(hooks))
{
    // Before anything here could write it.
    const bool firstStart = !QFileInfo::exists(prjInfo.IniFileName());
    BreakScheduler::Hooks scheduling;
    scheduling.launchShow = m_hooks.launchShow;
    scheduling.breakRunning = m_hooks.breakRunning;
    scheduling.bringBreakForward = m_hooks.bringBreakForward;
    scheduling.endBreak = m_hooks.endBreak;
    scheduling.record = m_hooks.recordHistory;
    // Nothing of ours is on the screen to own the box: the tray has no window.
    scheduling.reportError = [report = m_hooks.reportError](const QString &message) {
        report(nullptr, message);
    };
    m_scheduler = new BreakScheduler(prjInfo, session, scheduling, clock, notice, sound, this);

    // At start only the icon, its menu and the countdown: the resident copy idles in the tray
    // nearly all day, and the settings window is built the first time it is asked for.
    FTrayIcon = new QSystemTrayIcon(LoadMainIcon(16), this);
    FTrayIcon->setToolTip(TqzPrjInfo::TitleText());
    buildMenu();
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TrayController::trayActivated);
    // Without a tray host on the session bus, Qt's only way into a tray is X11's XEmbed, which
    // also docks the icon when a host turns up later. Elsewhere (Wayland) there is no such way,
    // and showing the icon only makes Qt warn about the X11 signal it cannot watch.
    const bool trayHost = m_hooks.trayAvailable();
    if (trayHost
        || QGuiApplication::platformName().compare(QLatin1String("xcb"), Qt::CaseInsensitive)
            == 0)
        AddTrayIcon();

    showStatus(m_scheduler->status());
    connect(m_scheduler, &BreakScheduler::statusChanged, this, &TrayController::showStatus);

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

void TrayController::buildMenu()
{
    m_trayMenu = std::make_unique<QMenu>();
    m_nextBreakAction = m_trayMenu->addAction(QString());
    m_nextBreakAction->setEnabled(false);
    auto *strictLine = m_trayMenu->addAction(QStringLiteral("Breaks are strict: no Close, no Skip"));
    strictLine->setEnabled(false);
    const auto showStrict = [this, strictLine] {
        strictLine->setVisible(m_prjInfo.breakOptions().strictBreaks != 0);
    };
    showStrict();
    connect(&m_prjInfo, &TqzPrjInfo::breakOptionsChanged, strictLine, showStrict);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Settings…"), this, &TrayController::RestoreFromTray);
    m_trayMenu->addAction(QStringLiteral("Take a break now"), m_scheduler,
                          &BreakScheduler::takeBreakNow);
    m_pauseMenu = new PauseMenu(*m_trayMenu, this);
    connect(m_pauseMenu, &PauseMenu::pauseForRequested, m_scheduler, &BreakScheduler::pauseFor);
    connect(m_pauseMenu, &PauseMenu::pauseUntilTomorrowRequested, m_scheduler,
            &BreakScheduler::pauseUntilTomorrow);
    connect(m_pauseMenu, &PauseMenu::pauseUntilResumedRequested, m_scheduler,
            &BreakScheduler::pauseUntilResumed);
    connect(m_pauseMenu, &PauseMenu::resumeRequested, m_scheduler, &BreakScheduler::resume);
    m_trayMenu->addAction(QStringLiteral("Break options…"), this,
                          &TrayController::showBreakOptions);
    if (m_hooks.showHistory) {
        // The tray has no window to own it: the history window stands on its own.
        m_trayMenu->addAction(QStringLiteral("Break history…"), this,
                              [show = m_hooks.showHistory] { show(nullptr); });
    }
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Quit"), this, &TrayController::quit);
    // "Break in 20 s" moves between the scheduler's words: the line is read as the menu opens.
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &TrayController::updateNextBreakLine);
    FTrayIcon->setContextMenu(m_trayMenu.get());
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
        TfrmMain *form = m_form.get();
        const auto show = [form](const BreakScheduler::Status &status) {
            form->showCountdown(status.position, status.maximum);
            form->showStatus(status.detail);
        };
        show(m_scheduler->status());
        connect(m_scheduler, &BreakScheduler::statusChanged, form, show);
        connect(form, &TfrmMain::closeAccepted, this, &TrayController::endProgram);
    }
    return *m_form;
}

void TrayController::showBreakOptions()
{
    if (!m_optionsForm)
        m_optionsForm = std::make_unique<TfrmBreakOptions>(m_prjInfo, m_hooks.reportError);
    // A window opened afresh shows what is stored now; one already open keeps what the user
    // is typing.
    if (!m_optionsForm->isVisible())
        m_optionsForm->load();
    m_optionsForm->show();
    m_optionsForm->raise();
    m_optionsForm->activateWindow();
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
    const QString text = firstStartText(m_scheduler->policy().minutesLeft(), m_folderCheck->result(),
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
    m_nextBreakAction->setText(m_scheduler->status().text);
}

void TrayController::showStatus(const BreakScheduler::Status &status)
{
    m_nextBreakAction->setText(status.text);
    m_pauseMenu->setPaused(status.paused);
    // Only on a change: a tray redraws the icon on every set.
    if (status.paused == m_pausedLook)
        return;
    m_pausedLook = status.paused;
    // The tooltip stays the title; the status line in the menu says until when.
    FTrayIcon->setIcon(status.paused ? PausedIcon(LoadMainIcon(16)) : LoadMainIcon(16));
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
    // Once: the application's quit closes the windows still open, the settings window's
    // close among them, which would end the program a second time.
    if (m_ended)
        return;
    m_ended = true;
    m_scheduler->stop();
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
