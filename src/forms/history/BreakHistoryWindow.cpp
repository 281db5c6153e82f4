/*
 * Lets the person pick a stretch of days ending today and shows the break history's sums for it as
 * labels and a chart. A new choice in the combo box, made by hand or through setRange(), signals
 * refresh(), which fetches a summary into m_summary and lets showSummary() spread it over the
 * controls. One table of counts drives both the building and the filling of the rows, so the two
 * stay in step by index. The CSV export stands apart: it hands a file to the history and uses
 * neither the range nor the summary.
 */
#include "forms/history/BreakHistoryWindow.h"

#include "core/history/BreakHistory.h"
#include "forms/ErrorBox.h"
#include "forms/history/HistoryChart.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <array>

namespace {

// The rows of counts, in the order they are shown.
struct CountRow
{
    // A pointer to the member, so that one row can read the same count from the picture breaks and
    // from the short ones.
    int HistoryCounts::*field;
    const char *text;
    const char *name; // the object name of the picture break's cell; "Short" after "lbl" for the other
};

// Position i here is grid row i + 1 and also entry i of m_breakCells and m_shortCells. The texts
// are only marked for translation; createControls() passes them through tr(). Each name must keep
// its three-letter prefix, which addCountRow() cuts off.
constexpr std::array<CountRow, 5> CountRows{{
    {&HistoryCounts::taken, QT_TRANSLATE_NOOP("BreakHistoryWindow", "Taken"), "lblTaken"},
    {&HistoryCounts::takenEarly, QT_TRANSLATE_NOOP("BreakHistoryWindow", "Taken early"), "lblTakenEarly"},
    {&HistoryCounts::skipped, QT_TRANSLATE_NOOP("BreakHistoryWindow", "Skipped"), "lblSkipped"},
    {&HistoryCounts::postponed, QT_TRANSLATE_NOOP("BreakHistoryWindow", "Postponed"), "lblPostponed"},
    {&HistoryCounts::natural, QT_TRANSLATE_NOOP("BreakHistoryWindow", "Natural (time away)"), "lblNatural"},
}};

bool anyCount(const HistoryCounts &counts)
{
    return counts != HistoryCounts();
}

QString durationText(qint64 ms)
{
    // Part minutes are dropped: 59,999 ms reads as 0 min, and 5,400,000 ms is 90 minutes, shown as
    // 1 h 30 min.
    const qint64 minutes = ms / 60000;
    if (minutes < 60)
        return BreakHistoryWindow::tr("%n min", nullptr, int(minutes));
    return BreakHistoryWindow::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

BreakHistoryWindow::BreakHistoryWindow(BreakHistory &history, const Clock &clock, Hooks hooks,
                                       QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
    // Empty hooks are filled in here, before any button can be pressed, so btnExportClick() calls
    // them without a check. Calling an empty std::function would throw.
    if (!m_hooks.chooseCsvFile) {
        m_hooks.chooseCsvFile = [](QWidget *owner, const QString &suggested) {
            return QFileDialog::getSaveFileName(owner, tr("Export the break history"), suggested,
                                                tr("CSV files (*.csv)"));
        };
    }
    if (!m_hooks.reportError)
        m_hooks.reportError = [](QWidget *owner, const QString &message) { ErrorBox::show(owner, message); };
    setObjectName(QStringLiteral("frmBreakHistory"));
    setWindowTitle(tr("Break history"));
    // The controls come first, since refresh() reads the combo box and writes into the cells.
    createControls();
    refresh();
}

BreakHistoryWindow::~BreakHistoryWindow() = default;

void BreakHistoryWindow::createControls()
{
    cmbRange = new QComboBox(this);
    cmbRange->setObjectName(QStringLiteral("cmbRange"));
    // The order must match the Range enum, because range() and setRange() convert between index
    // and enum by a plain cast.
    cmbRange->addItems({tr("Today"), tr("Last 7 days"), tr("Last 30 days")});
    // A week's bars say more at first sight than today's one.
    cmbRange->setCurrentIndex(int(Range::Last7Days));
    auto *rangeLabel = new QLabel(tr("&Show:"), this);
    rangeLabel->setBuddy(cmbRange);
    auto *top = new QHBoxLayout;
    top->addWidget(rangeLabel);
    top->addWidget(cmbRange);
    top->addStretch();

    lblNoHistory = new QLabel(this);
    lblNoHistory->setObjectName(QStringLiteral("lblNoHistory"));
    lblNoHistory->setWordWrap(true);

    m_counts = new QGridLayout;
    m_counts->addWidget(new QLabel(tr("Breaks"), this), 0, 1, Qt::AlignRight);
    lblShortHeader = new QLabel(tr("Short eye breaks"), this);
    m_counts->addWidget(lblShortHeader, 0, 2, Qt::AlignRight);
    // Grid row 0 holds the column headers, so the five counts take rows 1 to 5 and the two
    // durations rows 6 and 7.
    for (std::size_t i = 0; i < CountRows.size(); ++i)
        addCountRow(int(i) + 1, tr(CountRows[i].text), CountRows[i].name);
    int row = int(CountRows.size()) + 1;
    lblAtComputer = new QLabel(this);
    lblAtComputer->setObjectName(QStringLiteral("lblAtComputer"));
    m_counts->addWidget(new QLabel(tr("Time at the computer"), this), row, 0);
    m_counts->addWidget(lblAtComputer, row++, 1, 1, 2, Qt::AlignRight);
    lblLongestStretch = new QLabel(this);
    lblLongestStretch->setObjectName(QStringLiteral("lblLongestStretch"));
    m_counts->addWidget(new QLabel(tr("Longest stretch without a break"), this), row, 0);
    m_counts->addWidget(lblLongestStretch, row, 1, 1, 2, Qt::AlignRight);
    // Column 3 holds nothing; it takes the spare width, so the figures stay near their captions.
    m_counts->setColumnStretch(3, 1);

    m_chart = new HistoryChart(this);
    // Room for a month of bars; the layout gives it more as the window grows.
    m_chart->setMinimumSize(m_chart->fontMetrics().averageCharWidth() * 80,
                            m_chart->fontMetrics().height() * 18);

    btnExport = new QPushButton(tr("Export to CSV…"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(btnExport, QDialogButtonBox::ActionRole);
    buttons->addButton(btnClose, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblNoHistory);
    layout->addLayout(m_counts);
    layout->addWidget(m_chart, 1);
    layout->addWidget(buttons);

    // Connected only after the starting index is set, so building the window does not set off a
    // refresh; the constructor makes the first one itself.
    connect(cmbRange, &QComboBox::currentIndexChanged, this, &BreakHistoryWindow::refresh);
    connect(btnExport, &QPushButton::clicked, this, &BreakHistoryWindow::btnExportClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void BreakHistoryWindow::addCountRow(int row, const QString &text, const char *name)
{
    m_counts->addWidget(new QLabel(text, this), row, 0);
    auto *cell = new QLabel(this);
    cell->setObjectName(QLatin1String(name));
    m_counts->addWidget(cell, row, 1, Qt::AlignRight);
    m_breakCells.append(cell);
    auto *shortCell = new QLabel(this);
    // The short break's cell gets its name from the other one: "lblTaken" loses "lbl" and becomes
    // "lblShortTaken".
    shortCell->setObjectName(QStringLiteral("lblShort") + QLatin1String(name).mid(3));
    m_counts->addWidget(shortCell, row, 2, Qt::AlignRight);
    m_shortCells.append(shortCell);
}

BreakHistoryWindow::Range BreakHistoryWindow::range() const
{
    return Range(cmbRange->currentIndex());
}

// Choosing the range already shown emits no signal, so nothing is read again; refresh() is the
// call for that.
void BreakHistoryWindow::setRange(Range range)
{
    // Changing the choice reads the history again.
    cmbRange->setCurrentIndex(int(range));
}

void BreakHistoryWindow::refresh()
{
    // The day is taken in the clock's time zone, not in UTC: at 23:30 UTC, a zone two hours ahead
    // is already on the next date.
    const QDate today = m_clock.nowUtc().toTimeZone(m_clock.timeZone()).date();
    int days = 1;
    switch (range()) {
    case Range::Today:
        break;
    case Range::Last7Days:
        days = 7;
        break;
    case Range::Last30Days:
        days = 30;
        break;
    }
    // Today is one of the days counted, hence 1 - days: on the 10th, 7 days start on the 4th, and
    // a single day starts today.
    m_summary = m_history.summary(today.addDays(1 - days), today);
    showSummary();
}

void BreakHistoryWindow::showSummary()
{
    const HistoryDay &total = m_summary.total;
    for (std::size_t i = 0; i < CountRows.size(); ++i) {
        m_breakCells[int(i)]->setNum(total.breaks.*CountRows[i].field);
        m_shortCells[int(i)]->setNum(total.shortBreaks.*CountRows[i].field);
    }
    // Short eye breaks are off by default: their column only where there were some.
    const bool shortBreaks = anyCount(total.shortBreaks);
    lblShortHeader->setVisible(shortBreaks);
    for (QLabel *cell : std::as_const(m_shortCells))
        cell->setVisible(shortBreaks);
    lblAtComputer->setText(durationText(total.atComputerMs));
    lblLongestStretch->setText(durationText(total.longestStretchMs));
    m_chart->showDays(m_summary.days);

    // The first case that fits wins: a read problem comes before a history turned off, and that
    // before an empty one. With none of them the line stays empty and its label is hidden.
    QString line;
    if (const QString problem = m_history.problem(); !problem.isEmpty())
        line = tr("The break history cannot be read: %1.").arg(problem);
    else if (m_history.days() <= 0)
        line = tr("The break history is turned off (HistoryDays is 0): nothing is recorded.");
    else if (!anyCount(total.breaks) && !shortBreaks && total.atComputerMs == 0)
        line = range() == Range::Today ? tr("No breaks recorded yet today.")
                                       : tr("No breaks recorded yet.");
    lblNoHistory->setText(line);
    lblNoHistory->setVisible(!line.isEmpty());
}

void BreakHistoryWindow::open()
{
    // A window already open keeps the range the person chose, and what it shows.
    if (!isVisible())
        refresh();
    show();
    raise();
    activateWindow();
}

void BreakHistoryWindow::btnExportClick()
{
    // The arg() call applies to the file name alone, before the home path is joined on, so a "%1"
    // in that path is left as it is.
    const QString suggested = QDir::homePath() + QStringLiteral("/palvora-history-%1.csv")
        .arg(m_clock.nowUtc().toTimeZone(m_clock.timeZone()).date().toString(Qt::ISODate));
    const QString path = m_hooks.chooseCsvFile(this, suggested);
    if (path.isEmpty())
        return;
    // Written aside and renamed over at the end: a failed export leaves no half a file, and
    // an earlier export of the same name stays as it was.
    QSaveFile file(path);
    // Stays empty as long as each step succeeds, and so also decides whether anything is reported.
    // Each step runs only if the one before it worked; commit() is reached only after a complete
    // export.
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (!m_history.exportCsv(file)) {
        // The history's own problem is named first; without one, the file's error is given.
        reason = m_history.problem().isEmpty() ? file.errorString() : m_history.problem();
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (!reason.isEmpty()) {
        // Both values go in with one arg() call: with two calls, a "%2" inside the path would be
        // replaced by the reason.
        m_hooks.reportError(this, tr("The break history cannot be exported to %1: %2")
                                      .arg(QDir::toNativeSeparators(path), reason));
    }
}
