#include "forms/history/BreakHistoryWindow.h"
#include "forms/history/HistoryChart.h"

#include "../FormTesting.h"
#include "HistoryFixture.h"
#include "TestEnvironment.h"

#include <QBarSet>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QTest>

// The "Break history" window over a history of the test's own on a fake clock: what it shows
// for each range, what it says when there is nothing to show, and its export.

using Range = BreakHistoryWindow::Range;
Q_DECLARE_METATYPE(BreakHistoryWindow::Range)

namespace {

const char *const CountCells[] = {"Taken", "TakenEarly", "Skipped", "Postponed", "Natural"};

// The window with hooks that record instead of opening a dialog or a box.
struct WindowUnderTest
{
    explicit WindowUnderTest(HistoryFixture &f, const QString &exportTo = QString())
        : window(*f.history, f.clock,
                 BreakHistoryWindow::Hooks{
                     [this, exportTo](QWidget *, const QString &suggested) {
                         suggestions.append(suggested);
                         return exportTo;
                     },
                     [this](QWidget *, const QString &message) { errors.append(message); }})
    {
    }

    QString text(const char *name) const
    {
        QLabel *label = child<QLabel>(const_cast<BreakHistoryWindow *>(&window), name);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    QList<int> cells(const char *prefix) const
    {
        QList<int> values;
        for (const char *cell : CountCells)
            values.append(text(qPrintable(QLatin1String(prefix) + QLatin1String(cell))).toInt());
        return values;
    }
    HistoryChart *chart() const { return window.findChild<HistoryChart *>(); }

    QStringList suggestions;
    QStringList errors;
    BreakHistoryWindow window;
};

QList<qreal> values(const QBarSet *set)
{
    QList<qreal> list;
    for (int i = 0; i < set->count(); ++i)
        list.append(set->at(i));
    return list;
}

// A day's list of values: 0 everywhere but at the given days.
QList<qreal> perDay(int days, const QList<std::pair<int, qreal>> &set)
{
    QList<qreal> list(days, 0);
    for (const auto &[day, value] : set)
        list[day] = value;
    return list;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_BreakHistoryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void figuresForEachRange_data();
    void figuresForEachRange();
    void shortColumnOnlyWithShortBreaks();
    void nothingToShowSaysSo_data();
    void nothingToShowSaysSo();
    void unreadableHistorySaysWhy_data();
    void unreadableHistorySaysWhy();
    void reopenedWindowReadsAgain();
    void exportWritesEveryEvent();
    void exportCancelledWritesNothing();
    void exportFailureIsReported_data();
    void exportFailureIsReported();
    void labelsAreNotClipped();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_BreakHistoryWindow::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
}

// Each range must sum its own days (not today's alone, not the whole file), put each count
// in its own cell, and give the chart one bar per day with the right day's values.
void tst_BreakHistoryWindow::figuresForEachRange_data()
{
    QTest::addColumn<Range>("range");
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<QList<int>>("shortBreaks");
    QTest::addColumn<QString>("atComputer");
    QTest::addColumn<QString>("longestStretch");
    QTest::addColumn<QList<qreal>>("taken");
    QTest::addColumn<QList<qreal>>("skipped");
    QTest::addColumn<QList<qreal>>("postponed");
    QTest::addColumn<QList<qreal>>("stretchMinutes");

    // Taken in the chart counts both kinds, early ones too.
    QTest::newRow("today") << Range::Today << QList<int>{1, 0, 0, 2, 0} << QList<int>{0, 0, 1, 0, 0}
                           << QStringLiteral("1 h 11 min") << QStringLiteral("1 h 0 min")
                           << perDay(1, {{0, 1}}) << perDay(1, {{0, 1}}) << perDay(1, {{0, 2}})
                           << perDay(1, {{0, 60}});
    // 24 Feb to 2 Mar: 27 Feb is the fourth day.
    QTest::newRow("last 7 days") << Range::Last7Days << QList<int>{3, 1, 0, 3, 1}
                                 << QList<int>{2, 0, 1, 0, 0} << QStringLiteral("5 h 29 min")
                                 << QStringLiteral("1 h 48 min") << perDay(7, {{3, 5}, {6, 1}})
                                 << perDay(7, {{6, 1}}) << perDay(7, {{3, 1}, {6, 2}})
                                 << perDay(7, {{3, 108}, {6, 60}});
    // 1 Feb to 2 Mar: 10 Feb is the tenth day, 27 Feb the 27th.
    QTest::newRow("last 30 days") << Range::Last30Days << QList<int>{4, 1, 1, 3, 1}
                                  << QList<int>{2, 0, 1, 0, 0} << QStringLiteral("8 h 24 min")
                                  << QStringLiteral("1 h 55 min")
                                  << perDay(30, {{9, 1}, {26, 5}, {29, 1}})
                                  << perDay(30, {{9, 1}, {29, 1}}) << perDay(30, {{26, 1}, {29, 2}})
                                  << perDay(30, {{9, 115}, {26, 108}, {29, 60}});
}

void tst_BreakHistoryWindow::figuresForEachRange()
{
    QFETCH(Range, range);
    QFETCH(QList<int>, breaks);
    QFETCH(QList<int>, shortBreaks);
    QFETCH(QString, atComputer);
    QFETCH(QString, longestStretch);
    QFETCH(QList<qreal>, taken);
    QFETCH(QList<qreal>, skipped);
    QFETCH(QList<qreal>, postponed);
    QFETCH(QList<qreal>, stretchMinutes);

    HistoryFixture f;
    f.recordThreeDays();
    WindowUnderTest w(f);
    w.window.setRange(range);
    QCOMPARE(w.window.range(), range);
    QCOMPARE(child<QComboBox>(&w.window, "cmbRange")->currentIndex(), int(range));

    QCOMPARE(w.cells("lbl"), breaks);
    QCOMPARE(w.cells("lblShort"), shortBreaks);
    QCOMPARE(w.text("lblAtComputer"), atComputer);
    QCOMPARE(w.text("lblLongestStretch"), longestStretch);
    QVERIFY(!child<QLabel>(&w.window, "lblNoHistory")->isVisibleTo(&w.window));

    HistoryChart *chart = w.chart();
    QVERIFY(chart);
    QCOMPARE(values(chart->takenSet()), taken);
    QCOMPARE(values(chart->skippedSet()), skipped);
    QCOMPARE(values(chart->postponedSet()), postponed);
    QList<qreal> minutes;
    for (const QPointF &point : chart->stretchSeries()->points())
        minutes.append(point.y());
    QCOMPARE(minutes, stretchMinutes);
    QVERIFY(w.errors.isEmpty());
}

// Short eye breaks are off by default: a column of zeros for them would be noise. Where the
// range has some, the column is there.
void tst_BreakHistoryWindow::shortColumnOnlyWithShortBreaks()
{
    HistoryFixture f;
    f.at("2026-03-02T08:00:00Z", HistoryEvent::of(HistoryEvent::Type::ProgramStart));
    f.breakAt("2026-03-02T08:30:00Z", HistoryEvent::Kind::Break, HistoryEvent::End::RanOut, 300);
    WindowUnderTest w(f);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.cells("lbl"), (QList<int>{1, 0, 0, 0, 0}));
    QVERIFY(!child<QLabel>(&w.window, "lblShortTaken")->isVisible());

