#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the resident program asks of one break, in the words it puts after `ShowTime`:
//     palvora ShowTime                       a picture break, as it always was
//     palvora ShowTime short 20              a short eye break of 20 seconds
//     palvora ShowTime postpone 5            a "Postpone 5 min" button beside Close
//     palvora ShowTime short 20 postpone 5   both
// A break must come whatever follows its first word: a word this program does not know, or a
// number that does not read, is left out (and named in `ignored`), and the rest still counts.
struct ShowRequest
{
    qint32 shortSeconds = 0;    // 0: a picture break; otherwise a short break this long
    qint32 postponeMinutes = 0; // 0: no postpone offered; otherwise one postpone moves it this far

    // What was left out, each as it stood ("postpone x", "later"); empty when all read.
    QList<QString> ignored;

    bool isShort() const { return shortSeconds > 0; }
    bool offersPostpone() const { return postponeMinutes > 0; }

    // `words` are the arguments after the first one (the resident program's "ShowTime").
    static ShowRequest parse(const QList<QByteArray> &words);
    // The one line for stderr that names what was left out; empty when nothing was.
    QString ignoredLine() const;
};
