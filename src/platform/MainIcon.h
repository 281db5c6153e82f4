#pragma once

#include <QIcon>

// The program's own icon. It holds every drawn size (16, 22, 24, 32, 48, 64, 128 and 256
// pixels) and, when `size` is none of them, an image made for exactly size x size pixels.
QIcon LoadMainIcon(int size);