    f.at("2026-03-02T09:00:00Z", HistoryEvent::of(HistoryEvent::Type::Skipped, HistoryEvent::Kind::Short));
    w.window.refresh();
    QVERIFY(child<QLabel>(&w.window, "lblShortTaken")->isVisible());
    QCOMPARE(w.cells("lblShort"), (QList<int>{0, 0, 1, 0, 0}));
}

// No file yet, or history turned off: a plain line, zeros, an empty chart, and no error box.
void tst_BreakHistoryWindow::nothingToShowSaysSo_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<Range>("range");
    QTest::addColumn<QString>("line");
    QTest::newRow("no file, today") << 365 << Range::Today << QStringLiteral("No breaks recorded yet today.");
    QTest::newRow("no file, 30 days") << 365 << Range::Last30Days << QStringLiteral("No breaks recorded yet.");
    QTest::newRow("history off") << 0 << Range::Last7Days
                                 << QStringLiteral("The break history is turned off (HistoryDays is 0): nothing is recorded.");
}

void tst_BreakHistoryWindow::nothingToShowSaysSo()
{
    QFETCH(int, days);
    QFETCH(Range, range);
    QFETCH(QString, line);
    HistoryFixture f(days);
    WindowUnderTest w(f);
    w.window.setRange(range);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QLabel *lblNoHistory = child<QLabel>(&w.window, "lblNoHistory");
    QVERIFY(lblNoHistory->isVisible());
    QCOMPARE(lblNoHistory->text(), line);
    QCOMPARE(w.cells("lbl"), (QList<int>{0, 0, 0, 0, 0}));
    QCOMPARE(w.text("lblAtComputer"), QStringLiteral("0 min"));
    QCOMPARE(values(w.chart()->takenSet()).size(), w.window.summary().days.size());
    QVERIFY(w.errors.isEmpty());
    // Looking must not make a file.
    QVERIFY(!QFile::exists(f.path));
}

