#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the arguments after the program's name ask for. Read before the application object
// exists, so that a mistyped option costs neither a display nor a break.
struct CommandLine
{
    enum class Mode {
        Resident, // no argument
        Show,     // a word (the resident program's own "ShowTime"): one break now
        Options,  // --options
        History,  // --history
        Control,  // --status, --pause 30, --break-now, ...: a request to the resident copy
        Help,     // --help, -h
        Version,  // --version
        Usage,    // a mistake: `problem` says which, the usage follows it on stderr
    };

    // The longest pause the command line asks for, in minutes: a year.
    static constexpr int LongestPauseMinutes = 366 * 24 * 60;

    Mode mode = Mode::Resident;
    QString problem;
    // Control: the request line the resident copy answers ("status json", "pause 30").
    QByteArray request;
    // Control: the answer goes on, a line per change, until the resident copy quits.
    bool follow = false;

    // An argument that begins with "-" must be one of the options. Most options stand alone;
    // --pause takes its value and --status may have --json and --follow after it. A word
    // first starts a show, whatever words follow it, as it always has.
    static CommandLine parse(const QList<QByteArray> &arguments);
    // The usage text, every line ending in a newline.
    static QString usage();
};
