#pragma once

#include "forms/ProgramServices.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class TqzPrjInfo;

// The settings window of the resident program. The tray controller builds it the first time it
// is shown and keeps it; it exists fully, controls filled, or not at all. Closing it ends the
// program once the controller's exit question allows it (closeAccepted()).
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    // The exit question is the tray controller's: it knows whether one is already open.
    using ExitQuestion = std::function<bool(QWidget *parent)>;
    TfrmMain(TqzPrjInfo &prjInfo, const ProgramServices &hooks, ExitQuestion exitQuestion,
             QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Whether the program may end now (the ConfirmExit question).
    bool FormCloseQuery();

public Q_SLOTS:
    // Shows the window (centred the first time) and brings it to the front.
    void RestoreFromTray();
    // The countdown moved: the bar follows it.
    void showCountdown(int position, int maximum);
    // What the countdown alone does not say (a held break, a pause, a postpone): shown on the
    // bar instead of "Next break in N min"; empty for the plain count again.
    void showStatus(const QString &status);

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
    void FormCreate();
    void createControls();
    void createWidgets();
    void createLabels();
    void layoutControls();
    void savePeriods(qint32 alarmMinutes, qint32 showSeconds, qint32 changeSeconds);
    void updateImgDirCaption();
    void updateBarText();
    void labHomeUrlClick();
    void labHomeUrlMouseEnter();
    void labHomeUrlMouseLeave();

    TqzPrjInfo &m_prjInfo;
    const ProgramServices &m_hooks;
    ExitQuestion m_exitQuestion;
    bool m_placed = false;
    QString m_status;
    int m_minutesLeft = 1;

    QPushButton *btnOK = nullptr;
    QProgressBar *barTimer = nullptr;
    QLabel *Label1 = nullptr;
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
};