// A file that is not a history, or a folder where the file should be: the window opens and
// says why, naming the file, instead of an error box or a blank window.
void tst_BreakHistoryWindow::unreadableHistorySaysWhy_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("not an SQLite file") << false;
    QTest::newRow("a folder in its place") << true;
}

void tst_BreakHistoryWindow::unreadableHistorySaysWhy()
{
    QFETCH(bool, folder);
    HistoryFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.path).absolutePath()));
    if (folder)
        QVERIFY(QDir().mkpath(f.path));
    else
        QVERIFY(TestEnvironment::writeBytes(f.path, QByteArray("these are not the breaks\n").repeated(200)));

    WindowUnderTest w(f);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QLabel *lblNoHistory = child<QLabel>(&w.window, "lblNoHistory");
    QVERIFY(lblNoHistory->isVisible());
    QVERIFY2(lblNoHistory->text().startsWith(QStringLiteral("The break history cannot be read: ")),
             qPrintable(lblNoHistory->text()));
    QVERIFY2(lblNoHistory->text().contains(QDir::toNativeSeparators(f.path)), qPrintable(lblNoHistory->text()));
    QVERIFY(w.errors.isEmpty());
    if (!folder)
        QCOMPARE(fileBytes(f.path), QByteArray("these are not the breaks\n").repeated(200));
}

// Closed and opened again from the tray, the window shows what happened since; while it is
// open, opening it again keeps what it shows and the range chosen.
void tst_BreakHistoryWindow::reopenedWindowReadsAgain()
{
    HistoryFixture f;
    f.at("2026-03-02T08:00:00Z", HistoryEvent::of(HistoryEvent::Type::ProgramStart));
    WindowUnderTest w(f);
    w.window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.window.range(), Range::Last7Days);
    w.window.setRange(Range::Last30Days);
    f.at("2026-03-02T08:30:00Z", HistoryEvent::of(HistoryEvent::Type::Skipped, HistoryEvent::Kind::Break));
    w.window.open();
    QCOMPARE(w.window.range(), Range::Last30Days);
    QCOMPARE(w.text("lblSkipped"), QStringLiteral("0"));

    QTest::mouseClick(child<QPushButton>(&w.window, "btnClose"), Qt::LeftButton);
    QVERIFY(!w.window.isVisible());
    w.window.open();
    QVERIFY(w.window.isVisible());
    QCOMPARE(w.text("lblSkipped"), QStringLiteral("1"));
}

// Every event goes to the chosen file, the header first; the dialog is offered a name in the
// home folder with today's date.
void tst_BreakHistoryWindow::exportWritesEveryEvent()
{
    HistoryFixture f;
    f.recordThreeDays();
    const QString target = f.dir.filePath(QStringLiteral("out.csv"));
    WindowUnderTest w(f, target);
    QTest::mouseClick(child<QPushButton>(&w.window, "btnExport"), Qt::LeftButton);

    QVERIFY2(w.errors.isEmpty(), qPrintable(w.errors.join(QLatin1Char('\n'))));
    QCOMPARE(w.suggestions, QStringList{QDir::homePath() + QStringLiteral("/palvora-history-2026-03-02.csv")});
    const QList<QByteArray> lines = fileBytes(target).split('\n');
    QCOMPARE(lines.first(), QByteArray("order,time_utc,event,kind,how,seconds\r"));
    // 5 events on 10 Feb, 14 on 27 Feb, 6 today, a header, and the empty piece after the
    // last line's end.
    QCOMPARE(lines.size(), 5 + 14 + 6 + 2);
    QCOMPARE(lines.at(1), QByteArray("1,2026-02-10T09:00:00.000Z,program-start,,,\r"));
}

