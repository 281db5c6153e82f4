#pragma once

#include <QProgressBar>
#include <QSize>

// The break window's gauge: how much of the break has passed, with the time left ("m:ss") as
// its text.
class TimeGauge : public QProgressBar
{
    Q_OBJECT
public:
    explicit TimeGauge(QWidget *parent = nullptr);

    // A break of `seconds`, none of them passed yet.
    void setLength(int seconds);
    void showTime(int elapsed, qint64 secondsLeft);
    // The size the gauge needs for the widest text it will show, the whole length of the
    // break, in its font now.
    QSize widestHint() const;
};
