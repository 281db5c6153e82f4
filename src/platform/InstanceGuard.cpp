#include "InstanceGuard.h"
