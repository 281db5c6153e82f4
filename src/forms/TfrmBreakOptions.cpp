/*
 * Builds the options dialog from a static table and moves values between its controls and a
 * BreakOptions. controlGroups() describes the number and flag options; createGroup() turns each
 * row into a control, stores it in its named member and appends it to m_controls. setOptions() and
 * options() then walk that list in opposite directions, while the day's start and the working
 * hours, which are not numbers, are handled by name. All controls must exist before setOptions()
 * or updateEnabled() runs, so the constructor creates them before it loads. Settings are written
 * only in btnOKClick(), after the working hours have parsed.
 */
#include "forms/TfrmBreakOptions.h"

#include "core/PalvoraError.h"
#include "core/breaks/WorkingHours.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/TqzPrjInfo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The value as the box shows it once the user has left it: half-typed text is settled first.
qint32 settledValue(QSpinBox *spin)
{
    // Text still being edited may not have reached value() yet, for instance when Enter presses OK
    // straight from the box. interpretText() turns it into a valid value first, and may change
    // what the box displays.
    spin->interpretText();
    return spin->value();
}

// Constructing the layout with the box installs it there, so the box owns the form and callers
// need not delete it.
QFormLayout *makeForm(QGroupBox *box)
{
    auto *form = new QFormLayout(box);
    // Long labels at large fonts or narrow screens go above their field instead of squeezing it.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return form;
}

} // namespace

// A flag of the key table is a check box with `text` as its caption; a number is a spin box
// in the key's range with `text` as its label.
struct TfrmBreakOptions::ControlRow
{
    // This member pointer does two jobs: it finds the key's range through SettingsKeys::option(),
    // and later reads and writes the value in any BreakOptions object.
    qint32 BreakOptions::*field;
    // A row sets exactly one of `spin` and `check`, and the other is nullptr. createGroup() tests
    // `check` and otherwise writes through `spin`, so a row with neither would write through a
    // null member pointer.
    QSpinBox *TfrmBreakOptions::*spin;
    QCheckBox *TfrmBreakOptions::*check;
    const char *name;
    const char *text;
    // Used only for spin boxes; the check box rows leave it and zeroText null.
    const char *suffix;
    // Qt shows this text at the box's minimum, whatever that is, so it fits only a key whose range
    // starts at 0. nullptr becomes an empty string, which leaves the number visible.
    const char *zeroText; // 0 turns the behaviour off: the box says so instead of a bare "0 s"
    const char *toolTip;
};

// One titled box of the window. `rows` only points at its array, so that array has to live as long
// as the group is used.
struct TfrmBreakOptions::ControlGroup
{
    const char *title;
    std::span<const ControlRow> rows;
};

