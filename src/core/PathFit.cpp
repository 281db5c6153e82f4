#include "PathFit.h"
