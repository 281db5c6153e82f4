#pragma once

#include "core/Clock.h"
#include "core/history/HistorySummary.h"

#include <QWidget>

#include <functional>

class BreakHistory;
class HistoryChart;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

// The "Break history" window: for today, the last 7 (at first) or the last 30 days, how many breaks were
// taken (early or not), skipped, postponed and natural, with the short eye breaks beside the
// picture breaks where there were any; the time at the computer and the longest stretch
// without a break; a chart per day; and an export of every event to a CSV file.
//
// It reads the history each time it is opened or the range changes, so what it shows is a
// snapshot, not a live view. A history that is empty, turned off or unreadable shows a line
// that says so, never an error box: the window is something to look at, and the person cannot
// fix a broken file from here. The export's failures do go through reportError, since the
// person asked for that file.
//
// Not modal: it lives beside the tray and closes by hiding.
class BreakHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Range { Today, Last7Days, Last30Days };

    struct Hooks
    {
        // Asks where to write the CSV file, starting with `suggested`; empty means cancelled.
        std::function<QString(QWidget *parent, const QString &suggested)> chooseCsvFile;
        // Tells the person that a step failed.
        std::function<void(QWidget *parent, const QString &message)> reportError;
    };

    // `history` and `clock` outlive the window. A hook left empty does the real thing: the
    // desktop's file dialog, the program's error box.
    BreakHistoryWindow(BreakHistory &history, const Clock &clock, Hooks hooks,
                       QWidget *parent = nullptr);
    ~BreakHistoryWindow() override;

    Range range() const;
    void setRange(Range range);
    // Reads the history again for the range shown.
    void refresh();
    // Shows the window with what the history holds now, or brings it to the front as it is
    // when it is open already.
    Q_INVOKABLE void open();

    // The sums shown now.
    const HistorySummary &summary() const { return m_summary; }

public Q_SLOTS:
    void btnExportClick();

private:
    void createControls();
    void addCountRow(int row, const QString &text, const char *name);
    void showSummary();

    BreakHistory &m_history;
    const Clock &m_clock;
    Hooks m_hooks;
    HistorySummary m_summary;

    QComboBox *cmbRange = nullptr;
    QLabel *lblNoHistory = nullptr;
    QGridLayout *m_counts = nullptr;
    QLabel *lblShortHeader = nullptr;
    QList<QLabel *> m_breakCells;
    QList<QLabel *> m_shortCells;
    QLabel *lblAtComputer = nullptr;
    QLabel *lblLongestStretch = nullptr;
    HistoryChart *m_chart = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnClose = nullptr;
};