// The arrays are static because the returned span, and the spans inside it, do not own their
// elements; as plain locals they would dangle on return. The order of groups and rows here is also
// their order on the screen.
std::span<const TfrmBreakOptions::ControlGroup> TfrmBreakOptions::controlGroups()
{
    using W = TfrmBreakOptions;
    static const ControlRow before[] = {
        {&BreakOptions::preBreakNotice, &W::spnPreBreakNotice, nullptr, "spnPreBreakNotice",
         "&Notice before a break:", " s", "No notice",
         "How many seconds before a break a notice says it is coming, with the choice to "
         "start it now, postpone it or skip it."},
        {&BreakOptions::postponeMinutes, &W::spnPostponeMinutes, nullptr, "spnPostponeMinutes",
         "&Postpone a break by:", " min", "No postponing",
         "How far one postpone moves a break. 0: breaks cannot be postponed."},
        {&BreakOptions::maxPostpones, &W::spnMaxPostpones, nullptr, "spnMaxPostpones",
         "Postpones in a &row:", "", "None",
         "How many times in a row a break may be postponed; after that only starting it and "
         "skipping it are left."},
        {&BreakOptions::strictBreaks, nullptr, &W::chkStrictBreaks, "chkStrictBreaks",
         "&Strict breaks: no Close button, no skipping", nullptr, nullptr,
         "A break cannot be closed early and the notice offers no Skip (postponing stays as "
         "set above). A strict break still ends when its time is up, when the screen is "
         "locked, and when Palvora is quit from the tray."},
        {&BreakOptions::quietStart, &W::spnQuietStart, nullptr, "spnQuietStart",
         "Start in a &quiet moment, waiting at most:", " s", "Off",
         "A break that falls due while you are typing or moving the mouse waits until your "
         "input has paused for a moment and a half, but no longer than this. 0: it starts at "
         "once."},
    };
    static const ControlRow away[] = {
        {&BreakOptions::naturalBreak, nullptr, &W::chkNaturalBreak, "chkNaturalBreak",
         "Time &away from the computer counts as a break", nullptr, nullptr,
         "Away for at least a break's length (no input, or the screen locked): the next "
         "break is counted from your return."},
        {&BreakOptions::awayAfter, &W::spnAwayAfter, nullptr, "spnAwayAfter",
         "Away after no input for:", " s", "Never",
         "After this many seconds without keyboard or mouse input you count as away, and the "
         "countdown to the next break stops until you are back."},
    };
    // These captions complete the sentence begun by the group's title, "Let a due break wait
    // while", so title and captions have to be reworded together. The limit at the end applies to
    // all four reasons.
    static const ControlRow hold[] = {
        {&BreakOptions::holdLocked, nullptr, &W::chkHoldLocked, "chkHoldLocked",
         "the screen is &locked", nullptr, nullptr,
         "A break that falls due while the screen is locked comes when it is unlocked."},
        {&BreakOptions::holdFullscreen, nullptr, &W::chkHoldFullscreen, "chkHoldFullscreen",
         "another program shows a &full-screen window", nullptr, nullptr,
         "A film, a presentation or a game in full screen is not interrupted; the break "
         "comes when the window leaves full screen."},
        {&BreakOptions::holdDnd, nullptr, &W::chkHoldDnd, "chkHoldDnd", "&Do Not Disturb is on",
         nullptr, nullptr, "The desktop's Do Not Disturb holds the break back until it is "
                           "turned off."},
        {&BreakOptions::holdMeeting, nullptr, &W::chkHoldMeeting, "chkHoldMeeting",
         "you are in a &meeting (camera or microphone in use)", nullptr, nullptr,
         "While a camera or a microphone is in use, the break waits until the call is over."},
        {&BreakOptions::holdLimit, &W::spnHoldLimit, nullptr, "spnHoldLimit",
         "But wait no &longer than:", " min", "No limit",
         "A break that has waited this long comes anyway. 0: it waits as long as the reason "
         "lasts."},
    };
    static const ControlRow eyes[] = {
        {&BreakOptions::shortBreakEvery, &W::spnShortBreakEvery, nullptr, "spnShortBreakEvery",
         "Short &eye break every:", " min", "Never",
         "Between the picture breaks, a short break with one picture asks you to look at "
         "something far away, and ends by itself. It is left out when a picture break is "
         "due within half this time."},
        {&BreakOptions::shortBreakSeconds, &W::spnShortBreakSeconds, nullptr,
         "spnShortBreakSeconds", "Short break las&ts:", " s", nullptr,
         "How long a short eye break stays on the screen."},
        {&BreakOptions::shortBreakNotice, &W::spnShortBreakNotice, nullptr,
         "spnShortBreakNotice", "Notice before a s&hort break:", " s", "No notice",
         "How many seconds before a short break a notice says it is coming."},
    };
    static const ControlRow sounds[] = {
        {&BreakOptions::breakSounds, nullptr, &W::chkBreakSounds, "chkBreakSounds",
         "Play a s&ound when a notice comes and when a break is over", nullptr, nullptr,
         "A soft sound from the desktop's sound theme; the desktop's own setting for event "
         "sounds still decides whether it is heard."},
    };
    static const ControlRow screen[] = {
        {&BreakOptions::breakCaption, nullptr, &W::chkBreakCaption, "chkBreakCaption",
         "Say on the break screen what the break is and the &time left", nullptr, nullptr,
         "A line over the picture: \"Break \u00b7 1:23 left\" or \"Short break \u00b7 0:14 "
         "left\". A short break still shows its advice when this is off."},
    };
    static const ControlRow history[] = {
        {&BreakOptions::historyDays, &W::spnHistoryDays, nullptr, "spnHistoryDays",
         "&Keep the break history for:", " days", "No history",
         "What happened to your breaks, shown in the Break history window, is kept this long. "
         "0: nothing more is kept; what was kept stays in its file."},
    };
    // An array of rows reaches the window only through an entry here. Leaving out a group would
    // leave its named members null, and updateEnabled() dereferences several of them without a
    // check.
    static const ControlGroup groups[] = {
        {"Before a break", before},
        {"When you are away", away},
        {"Let a due break wait while", hold},
        {"Short eye breaks", eyes},
        {"Sounds", sounds},
        {"The break screen", screen},
        {"Break history", history},
    };
    return groups;
}

