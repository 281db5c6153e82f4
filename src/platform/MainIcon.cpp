#include "MainIcon.h"
