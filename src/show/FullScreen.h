#pragma once

class QScreen;
class QWidget;

// Puts a break window on its screen and makes it full-screen there. The native window is
// created and given its screen before it is mapped: a Wayland compositor makes a window
// full-screen on the output it appears on (and over that output's panels), and on X11 the
// window manager covers the whole of that screen's geometry. The window is not activated.
namespace FullScreen {

void showOn(QWidget *window, QScreen *screen);

} // namespace FullScreen
