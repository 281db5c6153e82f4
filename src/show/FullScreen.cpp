#include "show/FullScreen.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

void FullScreen::showOn(QWidget *window, QScreen *screen)
{
    if (!screen) {
        window->show();
        return;
    }
    // Moving to another screen mid-break: a window manager keeps a full-screen window where
    // it is, so it leaves that state first and takes it again on the new screen.
    if (window->isFullScreen())
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    window->setGeometry(screen->geometry());
    window->winId();
    if (QWindow *handle = window->windowHandle())
        handle->setScreen(screen);
    window->setGeometry(screen->geometry());
    // showFullScreen() less its activateWindow(): whether a break window takes the keyboard
    // is its own decision, and a cover must never take it from the show window.
    window->setWindowState((window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized))
                           | Qt::WindowFullScreen);
    window->setVisible(true);
}
