#include "forms/TfrmBreakOptions.h"

#include "core/PalvoraError.h"
#include "core/settings/TqzPrjInfo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Generous upper ends: a value typed into the file by hand should survive a visit to this
// window unless it is beyond any sensible use.
constexpr int MaxNoticeSeconds = 3600;
constexpr int MaxPostponeMinutes = 720;
constexpr int MaxPostponesInRow = 99;
constexpr int MaxAwaySeconds = 7200;
constexpr int MaxHoldMinutes = 1440;

QSpinBox *makeSpin(QWidget *parent, const char *name, int maximum, const QString &suffix,
                   const QString &zeroText, const QString &toolTip)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, maximum);
    spin->setSuffix(suffix);
    // 0 turns the behaviour off: say so instead of showing a bare "0 s".
    spin->setSpecialValueText(zeroText);
    spin->setToolTip(toolTip);
    spin->setAccelerated(true);
    return spin;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &text,
                     const QString &toolTip)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    check->setToolTip(toolTip);
    return check;
}

// The value as the box shows it once the user has left it: half-typed text is settled first.
qint32 settledValue(QSpinBox *spin)
{
    spin->interpretText();
    return spin->value();
}

QFormLayout *makeForm(QGroupBox *box)
{
    auto *form = new QFormLayout(box);
    // Long labels at large fonts or narrow screens go above their field instead of squeezing it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return form;
}

} // namespace

TfrmBreakOptions::TfrmBreakOptions(TqzPrjInfo &prjInfo, ReportError reportError, QWidget *parent)
    : QDialog(parent), m_prjInfo(prjInfo), m_reportError(std::move(reportError))
{
    setObjectName(QStringLiteral("frmBreakOptions"));
    setWindowTitle(QStringLiteral("Break options"));
    createControls();
    load();
}

TfrmBreakOptions::~TfrmBreakOptions() = default;

void TfrmBreakOptions::createControls()
{
    auto *before = new QGroupBox(QStringLiteral("Before a break"), this);
    spnPreBreakNotice = makeSpin(
        before, "spnPreBreakNotice", MaxNoticeSeconds, QStringLiteral(" s"),
        QStringLiteral("No notice"),
        QStringLiteral("How many seconds before a break a notice says it is coming, with the "
                       "choice to start it now, postpone it or skip it."));
    spnPostponeMinutes = makeSpin(
        before, "spnPostponeMinutes", MaxPostponeMinutes, QStringLiteral(" min"),
        QStringLiteral("No postponing"),
        QStringLiteral("How far one postpone moves a break. 0: breaks cannot be postponed."));
    spnMaxPostpones = makeSpin(
        before, "spnMaxPostpones", MaxPostponesInRow, QString(), QStringLiteral("None"),
        QStringLiteral("How many times in a row a break may be postponed; after that only "
                       "starting it and skipping it are left."));
    QFormLayout *beforeForm = makeForm(before);
    beforeForm->addRow(QStringLiteral("&Notice before a break:"), spnPreBreakNotice);
    beforeForm->addRow(QStringLiteral("&Postpone a break by:"), spnPostponeMinutes);
    beforeForm->addRow(QStringLiteral("Postpones in a &row:"), spnMaxPostpones);

    auto *away = new QGroupBox(QStringLiteral("When you are away"), this);
    chkNaturalBreak = makeCheck(
        away, "chkNaturalBreak", QStringLiteral("Time &away from the computer counts as a break"),
        QStringLiteral("Away for at least a break's length (no input, or the screen locked): "
                       "the next break is counted from your return."));
    spnAwayAfter = makeSpin(
        away, "spnAwayAfter", MaxAwaySeconds, QStringLiteral(" s"), QStringLiteral("Never"),
        QStringLiteral("After this many seconds without keyboard or mouse input you count as "
                       "away, and the countdown to the next break stops until you are back."));
    QFormLayout *awayForm = makeForm(away);
    awayForm->addRow(chkNaturalBreak);
    awayForm->addRow(QStringLiteral("Away after no input for:"), spnAwayAfter);

    auto *hold = new QGroupBox(QStringLiteral("Let a due break wait while"), this);
    chkHoldLocked = makeCheck(hold, "chkHoldLocked", QStringLiteral("the screen is &locked"),
                              QStringLiteral("A break that falls due while the screen is locked "
                                             "comes when it is unlocked."));
    chkHoldFullscreen = makeCheck(
        hold, "chkHoldFullscreen", QStringLiteral("another program shows a &full-screen window"),
        QStringLiteral("A film, a presentation or a game in full screen is not interrupted; "
                       "the break comes when the window leaves full screen."));
    chkHoldDnd = makeCheck(hold, "chkHoldDnd", QStringLiteral("&Do Not Disturb is on"),
                           QStringLiteral("The desktop's Do Not Disturb holds the break back "
                                          "until it is turned off."));
    chkHoldMeeting = makeCheck(
        hold, "chkHoldMeeting",
        QStringLiteral("you are in a &meeting (camera or microphone in use)"),
        QStringLiteral("While a camera or a microphone is in use, the break waits until the "
                       "call is over."));
    spnHoldLimit = makeSpin(
        hold, "spnHoldLimit", MaxHoldMinutes, QStringLiteral(" min"), QStringLiteral("No limit"),
        QStringLiteral("A break that has waited this long comes anyway. 0: it waits as long "
                       "as the reason lasts."));
    QFormLayout *holdForm = makeForm(hold);
    holdForm->addRow(chkHoldLocked);
    holdForm->addRow(chkHoldFullscreen);
    holdForm->addRow(chkHoldDnd);
    holdForm->addRow(chkHoldMeeting);
    holdForm->addRow(QStringLiteral("But wait no &longer than:"), spnHoldLimit);

    auto *day = new QGroupBox(QStringLiteral("Your day"), this);
    tedDayStart = new QTimeEdit(day);
    tedDayStart->setObjectName(QStringLiteral("tedDayStart"));
    tedDayStart->setDisplayFormat(QStringLiteral("HH:mm"));
    tedDayStart->setToolTip(
        QStringLiteral("Breaks paused \"until tomorrow\" come back at this time of day."));
    QFormLayout *dayForm = makeForm(day);
    dayForm->addRow(QStringLiteral("A new day &starts at:"), tedDayStart);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                         | QDialogButtonBox::RestoreDefaults,
                                     this);
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QPushButton *defaults = m_buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setObjectName(QStringLiteral("btnRestoreDefaults"));
    defaults->setText(QStringLiteral("Restore defaults"));
    defaults->setToolTip(QStringLiteral("Puts every option back to how Palvora comes; nothing "
                                        "is stored before OK."));
    connect(ok, &QPushButton::clicked, this, &TfrmBreakOptions::btnOKClick);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &TfrmBreakOptions::btnRestoreDefaultsClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(before);
    layout->addWidget(away);
    layout->addWidget(hold);
    layout->addWidget(day);
    layout->addStretch(1);
    layout->addWidget(m_buttons);
    // The window takes the size its contents ask for at the font and scale in use.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // A setting that has nothing to act on is greyed, not hidden: the stored value stays.
    connect(chkNaturalBreak, &QCheckBox::toggled, this, &TfrmBreakOptions::updateEnabled);
    connect(spnPostponeMinutes, &QSpinBox::valueChanged, this, &TfrmBreakOptions::updateEnabled);
    for (QCheckBox *check : {chkHoldLocked, chkHoldFullscreen, chkHoldDnd, chkHoldMeeting})
        connect(check, &QCheckBox::toggled, this, &TfrmBreakOptions::updateEnabled);
}

