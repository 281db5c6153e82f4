#include "app/SystemStart.h"

#include "platform/linux/DisplayCheck.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler may only write: the byte wakes the event loop, which does the rest.
int signalPipe[2] = {-1, -1};

void wakeOnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

namespace SystemStart {

void onTermination(QObject *context, std::function<void()> end)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // then a signal ends the process as it always did
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, end] {
        notifier->setEnabled(false);
        // A second signal, should the end hang, ends the process at once.
        for (const int signal : kEndSignals)
            std::signal(signal, SIG_DFL);
        end();
    });
    struct sigaction action = {};
    action.sa_handler = wakeOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        ::sigaction(signal, &action, nullptr);
}

void attachConsole() {}

void reportFatal(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

QString missingDisplay()
{
    return missingDisplayMessage();
}

QString windowingFailure(const QString &)
{
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray display = wayland.isEmpty() ? qgetenv("DISPLAY") : wayland;
    return QStringLiteral("Palvora: cannot open the display ") + QString::fromLocal8Bit(display);
}

void trimHeap()
{
    malloc_trim(0);
}

} // namespace SystemStart
