// The cost of the break history's summaries with a year in the file: about 50,000 events
// written through BreakHistory (a ten-hour working day of breaks every 20 minutes, every
// ninth a picture break and the others short ones, with their notices, holds, postpones,
// skips, a pause and a natural break), then the summaries the history window asks for (today,
// 7, 30 and 365 days) timed, each on a history opened afresh (the driver already loaded, the
// file not yet open) and again on the open one. Then the "Break history" window itself: from
// its construction on a history opened afresh to the end of its first paint (the first run of
// the process apart, since it also pays for Qt Charts' and the fonts' first use), and a change
// of its range to 30 days. Not a test: it prints figures.
//
//   QT_QPA_PLATFORM=offscreen palvora_bench_history [--dir DIR] [--runs N]
//   DISPLAY=:N palvora_bench_history ...        (on Xvfb or a desktop)
//
// The file goes to --dir (default: the temp folder) and is removed afterwards.

#include "core/history/BreakHistory.h"
#include "forms/history/BreakHistoryWindow.h"
#include "forms/history/HistoryChart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The year is written at the times it happened; only the wall clock matters here.
class BenchClock : public Clock
{
public:
    qint64 monotonicMs() const override { return m_ms; }
    QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(m_startMs + m_ms, Qt::UTC); }
    QTimeZone timeZone() const override { return QTimeZone("Europe/Berlin"); }
    void setNow(const QDateTime &now) { m_ms = now.toMSecsSinceEpoch() - m_startMs; }

private:
    qint64 m_startMs = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    qint64 m_ms = 0;
};

using E = HistoryEvent;
using K = HistoryEvent::Kind;

int writeYear(BreakHistory &history, BenchClock &clock, QDate lastDay)
{
    const QTimeZone zone = clock.timeZone();
    int events = 0;
    const auto at = [&](const QDateTime &when, const HistoryEvent &event) {
        clock.setNow(when);
        history.record(event);
        ++events;
    };
    for (QDate day = lastDay.addDays(-364); day <= lastDay; day = day.addDays(1)) {
        const QDateTime start(day, QTime(8, 0), zone);
        at(start, E::of(E::Type::ProgramStart));
        int n = 0;
        for (int minute = 20; minute < 10 * 60; minute += 20, ++n) {
            const QDateTime due = start.addSecs(minute * 60);
            const K kind = n % 9 == 8 ? K::Break : K::Short; // 45-ish minutes apart
            const int seconds = kind == K::Break ? 300 : 20;
            at(due, E::of(E::Type::Due, kind));
            if (n % 6 == 0)
                at(due.addSecs(60), E::held(kind, E::Hold::Fullscreen, 60));
            at(due, E::of(E::Type::NoticeShown, kind));
            if (n % 7 == 3) {
                at(due.addSecs(10), E::of(E::Type::Skipped, kind));
                continue;
            }
            if (n % 5 == 1) {
                at(due.addSecs(10), E::of(E::Type::Postponed, kind));
                at(due.addSecs(310), E::of(E::Type::NoticeShown, kind));
            }
            at(due.addSecs(320), E::started(kind, E::Start::Due));
            const E::End end = n % 4 == 2 ? E::End::Close : E::End::RanOut;
            const int ran = end == E::End::Close ? seconds / 3 : seconds;
            at(due.addSecs(320 + ran), E::ended(kind, end, ran));
            if (n == 10) {
                at(due.addSecs(400), E::of(E::Type::Paused));
                at(due.addSecs(900), E::of(E::Type::Resumed));
            }
            if (n == 14)
                at(due.addSecs(1000), E::naturalBreak(K::Break, 600));
        }
        at(start.addSecs(10 * 3600 + 600), E::of(E::Type::ProgramQuit));
    }
    return events;
}

// Runs the event loop until `widget` has been painted once after `since`, then answers the
// milliseconds since then.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *widget) { widget->installEventFilter(this); }

    double waitMs(const QElapsedTimer &since)
    {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The paint event has been handled by now: processEvents returns after it.
        m_painted = false;
        return double(since.nsecsElapsed()) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString dirArg;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            dirArg = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir(dirArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/palvora-bench-history-XXXXXX")
                                       : dirArg + QStringLiteral("/palvora-bench-history-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the history\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("history.db"));
    BenchClock clock;
    const QDate today(2025, 12, 31);

    int events = 0;
    QElapsedTimer timer;
    {
        BreakHistory history(clock, path, 400);
        QObject::connect(&history, &BreakHistory::failed, [](const QString &message) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        timer.start();
        events = writeYear(history, clock, today);
    }
    const double writeMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("written: %d events in %.0f ms (%.1f us an event, one transaction each); file %.1f MB\n",
                events, writeMs, writeMs * 1000 / events, double(QFileInfo(path).size()) / 1e6);

    clock.setNow(QDateTime(today, QTime(18, 0), clock.timeZone()));
    const std::vector<int> spans{1, 7, 30, 365};
    for (int span : spans) {
        std::vector<double> fresh;
        std::vector<double> open;
        int taken = 0;
        for (int run = 0; run < runs; ++run) {
            BreakHistory history(clock, path, 400);
            timer.start();
            const HistorySummary first = history.summary(today.addDays(1 - span), today);
            fresh.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.start();
            const HistorySummary again = history.summary(today.addDays(1 - span), today);
            open.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!(again.total == first.total)) {
                std::fprintf(stderr, "the same summary twice came out different\n");
                return 1;
            }
            taken = first.total.breaks.taken;
        }
        std::printf("%3d days: median %.2f ms on a history opened afresh, %.2f ms on an open one "
                    "(%d runs; %d picture breaks taken)\n",
                    span, median(fresh), median(open), runs, taken);
    }

    // What the window asks for at once: today, the last 7 and the last 30 days.
    std::vector<double> data;
    for (int run = 0; run < runs; ++run) {
        BreakHistory history(clock, path, 400);
        timer.start();
        history.summary(today, today);
        history.summary(today.addDays(-6), today);
        history.summary(today.addDays(-29), today);
        data.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("the window's data (today, 7 and 30 days, history opened afresh): median %.2f ms "
                "(target: under 200 ms)\n", median(data));

    // The window: built on a history opened afresh (as the first opening in a run of the
    // program finds it), shown, and painted once; then its range changed to 30 days.
    std::vector<double> opened;
    std::vector<double> changed;
    double firstOpen = 0;
    for (int run = 0; run <= runs; ++run) {
        BreakHistory history(clock, path, 400);
        timer.start();
        BreakHistoryWindow window(history, clock, {});
        window.resize(900, 700);
        FirstPaint painted(window.findChild<HistoryChart *>()->viewport());
        window.open();
        const double ms = painted.waitMs(timer);
        if (run == 0)
            firstOpen = ms;
        else
            opened.push_back(ms);
        timer.start();
        window.setRange(BreakHistoryWindow::Range::Last30Days);
        const double change = painted.waitMs(timer);
        if (run > 0)
            changed.push_back(change);
        if (window.summary().total.breaks.taken == 0) {
            std::fprintf(stderr, "the window shows no breaks\n");
            return 1;
        }
    }
    std::printf("the window (%s): opened and painted in %.1f ms the first time in the process, "
                "median %.1f ms after (%d runs; target: under 200 ms); 30 days chosen and painted: "
                "median %.1f ms\n",
                qPrintable(QGuiApplication::platformName()), firstOpen, median(opened), runs,
                median(changed));
    return 0;
}
