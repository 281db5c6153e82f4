#pragma once

#include <QLoggingCategory>

// Off by default; QT_LOGGING_RULES="palvora.*=true" turns it on. The show logs each picture
// it shows (full path), each notice and each error at info level.
Q_DECLARE_LOGGING_CATEGORY(lcShow)
// The break's keyboard: focus or grab, and which keys ended the break or were swallowed.
Q_DECLARE_LOGGING_CATEGORY(lcKeys)
// What the resident program decided about breaks and why: each session fact as understood,
// each status, due time and deadline, notice, postpone, skip, pause, natural break and sleep,
// with the monotonic and the wall time.
Q_DECLARE_LOGGING_CATEGORY(lcPolicy)
// The sounds at the notice and at a break's end: each one played, or why it was not.
Q_DECLARE_LOGGING_CATEGORY(lcSound)
