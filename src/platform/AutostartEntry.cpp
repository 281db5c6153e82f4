#include "AutostartEntry.h"