void tst_BreakHistoryWindow::exportCancelledWritesNothing()
{
    HistoryFixture f;
    f.recordThreeDays();
    WindowUnderTest w(f, QString());
    w.window.btnExportClick();
    QCOMPARE(w.suggestions.size(), 1);
    QVERIFY(w.errors.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/palvora-history-2026-03-02.csv")));
}

// A target that cannot be written, or a history that cannot be read, is said through
// reportError naming the file; an earlier export of the same name is left as it was.
void tst_BreakHistoryWindow::exportFailureIsReported_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("brokenHistory");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << QStringLiteral("missing/out.csv") << false << QString();
    QTest::newRow("a folder in its place") << QStringLiteral("taken") << false << QString();
    QTest::newRow("history not readable") << QStringLiteral("out.csv") << true
                                          << QStringLiteral("is not a break history");
}

void tst_BreakHistoryWindow::exportFailureIsReported()
{
    QFETCH(QString, target);
    QFETCH(bool, brokenHistory);
    QFETCH(QString, reason);
    HistoryFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.path).absolutePath()));
    if (brokenHistory)
        QVERIFY(TestEnvironment::writeBytes(f.path, QByteArray(4096, 'x')));
    else
        f.recordThreeDays();
    const QString path = f.dir.filePath(target);
    QVERIFY(QDir().mkpath(f.dir.filePath(QStringLiteral("taken"))));
    QVERIFY(TestEnvironment::writeBytes(f.dir.filePath(QStringLiteral("out.csv")), "earlier export\n"));

    WindowUnderTest w(f, path);
    w.window.btnExportClick();
    QCOMPARE(w.errors.size(), 1);
    const QString prefix = QStringLiteral("The break history cannot be exported to %1: ")
                               .arg(QDir::toNativeSeparators(path));
    QVERIFY2(w.errors.first().startsWith(prefix), qPrintable(w.errors.first()));
    QVERIFY2(w.errors.first().size() > prefix.size(), "no reason given");
    if (!reason.isEmpty())
        QVERIFY2(w.errors.first().contains(reason), qPrintable(w.errors.first()));
    QCOMPARE(fileBytes(f.dir.filePath(QStringLiteral("out.csv"))), QByteArray("earlier export\n"));
}

// Run again with QT_SCALE_FACTOR=2 (CMake registers both): every label and button gets the
// room its text asks for, the window fits on the screen, and it is not pinned to a pixel size.
void tst_BreakHistoryWindow::labelsAreNotClipped()
{
    HistoryFixture f;
    f.recordThreeDays();
    WindowUnderTest w(f);
    w.window.setRange(Range::Last30Days);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // At twice the scale a 1920x1080 screen holds 960x540: the whole window must still fit.
    const QSize room = w.window.screen()->availableGeometry().size();
    QVERIFY2(w.window.width() <= room.width() && w.window.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(w.window.width()).arg(w.window.height())
                            .arg(room.width()).arg(room.height())));
    QVERIFY(w.window.minimumSize() != w.window.maximumSize());
    const QList<QLabel *> labels = w.window.findChildren<QLabel *>();
    QVERIFY(labels.size() >= 15);
    for (QLabel *label : labels) {
        if (!label->isVisible() || label->wordWrap())
            continue;
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(label->text()));
    }
    for (QPushButton *button : w.window.findChildren<QPushButton *>()) {
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->text()));
    }
    auto *range = child<QComboBox>(&w.window, "cmbRange");
    QVERIFY(range->width() >= range->sizeHint().width());
}

QTEST_MAIN(tst_BreakHistoryWindow)
#include "tst_BreakHistoryWindow.moc"
