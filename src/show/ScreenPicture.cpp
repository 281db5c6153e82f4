/*
 * Measures a screen in logical pixels and converts to device pixels.
 */
#include "show/ScreenPicture.h"

#include <QScreen>

QSize ScreenTarget::deviceSize() const
{
    if (dpr == 1.0)
        return logicalSize;
    // Each side rounds separately: 1367x768 at 1.25 gives 1709x960.
    return QSize(qRound(logicalSize.width() * dpr), qRound(logicalSize.height() * dpr));
}

ScreenTarget ScreenTarget::of(const QScreen *screen)
{
    // Null yields an invalid size, -1 by -1.
    if (!screen)
        return ScreenTarget{};
    return ScreenTarget{screen->geometry().size(), screen->devicePixelRatio()};
}
