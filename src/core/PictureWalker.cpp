#include "PictureWalker.h"
