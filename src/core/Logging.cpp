#include "core/Logging.h"

Q_LOGGING_CATEGORY(lcShow, "palvora.show", QtWarningMsg)
Q_LOGGING_CATEGORY(lcKeys, "palvora.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPolicy, "palvora.policy", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSound, "palvora.sound", QtWarningMsg)
