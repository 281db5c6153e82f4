#include "forms/history/HistoryChart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

const QColor HistoryChart::TakenColor(0x2e, 0x9d, 0x4f);
const QColor HistoryChart::SkippedColor(0xd9, 0x46, 0x3b);
const QColor HistoryChart::PostponedColor(0xe8, 0xa6, 0x28);
const QColor HistoryChart::StretchColor(0x2f, 0x6f, 0xd6);

namespace {

QBarSet *barSet(const QString &label, const QColor &color)
{
    auto *set = new QBarSet(label);
    set->setColor(color);
    // The bar's own colour as its edge: a dark outline would take a thin bar's colour away.
    set->setBorderColor(color);
    return set;
}

// An axis from 0 that ends on a whole step of about a fifth of its range, so that its labels
// are whole numbers.
void fitAxis(QValueAxis *axis, qreal highest)
{
    const qreal step = std::max<qreal>(1, std::ceil(highest / 5));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setRange(0, step * std::max<qreal>(1, std::ceil(highest / step)));
}

} // namespace

HistoryChart::HistoryChart(QWidget *parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("chartHistory"));
    setRenderHint(QPainter::Antialiasing);

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);

    m_taken = barSet(tr("Taken"), TakenColor);
    m_skipped = barSet(tr("Skipped"), SkippedColor);
    m_postponed = barSet(tr("Postponed"), PostponedColor);
    auto *bars = new QStackedBarSeries;
    bars->append({m_taken, m_skipped, m_postponed});
    chart->addSeries(bars);

    m_stretch = new QLineSeries;
    m_stretch->setName(tr("Longest stretch (min)"));
    QPen pen(StretchColor);
    pen.setWidth(2);
    m_stretch->setPen(pen);
    m_stretch->setPointsVisible(true);
    chart->addSeries(m_stretch);

    m_dayAxis = new QCategoryAxis;
    // Each day's label under its bar (the bars stand at 0, 1, 2...).
    m_dayAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_dayAxis->setGridLineVisible(false);
    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setTitleText(tr("Breaks"));
    m_minuteAxis = new QValueAxis;
    m_minuteAxis->setLabelFormat(QStringLiteral("%d"));
    m_minuteAxis->setTitleText(tr("Minutes"));
    m_minuteAxis->setGridLineVisible(false);
    chart->addAxis(m_dayAxis, Qt::AlignBottom);
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    chart->addAxis(m_minuteAxis, Qt::AlignRight);
    bars->attachAxis(m_dayAxis);
    bars->attachAxis(m_countAxis);
    m_stretch->attachAxis(m_dayAxis);
    m_stretch->attachAxis(m_minuteAxis);

    // The view owns the chart from here on.
    setChart(chart);
}

void HistoryChart::showDays(const QList<HistoryDay> &days)
{
    m_taken->remove(0, m_taken->count());
    m_skipped->remove(0, m_skipped->count());
    m_postponed->remove(0, m_postponed->count());

    // Under a month of bars there is no room for each day's name (Qt Charts would cut each to
    // "..."): there, only Mondays are named.
    const QLocale locale;
    const bool month = days.size() > 7;
    const QString format = month ? QStringLiteral("d MMM") : QStringLiteral("ddd d");
    for (const QString &label : m_dayAxis->categoriesLabels())
        m_dayAxis->remove(label);
    m_dayAxis->setRange(-0.5, qreal(days.size()) - 0.5);
    m_dayAxis->setStartValue(-0.5);
    QList<QPointF> stretch;
    qreal highestCount = 0;
    qreal highestMinutes = 0;
    for (const HistoryDay &day : days) {
        const qreal x = qreal(stretch.size());
        const HistoryCounts &b = day.breaks;
        const HistoryCounts &s = day.shortBreaks;
        const int taken = b.taken + b.takenEarly + s.taken + s.takenEarly;
        const int skipped = b.skipped + s.skipped;
        const int postponed = b.postponed + s.postponed;
        m_taken->append(taken);
        m_skipped->append(skipped);
        m_postponed->append(postponed);
        highestCount = std::max<qreal>(highestCount, taken + skipped + postponed);
        // Whole minutes, as the axis reads.
        const qreal minutes = qreal(day.longestStretchMs / 60000);
        stretch.append(QPointF(x, minutes));
        highestMinutes = std::max(highestMinutes, minutes);
        if (!month || day.day.dayOfWeek() == Qt::Monday)
            m_dayAxis->append(locale.toString(day.day, format), x);
    }
    m_stretch->replace(stretch);
    fitAxis(m_countAxis, highestCount);
    fitAxis(m_minuteAxis, highestMinutes);
}
