#pragma once

#include <QString>

class QWidget;

// The settings window's one way of telling the user that something failed: an error box
// titled with the program's title, and the same line on stderr, so a failure also leaves a
// trace when nobody looks at the screen.
class ErrorBox
{
public:
    // The line as shown: a full stop is added unless the message already ends in a character
    // that sorts at or before "." (".", "!", ")", a blank ...), so "Failed." is not
    // "Failed.." while "Why?" still ends a sentence.
    static QString text(const QString &message);

    // Writes the line to stderr, then shows it in a modal error box.
    static void show(QWidget *parent, const QString &message);
};
