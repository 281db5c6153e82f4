// Stands in for the resident road of the program in the instance tests: the guard is used
// exactly as the entry uses it, the notice printed where the program opens its window.
//
//   instance_probe              take the guard; listen at once; "resident" once listening
//   instance_probe --no-window  take the guard, print "locked", and listen only when a line
//                               "window" arrives on stdin (a resident copy that is not
//                               ready to answer yet)
//
// A copy that is turned away exits 0 without a word. A resident copy prints "notice" for every
// notice and runs until it is killed.

#include "platform/InstanceGuard.h"
#include "ProbeIo.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool noWindow = app.arguments().contains(QStringLiteral("--no-window"));

    InstanceGuard guard;
    if (!guard.CheckSingleInstance())
        return 0;

    QObject::connect(&guard, &InstanceGuard::noticeReceived, [] { say("notice"); });
    bool listening = false;
    auto openWindow = [&] {
        guard.ListenForNotices();
        listening = true;
        say("resident");
    };

    if (noWindow) {
        auto *input = new StdinLines;
        QObject::connect(input, &StdinLines::line, [&](const QByteArray &line) {
            if (line == "window" && !listening)
                openWindow();
        });
        say("locked");
    } else {
        openWindow();
    }
    return app.exec();
}
