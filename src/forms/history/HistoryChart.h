#pragma once

#include "core/history/HistorySummary.h"

#include <QChartView>
#include <QColor>

class QBarSet;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// The history's chart: a stacked bar per day of the breaks taken, skipped and postponed (both
// kinds of break together), and a line of the day's longest stretch without a break, in
// minutes, on an axis of its own at the right.
class HistoryChart : public QChartView
{
    Q_OBJECT

public:
    // The colours are fixed rather than the theme's, so that taken reads as good and skipped
    // as bad at a glance.
    static const QColor TakenColor;
    static const QColor SkippedColor;
    static const QColor PostponedColor;
    static const QColor StretchColor;

    explicit HistoryChart(QWidget *parent = nullptr);

    void showDays(const QList<HistoryDay> &days);

    QBarSet *takenSet() const { return m_taken; }
    QBarSet *skippedSet() const { return m_skipped; }
    QBarSet *postponedSet() const { return m_postponed; }
    QLineSeries *stretchSeries() const { return m_stretch; }

private:
    QBarSet *m_taken = nullptr;
    QBarSet *m_skipped = nullptr;
    QBarSet *m_postponed = nullptr;
    QLineSeries *m_stretch = nullptr;
    QCategoryAxis *m_dayAxis = nullptr;
    QValueAxis *m_countAxis = nullptr;
    QValueAxis *m_minuteAxis = nullptr;
};
