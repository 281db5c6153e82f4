#include "TfrmMain.h"

#include "HomePage.h"
#include "MainIcon.h"
#include "PalvoraError.h"
#include "PathFitMetrics.h"
#include "TqzPrjInfo.h"

#include <QScopeGuard>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace {

constexpr int MinuteMs = 60000;

const QColor LinkColor(128, 128, 128);
const QColor LinkHoverColor(0, 0, 255);

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QSpinBox *makeSpin(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    // Text left below the range (or emptied) becomes the bound when it is read, not the
    // previous value: what the user sees after leaving the box is what OK saves.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return spin;
}

// The value as the box shows it once the user has left it: half-typed text is settled first.
int settledValue(QSpinBox *spin)
{
    spin->interpretText();
    return spin->value();
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

TfrmMain::TfrmMain(TqzPrjInfo &prjInfo, TfrmMainHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_prjInfo(prjInfo), m_hooks(hooks.withDefaults()), m_countdown(prjInfo.alarmBetween())
{
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createControls()
{
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    barTimer = new QProgressBar(this);
    barTimer->setObjectName(QStringLiteral("barTimer"));
    barTimer->setTextVisible(false);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Timer :"));
    Label2 = makeLabel(this, "Label2", QStringLiteral("Interval between Velm time :"));
    Label3 = makeLabel(this, "Label3", QStringLiteral("Velm time duration :"));
    spnAlarmTime = makeSpin(this, "spnAlarmTime", 30, 180);
    spnShowtime = makeSpin(this, "spnShowtime", 1, 10);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnPreview = new QPushButton(QStringLiteral("Preview"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    GroupBox2 = new QGroupBox(QStringLiteral("Image directory"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    labImgDir = makeLabel(GroupBox2, "labImgDir", QString());
    btnChangeDir = new QToolButton(GroupBox2);
    btnChangeDir->setObjectName(QStringLiteral("btnChangeDir"));
    btnChangeDir->setText(QStringLiteral("..."));
    chkAutoStart = new QCheckBox(QStringLiteral("Run program at startup"), this);
    chkAutoStart->setObjectName(QStringLiteral("chkAutoStart"));
    Label4 = makeLabel(this, "Label4", QStringLiteral("Change picture time :"));
    spnChangePicture = makeSpin(this, "spnChangePicture", 5, 60);
    Label5 = makeLabel(this, "Label5", QStringLiteral("min"));
    Label6 = makeLabel(this, "Label6", QStringLiteral("min"));
    Label7 = makeLabel(this, "Label7", QStringLiteral("sec"));
    Label8 = makeLabel(this, "Label8", QUrl(QString::fromLatin1(HomePageUrl)).host());

    // Enter in a spin box must not press a button behind the user's back.
    for (QPushButton *button : {btnOK, btnPreview}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The label gets the room the row leaves; its text is shortened to that room, so a long
    // path never widens the window.
    labImgDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    labImgDir->setMinimumWidth(labImgDir->fontMetrics().averageCharWidth() * 40);
    labImgDir->installEventFilter(this);
    setTextColor(Label8, LinkColor);
    Label8->setCursor(Qt::PointingHandCursor);
    Label8->installEventFilter(this);

    const Qt::Alignment rightAligned = Qt::AlignRight | Qt::AlignVCenter;
    Label3->setAlignment(rightAligned);
    Label4->setAlignment(rightAligned);

    auto *periods = new QGridLayout;
    periods->addWidget(Label2, 0, 0);
    periods->addWidget(spnAlarmTime, 0, 1);
    periods->addWidget(Label5, 0, 2);
    periods->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 3);
    periods->setColumnStretch(3, 1);
    periods->addWidget(Label3, 0, 4);
    periods->addWidget(spnShowtime, 0, 5);
    periods->addWidget(Label6, 0, 6);
    periods->addWidget(Label4, 1, 4);
    periods->addWidget(spnChangePicture, 1, 5);
    periods->addWidget(Label7, 1, 6);

    auto *folderRow = new QHBoxLayout(GroupBox2);
    folderRow->addWidget(labImgDir, 1);
    folderRow->addWidget(btnChangeDir);

    auto *timerRow = new QHBoxLayout;
    timerRow->addWidget(Label1);
    timerRow->addWidget(barTimer, 1);
    timerRow->addSpacing(fontMetrics().averageCharWidth() * 4);
    timerRow->addWidget(chkAutoStart);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(Label8);
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnPreview);
    buttonRow->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(periods);
    layout->addWidget(GroupBox2);
    layout->addLayout(timerRow);
    layout->addWidget(Bevel1);
    layout->addLayout(buttonRow);
    // A dialog-like window: exactly as large as its contents need at the current font.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The progress bar takes no focus in Qt; the rest keeps the window's old order.
    setTabOrder(btnOK, spnAlarmTime);
    setTabOrder(spnAlarmTime, spnShowtime);
    setTabOrder(spnShowtime, btnPreview);
    setTabOrder(btnPreview, btnChangeDir);
    setTabOrder(btnChangeDir, chkAutoStart);
    setTabOrder(chkAutoStart, spnChangePicture);

    connect(btnOK, &QPushButton::clicked, this, &TfrmMain::btnOKClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmMain::btnPreviewClick);
    connect(btnChangeDir, &QToolButton::clicked, this, &TfrmMain::btnChangeDirClick);
}

void TfrmMain::FormCreate()
{
    // The resident copy idles in the tray nearly all day: at start it builds only the tray
    // icon, its menu and the countdown. The window's controls are built the first time the
    // window is needed (ensureControls), which keeps the idle program small.
    FTrayIcon = new QSystemTrayIcon(LoadMainIcon(16), this);
    FTrayIcon->setToolTip(TqzPrjInfo::TitleText());
    m_trayMenu = new QMenu(this);
    m_nextBreakAction = m_trayMenu->addAction(QString());
    m_nextBreakAction->setEnabled(false);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Settings…"), this, &TfrmMain::RestoreFromTray);
    m_trayMenu->addAction(QStringLiteral("Take a break now"), this, &TfrmMain::takeBreakNow);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Quit"), this, &QWidget::close);
    connect(m_trayMenu, &QMenu::aboutToShow, this, &TfrmMain::updateNextBreakLine);
    FTrayIcon->setContextMenu(m_trayMenu);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TfrmMain::trayActivated);

    AddTrayIcon();
    setWindowTitle(TqzPrjInfo::TitleText());

    tmrCenter = new QTimer(this);
    tmrCenter->setObjectName(QStringLiteral("tmrCenter"));
    connect(tmrCenter, &QTimer::timeout, this, &TfrmMain::tmrCenterTimer);
    updateNextBreakLine();
    tmrCenter->setInterval(MinuteMs);
    tmrCenter->start();

#ifndef QT_NO_SESSIONMANAGER
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TfrmMain::commitData);
#endif

    // Without a tray host the icon cannot be clicked: the window itself is the way in.
    if (!m_hooks.trayAvailable())
        RestoreFromTray();
}

void TfrmMain::ensureControls()
{
    if (btnOK)
        return;
    createControls();
    // Filled from the settings this process holds: they change only through this window, so
    // they are the values the program started with until the window has been used.
    chkAutoStart->setChecked(m_hooks.autostartEnabled());
    // The folder is fitted to the label's real width, which the layout only knows once it
    // has run; a hidden window has not run it yet.
    layout()->activate();
    GroupBox2->layout()->activate();
    updateImgDirCaption();

    spnAlarmTime->setValue(m_prjInfo.alarmBetween());
    spnShowtime->setValue(m_prjInfo.showDuration() / 60);
    spnChangePicture->setValue(m_prjInfo.changePicture());

    // A bar with no range at all would show Qt's busy animation; an empty bar says the same
    // as on a zero interval: a break every minute.
    barTimer->setRange(0, qMax(m_countdown.maximum(), 1));
    barTimer->setValue(m_countdown.position());
}

void TfrmMain::AddTrayIcon()
{
    FTrayIcon->show();
}

void TfrmMain::removeTrayIcon()
{
    FTrayIcon->hide();
}

void TfrmMain::RestoreFromTray()
{
    ensureControls();
    if (!m_placed) {
        m_placed = true;
        adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

void TfrmMain::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        RestoreFromTray();
}

void TfrmMain::updateNextBreakLine()
{
    m_nextBreakAction->setText(
        QStringLiteral("Next break in %1 min").arg(m_countdown.minutesLeft()));
}

void TfrmMain::tmrCenterTimer()
{
    const bool due = m_countdown.tick();
    if (barTimer)
        barTimer->setValue(m_countdown.position());
    updateNextBreakLine();
    // A failed launch is not reported: the next attempt comes one interval later anyway.
    if (due)
        m_hooks.launchShow();
}

void TfrmMain::takeBreakNow()
{
    m_hooks.launchShow();
    m_countdown.restart();
    if (barTimer)
        barTimer->setValue(m_countdown.position());
    updateNextBreakLine();
}

void TfrmMain::updateImgDirCaption()
{
    labImgDir->setText(FitPathToWidth(QFile::decodeName(m_prjInfo.dirImage()),
                                      labImgDir->fontMetrics(), labImgDir->contentsRect().width()));
}

void TfrmMain::btnOKClick()
{
    ensureControls();
    try {
        m_prjInfo.SetAlarmBetween(settledValue(spnAlarmTime));
        m_prjInfo.SetShowDuration(settledValue(spnShowtime) * 60);
        m_prjInfo.SetChangePicture(settledValue(spnChangePicture));
        m_hooks.applyAutostart(chkAutoStart->isChecked());
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
        return;
    }
    hide();
}

void TfrmMain::btnPreviewClick()
{
    ensureControls();
    try {
        m_prjInfo.SetChangePicture(settledValue(spnChangePicture));
        // The show runs modally in this process: the settings stay untouchable until it ends
        // (the tray and the countdown go on).
        setEnabled(false);
        const auto enableAgain = qScopeGuard([this] { setEnabled(true); });
        m_hooks.runPreview(m_prjInfo);
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
    }
}

void TfrmMain::btnChangeDirClick()
{
    ensureControls();
    const QByteArray oldDir = m_prjInfo.dirImage();
    const QString chosen = m_hooks.chooseFolder(this, QFile::decodeName(oldDir));
    if (chosen.isEmpty())
        return;
    QByteArray newDir = QFile::encodeName(chosen);
    if (!newDir.endsWith('/'))
        newDir += '/';
    if (newDir == oldDir)
        return;
    try {
        // A new tree starts at its beginning, OK or not.
        m_prjInfo.SetDirImage(newDir);
        m_prjInfo.SetSearchWork(QByteArray());
        m_prjInfo.SetImgFileName(QByteArray());
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
    }
    // The label follows the folder in use, also when a write failed after it changed.
    updateImgDirCaption();
}

void TfrmMain::labHomeUrlClick()
{
    m_hooks.openDocument(QString::fromLatin1(HomePageUrl));
}

void TfrmMain::labHomeUrlMouseEnter()
{
    setTextColor(Label8, LinkHoverColor);
}

void TfrmMain::labHomeUrlMouseLeave()
{
    setTextColor(Label8, LinkColor);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label8) {
        switch (event->type()) {
        case QEvent::Enter:
            labHomeUrlMouseEnter();
            break;
        case QEvent::Leave:
            labHomeUrlMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
                && Label8->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                labHomeUrlClick();
            break;
        default:
            break;
        }
    } else if (watched == labImgDir && event->type() == QEvent::Resize) {
        updateImgDirCaption();
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmMain::FormCloseQuery()
{
    // A second request while the question is open (Quit from the tray menu, say) waits for
    // the first answer instead of stacking another box.
    if (m_askingToClose)
        return false;
    if (m_prjInfo.ReadConfirmExit()) {
        m_askingToClose = true;
        const bool confirmed = m_hooks.confirmExit(this);
        m_askingToClose = false;
        if (!confirmed)
            return false;
    }
    removeTrayIcon();
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closeAccepted();
}

#ifndef QT_NO_SESSIONMANAGER
void TfrmMain::commitData(QSessionManager &manager)
{
    // The same question as closing the window; without leave to ask we let the session end.
    if (m_prjInfo.ReadConfirmExit() && manager.allowsInteraction()) {
        const bool confirmed = m_hooks.confirmExit(this);
        manager.release();
        if (!confirmed) {
            manager.cancel();
            return;
        }
    }
    removeTrayIcon();
}
#endif
