#include "app/SystemStart.h"

#include <cstdio>

#include <qt_windows.h>

namespace SystemStart {

namespace {

// Whether stderr leads anywhere: a console, a file, a pipe.
bool haveStderr = true;

bool streamThere(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void onTermination(QObject *, std::function<void()>) {}

// Streams its starter sent elsewhere (a file, a pipe) stay where they lead.
void attachConsole()
{
    const bool out = streamThere(STD_OUTPUT_HANDLE);
    const bool err = streamThere(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out)
            (void)!std::freopen("CONOUT$", "w", stdout);
        if (!err)
            (void)!std::freopen("CONOUT$", "w", stderr);
    }
    haveStderr = streamThere(STD_ERROR_HANDLE);
}

void reportFatal(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    if (!haveStderr)
        MessageBoxW(nullptr, line.toStdWString().c_str(), L"Palvora", MB_OK | MB_ICONERROR);
}

QString missingDisplay()
{
    return {};
}

// No display to miss here: Qt's Windows plugin, or a DLL it needs, could not be loaded.
QString windowingFailure(const QString &qtMessage)
{
    return QStringLiteral("Palvora: cannot start the windowing system: ") + qtMessage;
}

void trimHeap() {}

} // namespace SystemStart
