#pragma once

#include <QString>
#include <QTime>
#include <QtGlobal>

// How breaks fit the person's day: the keys of the "Break options" window, as stored in
// [PROGRAM]. Integers are read like the other integer keys; 0 turns a behaviour off, and with
// all of them off breaks come as the plain minute countdown has them.
struct BreakOptions
{
    qint32 preBreakNotice = 30;  // seconds of notice before a break
    qint32 postponeMinutes = 5;  // one postpone moves the break this far
    qint32 maxPostpones = 2;     // postpones in a row before only Start now and Skip are left
    qint32 naturalBreak = 1;     // away for a break's length counts as a break taken
    qint32 awayAfter = 60;       // seconds without input after which the countdown stops
    qint32 holdLocked = 1;       // a due break waits while the screen is locked,
    qint32 holdFullscreen = 1;   // while another program's window is full-screen,
    qint32 holdDnd = 1;          // while Do Not Disturb is on,
    qint32 holdMeeting = 1;      // while a camera or microphone is in use,
    qint32 holdLimit = 60;       // but for no more than this many minutes
    QTime dayStart{6, 0};        // where "until tomorrow" ends
    qint32 strictBreaks = 0;     // a break offers no Close and a notice no Skip
    QString workingHours;        // when breaks count (WorkingHours' text); empty: always
    qint32 breakSounds = 1;      // a sound from the desktop's theme at the notice and the end
    qint32 quietStart = 10;      // seconds a due break waits for a pause in typing, at most
    qint32 shortBreakEvery = 0;  // minutes between short eye breaks; 0: none
    qint32 shortBreakSeconds = 20; // how long a short break lasts
    qint32 shortBreakNotice = 10;  // seconds of notice before a short break
    qint32 breakCaption = 1;     // the break screen says what it is and the time left
    qint32 historyDays = 365;      // days the break history keeps; 0: no history at all

    // Every behaviour off: the minute countdown alone.
    static BreakOptions allOff()
    {
        BreakOptions o;
        o.preBreakNotice = 0;
        o.postponeMinutes = 0;
        o.maxPostpones = 0;
        o.naturalBreak = 0;
        o.awayAfter = 0;
        o.holdLocked = o.holdFullscreen = o.holdDnd = o.holdMeeting = 0;
        o.holdLimit = 0;
        return o;
    }

    bool operator==(const BreakOptions &) const = default;
};
