#pragma once

#include <QString>

// Qt aborts (and dumps core) when it finds no display to talk to. We look first, so the
// user gets one clear line instead. Returns an empty string when a display looks usable,
// otherwise the message to print.
QString missingDisplayMessage();
