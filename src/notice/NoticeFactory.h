#pragma once

#include <memory>

class BreakNotice;

// The resident program's notice on this system: on Linux the desktop's notification on the
// session bus, with our own corner window where it cannot serve; on Windows the corner window
// alone (the tray's balloons cannot carry three buttons).
std::unique_ptr<BreakNotice> makeBreakNotice();
