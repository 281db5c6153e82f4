#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What starting and ending the process asks of the system it runs on; one form per system
// (posix/, windows/).
namespace SystemStart {

// A Windows GUI program gets no console of its own: started from one, it writes --help,
// --version and its errors there. Nothing to do elsewhere.
void attachConsole();

// An error that ends the program: one line on stderr. Started on Windows without a console,
// where that line would reach nobody, it comes in a message box as well.
void reportFatal(const QString &line);

// Empty when a display looks usable, else the line to print instead of starting Qt, which
// would abort with a core dump. Windows always has its display.
QString missingDisplay();

// The line for Qt's fatal message while the application object is being built.
QString windowingFailure(const QString &qtMessage);

// The system asks the program to end (SIGTERM at logout, SIGHUP, SIGINT from a terminal):
// `end` runs on `context`'s thread, once; a second signal ends the process at once. Nothing
// on Windows, where the session manager's messages do this.
void onTermination(QObject *context, std::function<void()> end);

// The resident copy idles all day: pages freed after start-up go back to the system.
void trimHeap();

} // namespace SystemStart