// prjInfo is kept by reference and must outlive the window. reportError must hold a callable,
// since btnOKClick() calls it without testing it and an empty std::function throws.
TfrmBreakOptions::TfrmBreakOptions(TqzPrjInfo &prjInfo, ReportError reportError, QWidget *parent)
    : QDialog(parent), m_prjInfo(prjInfo), m_reportError(std::move(reportError))
{
    setObjectName(QStringLiteral("frmBreakOptions"));
    setWindowTitle(QStringLiteral("Break options"));
    // Must come before load(), which uses tedDayStart and edtWorkingHours directly and fills only
    // the controls already listed in m_controls.
    createControls();
    load();
}

// The controls are children of the window or of its boxes, so Qt deletes them along with it.
TfrmBreakOptions::~TfrmBreakOptions() = default;

// Groups are created before the buttons, which puts the buttons last in the tab order. The stretch
// added before m_buttons takes up spare height, keeping them at the bottom edge.
void TfrmBreakOptions::createControls()
{
    auto *layout = new QVBoxLayout(this);
    for (const ControlGroup &group : controlGroups())
        layout->addWidget(createGroup(group));
    layout->addWidget(createDayGroup());
    createButtons();
    layout->addStretch(1);
    layout->addWidget(m_buttons);
    // The window takes the size its contents ask for at the font and scale in use.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Connected only now because updateEnabled() touches controls from several groups; a signal
    // arriving while some were still missing would dereference a null pointer.
    connectControls();
}

// Works in two passes: the first creates and registers the controls, the second lays them out. For
// preBreakNotice, the first makes a spin box with the key's range and the suffix " s", stores it
// in spnPreBreakNotice and lists it in m_controls; the second puts it beside its label.
QGroupBox *TfrmBreakOptions::createGroup(const ControlGroup &group)
{
    auto *box = new QGroupBox(QString::fromUtf8(group.title), this);
    // The controls first, then the form: the tab order is the order they are made in.
    QList<QWidget *> fields;
    for (const ControlRow &row : group.rows) {
        const SettingsKey &key = SettingsKeys::option(row.field);
        QWidget *field = nullptr;
        if (row.check) {
            auto *check = new QCheckBox(QString::fromUtf8(row.text), box);
            // Sets the named member the row points to, here one of the chk... pointers, so that
            // connectControls() and updateEnabled() can reach the control without searching
            // m_controls.
            this->*row.check = check;
            m_controls.append({row.field, nullptr, check});
            field = check;
        } else {
            auto *spin = new QSpinBox(box);
            // The range comes from the key table, so the box cannot yield a number outside it.
            // setValue() clamps as well: a value beyond the range would show as the nearest limit,
            // and OK would then store that limit.
            spin->setRange(key.minimum, key.maximum);
            spin->setSuffix(QString::fromUtf8(row.suffix));
            spin->setSpecialValueText(QString::fromUtf8(row.zeroText));
            spin->setAccelerated(true);
            this->*row.spin = spin;
            m_controls.append({row.field, spin, nullptr});
            field = spin;
        }
        field->setObjectName(QLatin1String(row.name));
        field->setToolTip(QString::fromUtf8(row.toolTip));
        fields.append(field);
    }
    QFormLayout *form = makeForm(box);
    // `fields` received one entry per row in the same order, so index i means the same option in
    // both lists.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // A check box carries its own caption and takes the whole row. For a spin box, addRow()
        // creates the label and makes the field its buddy, so the letter after "&" moves the focus
        // there.
        if (group.rows[i].check)
            form->addRow(fields[i]);
        else
            form->addRow(QString::fromUtf8(group.rows[i].text), fields[i]);
    }
    return box;
}

