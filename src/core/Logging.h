#pragma once

#include <QLoggingCategory>

// Off by default; QT_LOGGING_RULES="palvora.*=true" turns it on. The show logs each picture
// it shows (full path), each notice and each error at info level.
Q_DECLARE_LOGGING_CATEGORY(lcShow)
// The break's keyboard: focus or grab, and which keys ended the break or were swallowed.
Q_DECLARE_LOGGING_CATEGORY(lcKeys)
