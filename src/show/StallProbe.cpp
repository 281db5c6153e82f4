#include "show/StallProbe.h"

#include <QLoggingCategory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcStall, "palvora.stall", QtWarningMsg)

qint64 threadCpuNs()
{
#ifdef Q_OS_WIN
    // Kernel and user time of this thread, in 100 ns units.
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &t) {
        return qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100;
#else
    struct timespec now;
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}

} // namespace

StallProbe::StallProbe(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::sample);
    m_wall.start();
    m_timer.start();
}

StallProbe::~StallProbe()
{
    sample();
    qCInfo(lcStall, "%.1f ms cpu, %.1f ms wall (worst gap between two %d ms ticks)",
           worstCpuMs(), worstWallMs(), IntervalMs);
}

bool StallProbe::requested()
{
    return qEnvironmentVariableIntValue("PALVORA_STALL_PROBE") != 0;
}

void StallProbe::sample()
{
    const qint64 wallNs = m_wall.nsecsElapsed();
    const qint64 cpuNs = threadCpuNs();
    if (wallNs < SetUpNs) {
        // The gauge's first step comes a second into the break: until then the window is
        // being set up and painted for the first time (surfaces, fonts, styles), which costs
        // a few tens of milliseconds once and stalls nothing a person sees.
        m_lastWallNs = wallNs;
        m_lastCpuNs = cpuNs;
        return;
    }
    m_worstWallNs = qMax(m_worstWallNs, wallNs - m_lastWallNs);
    m_worstCpuNs = qMax(m_worstCpuNs, cpuNs - m_lastCpuNs);
    m_lastWallNs = wallNs;
    m_lastCpuNs = cpuNs;
}
