/*
 * Shows a break's progress as a bar counted in seconds, with the time left as its text;
 * setLength() has to run before widestHint(), which measures the text of the maximum.
 */
#include "show/TimeGauge.h"

#include "core/breaks/TimeLeft.h"

#include <QFontMetrics>

TimeGauge::TimeGauge(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TimeGauge::setLength(int seconds)
{
    setMaximum(seconds);
    setValue(0);
}

void TimeGauge::showTime(int elapsed, qint64 secondsLeft)
{
    setValue(elapsed);
    // Literal text: "m:ss" holds no "%" for the bar to expand.
    setFormat(TimeLeft::text(secondsLeft));
}

QSize TimeGauge::widestHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // One average character of room on each side of the centred text.
    return QSize(metrics.horizontalAdvance(TimeLeft::text(maximum())) + 2 * metrics.averageCharWidth(),
                 minimumSizeHint().height());
}
