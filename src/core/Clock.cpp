#include "core/Clock.h"

#include <QDeadlineTimer>

#include <algorithm>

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
};

} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}
