#include "forms/history/BreakHistoryWindow.h"
#include "forms/history/HistoryChart.h"

#include "HistoryFixture.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

// The history window's chart as the X server shows it: a screenshot of the real screen (Xvfb,
// tests/e2e/with_xserver.sh), its plot split into one column per day, and the pixels near each
// series' colour counted. Nothing here is an exact pixel: the checks compare counts between
// days and colours, loosely, so that another font, theme or antialiasing still passes while a
// chart that draws the wrong day, the wrong order or no bars at all does not.

namespace {

// The pixels near each series' colour in one day's column, and where they sit on average.
struct ColumnCount
{
    int taken = 0;
    int skipped = 0;
    int postponed = 0;
    qint64 takenY = 0;
    qint64 skippedY = 0;
    qint64 postponedY = 0;

    int bars() const { return taken + skipped + postponed; }
};

bool near(QRgb pixel, const QColor &color)
{
    return std::abs(qRed(pixel) - color.red()) + std::abs(qGreen(pixel) - color.green())
               + std::abs(qBlue(pixel) - color.blue())
        < 60;
}

QList<ColumnCount> countColumns(const QImage &plot, int days)
{
    QList<ColumnCount> columns(days);
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x) {
            const QRgb pixel = plot.pixel(x, y);
            ColumnCount &c = columns[std::min(days - 1, x * days / plot.width())];
            if (near(pixel, HistoryChart::TakenColor)) {
                ++c.taken;
                c.takenY += y;
            } else if (near(pixel, HistoryChart::SkippedColor)) {
                ++c.skipped;
                c.skippedY += y;
            } else if (near(pixel, HistoryChart::PostponedColor)) {
                ++c.postponed;
                c.postponedY += y;
            }
        }
    }
    return columns;
}

} // namespace

class tst_HistoryChartScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barsShowEachDayOnScreen();
};

// Last 7 days, 24 Feb to 2 Mar: four taken and one skipped on the first day; one taken, two
// skipped and two postponed on the fourth; one taken on the last; nothing between.
void tst_HistoryChartScreen::barsShowEachDayOnScreen()
{
    TestEnvironment env;
    HistoryFixture f;
    using K = HistoryEvent::Kind;
    using T = HistoryEvent::Type;
    for (const char *when : {"2026-02-24T09:00:00Z", "2026-02-24T10:00:00Z", "2026-02-24T11:00:00Z",
                             "2026-02-24T12:00:00Z", "2026-02-27T09:00:00Z", "2026-03-02T08:00:00Z"})
        f.breakAt(when, K::Break, HistoryEvent::End::RanOut, 300);
    f.at("2026-02-24T13:00:00Z", HistoryEvent::of(T::Skipped, K::Break));
    f.at("2026-02-27T10:00:00Z", HistoryEvent::of(T::Skipped, K::Break));
    f.at("2026-02-27T11:00:00Z", HistoryEvent::of(T::Skipped, K::Short));
    f.at("2026-02-27T12:00:00Z", HistoryEvent::of(T::Postponed, K::Break));
    f.at("2026-02-27T12:10:00Z", HistoryEvent::of(T::Postponed, K::Break));

    BreakHistoryWindow window(*f.history, f.clock, {});
    window.setRange(BreakHistoryWindow::Range::Last7Days);
    window.resize(window.sizeHint().expandedTo(QSize(900, 700)));
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *chart = window.findChild<HistoryChart *>();
    QVERIFY(chart);
    QCOMPARE(chart->takenSet()->count(), 7);

    // The plot area, where the bars are, as the screen has it.
    const QRect plot = chart->mapFromScene(chart->chart()->plotArea()).boundingRect();
    const QRect onScreen(chart->mapToGlobal(plot.topLeft()), plot.size());
    QList<ColumnCount> days;
    // Drawn after the window is mapped: look until the bars are there (or QTRY gives up).
    QTRY_VERIFY_WITH_TIMEOUT(
        (days = countColumns(window.screen()->grabWindow(0, onScreen.x(), onScreen.y(),
                                                         onScreen.width(), onScreen.height())
                                 .toImage(),
                             7),
         days[0].bars() > 0 && days[3].bars() > 0 && days[6].bars() > 0),
        20000);

    const auto say = [&days] {
        QString text;
        for (const ColumnCount &d : std::as_const(days))
            text += QStringLiteral("[%1 %2 %3] ").arg(d.taken).arg(d.skipped).arg(d.postponed);
        return text.toLocal8Bit();
    };
    // The right day: more taken on the first day than on the fourth, more skipped on the fourth.
    QVERIFY2(days[0].taken > 2 * days[3].taken, say());
    QVERIFY2(days[3].skipped > days[0].skipped, say());
    QVERIFY2(days[3].postponed > 0 && days[0].postponed * 10 < days[3].postponed, say());
    // Days without a break show no bar to speak of (an edge's blend at most).
    for (int i : {1, 2, 4, 5})
        QVERIFY2(days[i].bars() * 20 < days[0].bars(), say());
    // In proportion: four taken to one skipped is about four times the colour.
    QVERIFY2(days[0].taken > 2 * days[0].skipped && days[0].taken < 8 * days[0].skipped, say());
    // Stacked in order from the bottom (larger y): taken, then skipped, then postponed.
    const ColumnCount &d = days[3];
    QVERIFY2(d.takenY / d.taken > d.skippedY / d.skipped, say());
    QVERIFY2(d.skippedY / d.skipped > d.postponedY / d.postponed, say());
}

int main(int argc, char *argv[])
{
    // Beside its own X server: the chart is drawn by the real xcb platform, and the screenshot
    // comes from the server.
    const QByteArray display = qgetenv("PALVORA_TEST_X_DISPLAY");
    if (display.isEmpty()) {
        std::fputs("tst_HistoryChartScreen runs beside an X server: tests/e2e/with_xserver.sh\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_HistoryChartScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HistoryChartScreen.moc"
