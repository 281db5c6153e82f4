#pragma once

#include <memory>

class EventSound;

// The resident program's sounds on this system: libcanberra on Linux (the desktop's sound
// theme, on whatever sound server runs), the system's notification sounds on Windows.
std::unique_ptr<EventSound> makeEventSound();
