#include "tray/BreakWatch.h"

#include "tray/PolicyLog.h"

#include <QTimer>

#include <utility>

BreakWatch::BreakWatch(std::function<bool()> breakRunning, const Clock &clock, PolicyLog &log,
                       QObject *parent)
    : QObject(parent), m_breakRunning(std::move(breakRunning)), m_clock(clock), m_log(log)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrBreakWatch"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &BreakWatch::tmrBreakWatchTimer);
}

void BreakWatch::start(BreakPolicy::Kind kind, int seconds)
{
    m_kind = kind;
    m_seconds = seconds;
    m_launchedBoot = m_clock.bootTimeMs();
    m_seen = false;
    m_timer->start();
}

void BreakWatch::stop()
{
    m_timer->stop();
}

qint64 BreakWatch::secondsSoFar() const
{
    return (m_clock.bootTimeMs() - m_launchedBoot) / 1000;
}

bool BreakWatch::active() const
{
    return m_timer->isActive();
}

void BreakWatch::tmrBreakWatchTimer()
{
    // A slow start on a busy machine still comes within this.
    constexpr qint64 StartWaitMs = 60000;
    const qint64 elapsed = m_clock.bootTimeMs() - m_launchedBoot;
    if (m_breakRunning()) {
        m_seen = true;
        return;
    }
    if (!m_seen) {
        if (elapsed > StartWaitMs) {
            m_timer->stop();
            m_log.line(QStringLiteral("the break that was started never came on the screen"));
        }
        return;
    }
    m_timer->stop();
    m_log.line(QStringLiteral("the break that was started has ended"));
    // The launch is counted from a moment before the break's own clock starts; a second's
    // grace keeps a break that ran out from looking closed early.
    const bool ranItsLength = elapsed + 1000 >= qint64(m_seconds) * 1000;
    m_log.line(ranItsLength ? QStringLiteral("break ran to its end")
                            : QStringLiteral("break closed after %1 s").arg(elapsed / 1000));
    Q_EMIT ended(m_kind, ranItsLength, elapsed / 1000);
}
