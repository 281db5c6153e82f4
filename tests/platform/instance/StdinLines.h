#pragma once

#include <QByteArray>
#include <QObject>

// The lines a probe program reads from its standard input, handed to its event loop one at a
// time, and the input's end. They are read on a thread of their own: a socket notifier takes
// no pipe on Windows. Make it once and keep it for the life of the process.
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