// These two controls stay out of the table and of m_controls because a Control can only point to a
// qint32 field. A further option of another type likewise needs its own lines in setOptions() and
// options().
QGroupBox *TfrmBreakOptions::createDayGroup()
{
    auto *day = new QGroupBox(QStringLiteral("Your day"), this);
    tedDayStart = new QTimeEdit(day);
    tedDayStart->setObjectName(QStringLiteral("tedDayStart"));
    tedDayStart->setDisplayFormat(QStringLiteral("HH:mm"));
    tedDayStart->setToolTip(
        QStringLiteral("Breaks paused \"until tomorrow\" come back at this time of day."));
    QFormLayout *dayForm = makeForm(day);
    dayForm->addRow(QStringLiteral("A new day &starts at:"), tedDayStart);
    edtWorkingHours = new QLineEdit(day);
    edtWorkingHours->setObjectName(QStringLiteral("edtWorkingHours"));
    edtWorkingHours->setPlaceholderText(
        QStringLiteral("Mon-Fri 08:00-12:00, Mon-Fri 13:00-18:00, Sat 10:00-14:00"));
    edtWorkingHours->setToolTip(QStringLiteral(
        "Breaks count only in these hours, in local time: ranges separated by commas, each "
        "with optional days (Mon, Mon-Fri, Fri-Mon) and a time range (08:00-18:00; 22:00-02:00 "
        "runs past midnight). Empty: always."));
    // The field grows with the window: a week's ranges are long.
    edtWorkingHours->setMinimumWidth(edtWorkingHours->fontMetrics().horizontalAdvance(
        edtWorkingHours->placeholderText() + QStringLiteral("  ")));
    dayForm->addRow(QStringLiteral("&Working hours:"), edtWorkingHours);
    return day;
}

// Cancel goes through the button box's rejected signal. Restore defaults has the reset role, which
// triggers neither accepted nor rejected, so it needs its own connection.
void TfrmBreakOptions::createButtons()
{
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                         | QDialogButtonBox::RestoreDefaults,
                                     this);
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Enter in a field therefore presses OK, possibly before the field has lost the focus;
    // options() settles the text for that reason.
    ok->setDefault(true);
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QPushButton *defaults = m_buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setObjectName(QStringLiteral("btnRestoreDefaults"));
    defaults->setText(QStringLiteral("Restore defaults"));
    defaults->setToolTip(QStringLiteral("Puts every option back to how Palvora comes; nothing "
                                        "is stored before OK."));
    // Connected to btnOKClick() and not to accept(), because OK may be refused and the window must
    // then stay open.
    connect(ok, &QPushButton::clicked, this, &TfrmBreakOptions::btnOKClick);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &TfrmBreakOptions::btnRestoreDefaultsClick);
}

void TfrmBreakOptions::connectControls()
{
    // A setting that has nothing to act on is greyed, not hidden: the stored value stays.
    connect(chkNaturalBreak, &QCheckBox::toggled, this, &TfrmBreakOptions::updateEnabled);
    connect(spnPostponeMinutes, &QSpinBox::valueChanged, this, &TfrmBreakOptions::updateEnabled);
    for (QCheckBox *check : {chkHoldLocked, chkHoldFullscreen, chkHoldDnd, chkHoldMeeting})
        connect(check, &QCheckBox::toggled, this, &TfrmBreakOptions::updateEnabled);
}

