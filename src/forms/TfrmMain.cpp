#include "forms/TfrmMain.h"

#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/HomePage.h"
#include "forms/PathFitMetrics.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QMouseEvent>
#include <QPointer>

#include <memory>

namespace {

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

QString nextBreakText(int minutes)
{
    // Literal text for the bar: it holds no "%" for the bar to expand.
    return QStringLiteral("Next break in %1 min").arg(minutes);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

TfrmMain::TfrmMain(TqzPrjInfo &prjInfo, const ProgramServices &hooks, ExitQuestion exitQuestion,
                   QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_prjInfo(prjInfo), m_hooks(hooks), m_exitQuestion(std::move(exitQuestion))
{
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createControls()
{
    createWidgets();
    layoutControls();

    // The progress bar takes no focus in Qt; the rest keeps the window's old order.
    const QList<QWidget *> tabOrder{btnOK,        spnAlarmTime, spnShowtime,     btnPreview,
                                    btnChangeDir, chkAutoStart, spnChangePicture};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(btnOK, &QPushButton::clicked, this, &TfrmMain::btnOKClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmMain::btnPreviewClick);
    connect(btnChangeDir, &QToolButton::clicked, this, &TfrmMain::btnChangeDirClick);
}

void TfrmMain::createWidgets()
{
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    barTimer = new QProgressBar(this);
    barTimer->setObjectName(QStringLiteral("barTimer"));
    // The minutes left to the next break, as text on the bar.
    barTimer->setTextVisible(true);
    barTimer->setAlignment(Qt::AlignCenter);
    // The periods' ranges are the key table's; the show length is offered in whole minutes.
    const SettingsKey &alarm = SettingsKeys::key(SettingsKeys::AlarmBetween);
    const SettingsKey &show = SettingsKeys::key(SettingsKeys::ShowDuration);
    const SettingsKey &change = SettingsKeys::key(SettingsKeys::ChangePicture);
    spnAlarmTime = makeSpin(this, "spnAlarmTime", alarm.minimum, alarm.maximum);
    spnShowtime = makeSpin(this, "spnShowtime", show.minimum / 60, show.maximum / 60);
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
    spnChangePicture = makeSpin(this, "spnChangePicture", change.minimum, change.maximum);
    createLabels();

    // Enter in a spin box must not press a button behind the user's back.
    for (QPushButton *button : {btnOK, btnPreview}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void TfrmMain::createLabels()
{
    const struct {
        QLabel *TfrmMain::*label;
        const char *name;
        QString text;
    } labels[] = {
        {&TfrmMain::Label1, "Label1", QStringLiteral("Timer :")},
        {&TfrmMain::Label2, "Label2", QStringLiteral("Interval between Velm time :")},
        {&TfrmMain::Label3, "Label3", QStringLiteral("Velm time duration :")},
        {&TfrmMain::Label4, "Label4", QStringLiteral("Change picture time :")},
        {&TfrmMain::Label5, "Label5", QStringLiteral("min")},
        {&TfrmMain::Label6, "Label6", QStringLiteral("min")},
        {&TfrmMain::Label7, "Label7", QStringLiteral("sec")},
        {&TfrmMain::Label8, "Label8", QUrl(QString::fromLatin1(HomePageUrl)).host()},
    };
    for (const auto &row : labels)
        this->*row.label = makeLabel(this, row.name, row.text);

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
}

void TfrmMain::layoutControls()
{
    // Interval on the left; show length and seconds per picture one above the other on the
    // right, a stretching gap between.
    const struct {
        QWidget *widget;
        int row;
        int column;
    } cells[] = {
        {Label2, 0, 0}, {spnAlarmTime, 0, 1},     {Label5, 0, 2},
        {Label3, 0, 4}, {spnShowtime, 0, 5},      {Label6, 0, 6},
        {Label4, 1, 4}, {spnChangePicture, 1, 5}, {Label7, 1, 6},
    };
    auto *periods = new QGridLayout;
    for (const auto &cell : cells)
        periods->addWidget(cell.widget, cell.row, cell.column);
    periods->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 3);
    periods->setColumnStretch(3, 1);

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
}

void TfrmMain::FormCreate()
{
    setWindowTitle(TqzPrjInfo::TitleText());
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
}

void TfrmMain::showCountdown(int position, int maximum)
{
    // A bar with no range at all would show Qt's busy animation; an empty bar says the same
    // as on a zero interval: a break every minute.
    barTimer->setRange(0, qMax(maximum, 1));
    barTimer->setValue(position);
    // As the tray menu counts: at least one minute, the one under way.
    m_minutesLeft = qMax(maximum - position, 1);
    updateBarText();
    // Wide enough for the longest text this interval brings, so that the window keeps one
    // size while it counts down and no text is cut off.
    const QFontMetrics metrics = barTimer->fontMetrics();
    const int needed = metrics.horizontalAdvance(nextBreakText(qMax(maximum, 1)))
        + 4 * metrics.averageCharWidth();
    if (barTimer->minimumWidth() < needed)
        barTimer->setMinimumWidth(needed);
}

void TfrmMain::showStatus(const QString &status)
{
    m_status = status;
    updateBarText();
    // A status longer than the count widens the bar rather than being cut off; the width
    // stays afterwards, so the window does not jump back and forth.
    const QFontMetrics metrics = barTimer->fontMetrics();
    const int needed = metrics.horizontalAdvance(status) + 4 * metrics.averageCharWidth();
    if (!status.isEmpty() && barTimer->minimumWidth() < needed)
        barTimer->setMinimumWidth(needed);
}

void TfrmMain::updateBarText()
{
    // The policy's words hold no "%" for the bar to expand.
    barTimer->setFormat(m_status.isEmpty() ? nextBreakText(m_minutesLeft) : m_status);
}

void TfrmMain::RestoreFromTray()
{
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

void TfrmMain::updateImgDirCaption()
{
    labImgDir->setText(FitPathToWidth(pathText(m_prjInfo.dirImage()),
                                      labImgDir->fontMetrics(), labImgDir->contentsRect().width()));
}

void TfrmMain::savePeriods(qint32 alarmMinutes, qint32 showSeconds, qint32 changeSeconds)
{
    // The three periods belong together: one write, all or nothing.
    m_prjInfo.SetPeriods(alarmMinutes, showSeconds, changeSeconds);
}

void TfrmMain::btnOKClick()
{
    try {
        savePeriods(settledValue(spnAlarmTime), settledValue(spnShowtime) * 60,
                    settledValue(spnChangePicture));
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
        return;
    }
    try {
        m_hooks.applyAutostart(chkAutoStart->isChecked());
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
        return;
    }
    hide();
}

void TfrmMain::btnPreviewClick()
{
    try {
        m_prjInfo.SetChangePicture(settledValue(spnChangePicture));
    } catch (const PalvoraError &error) {
        m_hooks.reportError(this, error.message());
        return;
    }
    // One break at a time: a break already on the screen comes to the front instead.
    if (m_hooks.bringBreakForward())
        return;
    // This copy read the position in the morning; the shows since have moved it on.
    m_prjInfo.ReloadPosition();
    // The settings stay untouchable until the preview has ended; the tray and the countdown
    // go on meanwhile, and no loop runs inside this click.
    setEnabled(false);
    auto pending = std::make_shared<bool>(true);
    m_hooks.startPreview(m_prjInfo, [self = QPointer<TfrmMain>(this), pending] {
        if (!*pending)
            return;
        *pending = false;
        if (self)
            self->setEnabled(true);
    });
}

void TfrmMain::btnChangeDirClick()
{
    const QByteArray oldDir = m_prjInfo.dirImage();
    const QString chosen = m_hooks.chooseFolder(this, pathText(oldDir));
    if (chosen.isEmpty())
        return;
    QByteArray newDir = pathBytes(chosen);
    if (!newDir.endsWith('/'))
        newDir += '/';
    if (newDir == oldDir)
        return;
    try {
        // A new tree starts at its beginning, OK or not: folder and cleared position in one write.
        m_prjInfo.SetImageFolder(newDir);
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
    return m_exitQuestion(this);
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
