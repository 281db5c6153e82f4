#pragma once

#include "core/breaks/BreakOptions.h"

#include <QDialog>

#include <QList>

#include <functional>
#include <span>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TqzPrjInfo;

// The "Break options" window: how breaks fit the person's day (notice, postpones, natural
// breaks, holds, the day's start, the working hours). It edits the keys of BreakOptions and
// nothing else. Working hours that do not read are refused on OK with the part that failed.
// OK writes them all in one write and closes; a failed write is reported through
// `reportError` and the window stays open with what the user chose. Cancel writes nothing.
// "Restore defaults" only fills the controls: nothing is stored before OK.
class TfrmBreakOptions : public QDialog
{
    Q_OBJECT

public:
    using ReportError = std::function<void(QWidget *parent, const QString &message)>;

    TfrmBreakOptions(TqzPrjInfo &prjInfo, ReportError reportError, QWidget *parent = nullptr);
    ~TfrmBreakOptions() override;

    // Fills the controls with the options as they are stored now.
    void load();
    // The options as the controls show them (half-typed numbers settled first).
    BreakOptions options() const;
    void setOptions(const BreakOptions &values);

public Q_SLOTS:
    void btnOKClick();
    void btnRestoreDefaultsClick();

private:
    // The rows of the option groups: which field, which control, what it says.
    struct ControlRow;
    struct ControlGroup;
    static std::span<const ControlGroup> controlGroups();
    // A control and the BreakOptions field it shows: a spin box or a check box.
    struct Control
    {
        qint32 BreakOptions::*field;
        QSpinBox *spin;
        QCheckBox *check;
    };

    void createControls();
    QGroupBox *createGroup(const ControlGroup &group);
    QGroupBox *createDayGroup();
    void createButtons();
    void connectControls();
    void updateEnabled();

    TqzPrjInfo &m_prjInfo;
    ReportError m_reportError;

    QSpinBox *spnPreBreakNotice = nullptr;
    QSpinBox *spnPostponeMinutes = nullptr;
    QSpinBox *spnMaxPostpones = nullptr;
    QCheckBox *chkStrictBreaks = nullptr;
    QCheckBox *chkNaturalBreak = nullptr;
    QSpinBox *spnAwayAfter = nullptr;
    QCheckBox *chkHoldLocked = nullptr;
    QCheckBox *chkHoldFullscreen = nullptr;
    QCheckBox *chkHoldDnd = nullptr;
    QCheckBox *chkHoldMeeting = nullptr;
    QCheckBox *chkBreakSounds = nullptr;
    QSpinBox *spnHoldLimit = nullptr;
    QSpinBox *spnQuietStart = nullptr;
    QSpinBox *spnShortBreakEvery = nullptr;
    QSpinBox *spnShortBreakSeconds = nullptr;
    QSpinBox *spnShortBreakNotice = nullptr;
    QCheckBox *chkBreakCaption = nullptr;
    QSpinBox *spnHistoryDays = nullptr;
    QTimeEdit *tedDayStart = nullptr;
    QLineEdit *edtWorkingHours = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QList<Control> m_controls;
};
