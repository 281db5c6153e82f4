#include "forms/history/HistoryChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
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

    m_dayAxis = new QBarCategoryAxis;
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
    m_dayAxis->clear();

    // A month's worth of names would overlap: the day of the month is enough there.
    const QLocale locale;
    const QString format = days.size() > 7 ? QStringLiteral("d") : QStringLiteral("ddd d");
    QStringList names;
    QList<QPointF> stretch;
    qreal highestCount = 0;
    qreal highestMinutes = 0;
    for (const HistoryDay &day : days) {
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
        stretch.append(QPointF(qreal(names.size()), minutes));
        highestMinutes = std::max(highestMinutes, minutes);
        names.append(locale.toString(day.day, format));
    }
    m_dayAxis->append(names);
    m_stretch->replace(stretch);
    fitAxis(m_countAxis, highestCount);
    fitAxis(m_minuteAxis, highestMinutes);
}
