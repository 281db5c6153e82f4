#pragma once

#include <QByteArray>
#include <QObject>

// How the probe programs of the guard tests talk to the test that runs them.

// Prints `line` and a line end ("\n" on every system: the tests split on it) at once.
void say(const char *line);

// The lines a probe reads from its standard input, handed to its event loop one at a time,
// and the input's end. They are read on a thread of their own: a socket notifier takes no
// pipe on Windows. Make it once and keep it for the life of the process.
class StdinLines : public QObject
{
    Q_OBJECT
public:
    StdinLines();

Q_SIGNALS:
    // One line, without its line end.
    void line(const QByteArray &text);
    // Standard input was closed.
    void ended();
};
