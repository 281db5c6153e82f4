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
        Help,     // --help, -h
        Version,  // --version
        Usage,    // a mistake: `problem` says which, the usage follows it on stderr
    };

    Mode mode = Mode::Resident;
    QString problem;

    // An argument that begins with "-" must be one of the options, and an option stands
    // alone; a word first starts a show, whatever words follow it, as it always has.
    static CommandLine parse(const QList<QByteArray> &arguments);
    // The usage text, every line ending in a newline.
    static QString usage();
};
