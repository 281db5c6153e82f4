// Cost of one look for a camera holder: the scan of /proc/*/fd that each open or close of a
// video device brings (gathered over 250 ms). Run by hand:
//     palvora_bench_camerascan [runs]
// It scans the real /proc for a device nobody holds (a temporary file named video0), which is
// the worst case: every readable descriptor table is read to its end.
#include "session/linux/CameraWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dev;
    QFile video(dev.filePath(QStringLiteral("video0")));
    if (!dev.isValid() || !video.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot make a fake device\n");
        return 1;
    }
    video.close();
    const QStringList devices = CameraScan::videoDevices(dev.path());
    const qint64 own = QCoreApplication::applicationPid();

    // CPU time next to wall time: on a shared, loaded machine the wall figure mostly measures
    // waiting for a core.
    auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    std::vector<double> ms;
    std::vector<double> cpu;
    ms.reserve(size_t(runs));
    cpu.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        const auto fact = CameraScan::heldByOthers(QStringLiteral("/proc"), devices, own);
        cpu.push_back(cpuMs() - cpuStart);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (fact != SessionState::Known::No) {
            std::fprintf(stderr, "unexpected answer\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("camera scan of /proc over %d runs: wall median %.3f ms, mean %.3f ms, max %.3f ms;"
                " CPU median %.3f ms\n",
                runs, ms[ms.size() / 2], sum / double(ms.size()), ms.back(), cpu[cpu.size() / 2]);
    return 0;
}
