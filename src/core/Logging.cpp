#include "Logging.h"

Q_LOGGING_CATEGORY(lcShow, "palvora.show", QtWarningMsg)
