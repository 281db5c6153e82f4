#pragma once

#include "notice/BreakNotice.h"

// The notice as the desktop shows it (a notification), which may not be able to: then the
// chooser shows its own window instead. What it tells beyond a BreakNotice is whether it got
// on the screen.
class DesktopNotice : public BreakNotice
{
    Q_OBJECT
public:
    using BreakNotice::BreakNotice;

Q_SIGNALS:
    // The notice asked for last is up, or cannot be shown here.
    void shown();
    void unavailable();
    // The notice was clicked where it shows no buttons; it has been withdrawn.
    void choicesWanted();
};
