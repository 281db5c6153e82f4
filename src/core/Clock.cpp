#include "core/Clock.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

class SystemClock final : public Clock
{
public:
    qint64 monotonicMs() const override
    {
        // The same clock QElapsedTimer and Qt's timers run on, read now.
        return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    }

    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }

    qint64 suspendedMs() const override
    {
        // Time asleep only grows. The two clocks are read one after the other, and on Windows
        // the tick count moves in steps of 10 to 16 ms while the interrupt time does not, so
        // their difference wobbles by a step; the highest reading so far stands.
        const qint64 now = readSuspendedMs();
        qint64 highest = m_highestSuspended.load(std::memory_order_relaxed);
        while (now > highest
               && !m_highestSuspended.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
        }
        return std::max(now, highest);
    }

private:
    static qint64 readSuspendedMs()
    {
#if defined(Q_OS_WIN)
        // The tick count runs on through sleep and hibernation; the unbiased interrupt time
        // (100 ns units) leaves them out.
        ULONGLONG unbiased = 0;
        if (!::QueryUnbiasedInterruptTime(&unbiased))
            return 0;
        return std::max<qint64>(qint64(::GetTickCount64()) - qint64(unbiased / 10000), 0);
#elif defined(CLOCK_BOOTTIME)
        timespec boot{}, mono{};
        if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || clock_gettime(CLOCK_MONOTONIC, &mono) != 0)
            return 0;
        return std::max<qint64>((qint64(boot.tv_sec) - mono.tv_sec) * 1000
                                    + (qint64(boot.tv_nsec) - mono.tv_nsec) / 1000000,
                                0);
#else
        return 0;
#endif
    }

    mutable std::atomic<qint64> m_highestSuspended{0};
};

} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}
