#include "StdinLines.h"

#include <cstdio>
#include <thread>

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