// Derives the greyed state afresh from the current values, so it may be called at any time and
// repeatedly. With a postpone time of 0, for example, the postpone count is greyed, while the hold
// limit needs at least one of four boxes checked. Greyed controls keep their values, and options()
// still reads them.
void TfrmBreakOptions::updateEnabled()
{
    spnAwayAfter->setEnabled(chkNaturalBreak->isChecked());
    spnMaxPostpones->setEnabled(spnPostponeMinutes->value() > 0);
    spnHoldLimit->setEnabled(chkHoldLocked->isChecked() || chkHoldFullscreen->isChecked()
                             || chkHoldDnd->isChecked() || chkHoldMeeting->isChecked());
}

// Replaces whatever the controls held, including edits that were not stored.
void TfrmBreakOptions::load()
{
    setOptions(m_prjInfo.breakOptions());
}

void TfrmBreakOptions::setOptions(const BreakOptions &values)
{
    // Changing a control here can already run updateEnabled() while later controls still hold old
    // values; the call at the end settles the final state. Any nonzero flag checks its box, so a 5
    // would come back from options() as 1.
    for (const Control &control : m_controls) {
        if (control.spin)
            control.spin->setValue(values.*control.field);
        else
            control.check->setChecked(values.*control.field != 0);
    }
    // An invalid time is replaced by the default day start, so the field shows a real time of day.
    tedDayStart->setTime(values.dayStart.isValid() ? values.dayStart : BreakOptions().dayStart);
    edtWorkingHours->setText(values.workingHours);
    // Needed even though the signals are connected, because they fire only on a change. A new
    // check box is unchecked, so loading naturalBreak as 0 emits nothing, and without this call
    // spnAwayAfter would stay enabled.
    updateEnabled();
}

// Although const, this can change what the spin boxes and the time field display, since half-typed
// text is settled in the controls themselves.
BreakOptions TfrmBreakOptions::options() const
{
    // Starts from the defaults, not from the stored options. A BreakOptions field without a
    // control would therefore come back as its default and be written that way on OK.
    BreakOptions values;
    for (const Control &control : m_controls) {
        values.*control.field = control.spin ? settledValue(control.spin)
                                             : (control.check->isChecked() ? 1 : 0);
    }
    // The time field needs the same settling as the spin boxes before its value is read.
    tedDayStart->interpretText();
    values.dayStart = tedDayStart->time();
    // Trimming makes a line of nothing but blanks the same as an empty one.
    values.workingHours = edtWorkingHours->text().trimmed();
    return values;
}

// Closes the window only when both steps succeed: the hours parse and the write does not throw.
// Either failure returns early with the controls as the user left them.
void TfrmBreakOptions::btnOKClick()
{
    // Read once, so the hours that are checked are the same ones that are stored.
    const BreakOptions values = options();
    // Stored, a typo would only be read as "always"; here it can still be mended.
    QString hoursError;
    // Only the error text matters here, so the parsed result is dropped; a text left empty means
    // the hours were understood.
    WorkingHours::parse(values.workingHours, &hoursError);
    if (!hoursError.isEmpty()) {
        m_reportError(this, QStringLiteral("Working hours cannot be read: %1").arg(hoursError));
        // Set after the report has returned, so the cursor lands in the field to correct.
        edtWorkingHours->setFocus();
        return;
    }
    // Only PalvoraError is reported here; an exception of another type would leave this slot
    // uncaught.
    try {
        // All keys in one write: the file never holds half of what OK was pressed for.
        m_prjInfo.SetBreakOptions(values);
    } catch (const PalvoraError &error) {
        // Nothing the user chose is lost: the window stays, to try again or cancel.
        m_reportError(this, error.message());
        return;
    }
    // Reached only after SetBreakOptions() has returned normally, so an accepted result means the
    // options were handed over without an error.
    accept();
}

// Goes through setOptions() so that the day's start, the working hours and the greyed states are
// reset along with the table's controls.
void TfrmBreakOptions::btnRestoreDefaultsClick()
{
    setOptions(BreakOptions());
}
