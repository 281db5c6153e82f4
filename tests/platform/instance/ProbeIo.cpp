#include "ProbeIo.h"

#include <cstdio>
#include <thread>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

void say(const char *line)
{
#ifdef Q_OS_WIN
    // Text mode would make every "\n" a "\r\n".
    static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
    Q_UNUSED(binary);
#endif
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

StdinLines::StdinLines()
{
    // Left to run: it blocks in a read until the input ends, and the process may end first.
    std::thread([this] {
        QByteArray pending;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            pending += buffer;
            if (!pending.endsWith('\n'))
                continue;
            pending.chop(1);
            if (pending.endsWith('\r'))
                pending.chop(1);
            QMetaObject::invokeMethod(this, [this, text = pending] { Q_EMIT line(text); },
                                      Qt::QueuedConnection);
            pending.clear();
        }
        QMetaObject::invokeMethod(this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
    }).detach();
}