void TfrmBreakOptions::updateEnabled()
{
    spnAwayAfter->setEnabled(chkNaturalBreak->isChecked());
    spnMaxPostpones->setEnabled(spnPostponeMinutes->value() > 0);
    spnHoldLimit->setEnabled(chkHoldLocked->isChecked() || chkHoldFullscreen->isChecked()
                             || chkHoldDnd->isChecked() || chkHoldMeeting->isChecked());
}

void TfrmBreakOptions::load()
{
    setOptions(m_prjInfo.breakOptions());
}

void TfrmBreakOptions::setOptions(const BreakOptions &values)
{
    spnPreBreakNotice->setValue(values.preBreakNotice);
    spnPostponeMinutes->setValue(values.postponeMinutes);
    spnMaxPostpones->setValue(values.maxPostpones);
    chkNaturalBreak->setChecked(values.naturalBreak != 0);
    spnAwayAfter->setValue(values.awayAfter);
    chkHoldLocked->setChecked(values.holdLocked != 0);
    chkHoldFullscreen->setChecked(values.holdFullscreen != 0);
    chkHoldDnd->setChecked(values.holdDnd != 0);
    chkHoldMeeting->setChecked(values.holdMeeting != 0);
    spnHoldLimit->setValue(values.holdLimit);
    tedDayStart->setTime(values.dayStart.isValid() ? values.dayStart : BreakOptions().dayStart);
    updateEnabled();
}

BreakOptions TfrmBreakOptions::options() const
{
    BreakOptions values;
    values.preBreakNotice = settledValue(spnPreBreakNotice);
    values.postponeMinutes = settledValue(spnPostponeMinutes);
    values.maxPostpones = settledValue(spnMaxPostpones);
    values.naturalBreak = chkNaturalBreak->isChecked() ? 1 : 0;
    values.awayAfter = settledValue(spnAwayAfter);
    values.holdLocked = chkHoldLocked->isChecked() ? 1 : 0;
    values.holdFullscreen = chkHoldFullscreen->isChecked() ? 1 : 0;
    values.holdDnd = chkHoldDnd->isChecked() ? 1 : 0;
    values.holdMeeting = chkHoldMeeting->isChecked() ? 1 : 0;
    values.holdLimit = settledValue(spnHoldLimit);
    tedDayStart->interpretText();
    values.dayStart = tedDayStart->time();
    return values;
}

void TfrmBreakOptions::btnOKClick()
{
    try {
        // All keys in one write: the file never holds half of what OK was pressed for.
        m_prjInfo.SetBreakOptions(options());
    } catch (const PalvoraError &error) {
        // Nothing the user chose is lost: the window stays, to try again or cancel.
        m_reportError(this, error.message());
        return;
    }
    Q_EMIT optionsSaved();
    accept();
}

void TfrmBreakOptions::btnRestoreDefaultsClick()
{
    setOptions(BreakOptions());
}
