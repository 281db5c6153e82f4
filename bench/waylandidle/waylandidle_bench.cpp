// CPU the Wayland idle backend costs the resident program while nothing happens: the
// backend is opened with the default minute's threshold and the event loop runs for the
// given time; the process's CPU over that time is printed, with the idle facts it heard.
//
//   tests/session/run-with-sway.sh build/bench/bench/waylandidle/palvora_bench_waylandidle [seconds]
//
// (run-with-sway.sh starts a headless sway; the compositor may also come from WAYLAND_DISPLAY.)

#include "session/linux/WaylandIdleState.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    QByteArray display = qgetenv("PALVORA_TEST_WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("WAYLAND_DISPLAY");
    std::unique_ptr<WaylandIdleState> state = WaylandIdleState::open(display);
    if (!state) {
        std::fprintf(stderr, "no compositor with an idle protocol at \"%s\"\n", display.constData());
        return 1;
    }
    state->setIdleThreshold(60000);
    int changes = 0;
    QObject::connect(state.get(), &SessionState::changed, [&changes] { ++changes; });

    const double start = cpuMs();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double used = cpuMs() - start;
    std::printf("protocol %s, %d s: CPU %.1f ms, %d idle changes, idle now %s\n",
                state->protocol() == WaylandIdleState::Protocol::KdeIdle ? "org_kde_kwin_idle"
                                                                          : "ext-idle-notify-v1",
                seconds, used, changes,
                state->idle() == SessionState::Known::Yes ? "yes" : "no");
    return 0;
}
