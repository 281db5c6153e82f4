#pragma once

#include "BreakCountdown.h"
#include "TfrmMainHooks.h"

#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSessionManager;
class QSpinBox;
class QTimer;
class QToolButton;
class TqzPrjInfo;

// The settings window of the resident program. It is created hidden and reached through the
// tray icon; while it exists it owns that icon and the minute countdown that starts the
// breaks. Closing it (once allowed) ends the program: closeAccepted() tells the entry.
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(TqzPrjInfo &prjInfo, TfrmMainHooks hooks = {}, QWidget *parent = nullptr);
    ~TfrmMain() override;

    QSystemTrayIcon *trayIcon() const { return FTrayIcon; }
    const BreakCountdown &countdown() const { return m_countdown; }

    // Whether the program may end now: asks when ConfirmExit is set, and on yes takes the
    // tray icon away.
    bool FormCloseQuery();

    // Builds and fills the window's controls the first time they are needed (showing the
    // window does it); the tray icon and the countdown exist from the start.
    void ensureControls();

public Q_SLOTS:
    // Shows the window (centred the first time) and brings it to the front.
    void RestoreFromTray();
    // One minute has passed.
    void tmrCenterTimer();
    // A break now, from the tray menu; the next one comes a full interval later.
    void takeBreakNow();

    void btnOKClick();
    void btnPreviewClick();
    void btnChangeDirClick();

Q_SIGNALS:
    // The window was allowed to close: the program should end.
    void closeAccepted();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void FormCreate();
    void AddTrayIcon();
    void removeTrayIcon();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void updateNextBreakLine();
    void updateImgDirCaption();
    void labHomeUrlClick();
    void labHomeUrlMouseEnter();
    void labHomeUrlMouseLeave();
#ifndef QT_NO_SESSIONMANAGER
    void commitData(QSessionManager &manager);
#endif

    TqzPrjInfo &m_prjInfo;
    TfrmMainHooks m_hooks;
    BreakCountdown m_countdown;
    bool m_placed = false;
    bool m_askingToClose = false;

    QPushButton *btnOK = nullptr;
    QProgressBar *barTimer = nullptr;
    QLabel *Label1 = nullptr;
    QTimer *tmrCenter = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QSpinBox *spnAlarmTime = nullptr;
    QSpinBox *spnShowtime = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *btnPreview = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *labImgDir = nullptr;
    QToolButton *btnChangeDir = nullptr;
    QCheckBox *chkAutoStart = nullptr;
    QLabel *Label4 = nullptr;
    QSpinBox *spnChangePicture = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;

    QSystemTrayIcon *FTrayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_nextBreakAction = nullptr;
};
