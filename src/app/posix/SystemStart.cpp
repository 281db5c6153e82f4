#include "app/SystemStart.h"

#include "platform/linux/DisplayCheck.h"

#include <cstdio>

#include <malloc.h>

namespace SystemStart {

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
