#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the GUI thread for stalls: a timer of its own fires every few milliseconds, and
// each gap between two firings is measured twice, on the wall clock and in the CPU time the
// thread spent in between. A long wall gap on a busy machine may only mean the thread had to
// wait for a core; a long CPU gap means our own code kept the thread from its events. The
// worst of each is kept and logged ("palvora.stall: ...") when the probe is destroyed.
//
// Off unless the environment asks for it (PALVORA_STALL_PROBE=1): it costs a wake-up every
// few milliseconds.
class StallProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 5;
    static constexpr qint64 SetUpNs = 1000 * 1000 * 1000;

    explicit StallProbe(QObject *parent = nullptr);
    ~StallProbe() override;

    static bool requested();

    double worstWallMs() const { return m_worstWallNs / 1e6; }
    double worstCpuMs() const { return m_worstCpuNs / 1e6; }

private:
    void sample();

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_worstWallNs = 0;
    qint64 m_worstCpuNs = 0;
};
