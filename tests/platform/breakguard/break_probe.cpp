// Stands in for a show process in the break guard tests: the guard is used as a show uses it.
//
//   break_probe take     tryTake(): prints "taken" and holds the break until stdin closes or a
//                        line "end" arrives, printing "forward" for every request to come to
//                        the front and "end asked" for every request to end; or prints
//                        "busy" and exits 0 at once (a break already runs: this one is dropped)
//   break_probe forward  requestBringForward(): prints "delivered" or "nobody"
//   break_probe check    isBreakRunning(): prints "running" or "idle"

#include "platform/BreakGuard.h"
#include "ProbeIo.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.size() > 1 ? args.at(1) : QString();

    BreakGuard guard;
    if (mode == QLatin1String("forward")) {
        say(guard.requestBringForward() ? "delivered" : "nobody");
        return 0;
    }
    if (mode == QLatin1String("check")) {
        say(guard.isBreakRunning() ? "running" : "idle");
        return 0;
    }
    if (mode != QLatin1String("take"))
        return 2;

    if (!guard.tryTake()) {
        say("busy");
        return 0;
    }
    QObject::connect(&guard, &BreakGuard::bringForwardRequested, [] { say("forward"); });
    QObject::connect(&guard, &BreakGuard::endRequested, [] { say("end asked"); });
    auto *input = new StdinLines;
    QObject::connect(input, &StdinLines::line, [](const QByteArray &line) {
        if (line == "end")
            QCoreApplication::quit();
    });
    QObject::connect(input, &StdinLines::ended, &QCoreApplication::quit);
    say(guard.holdsLock() ? "taken" : "unguarded");
    return app.exec();
}
