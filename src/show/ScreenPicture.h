#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QScreen;

// One screen a picture is prepared for: its size in logical pixels and its device pixel
// ratio. Pictures are decoded and placed for the device pixels, so that a HiDPI screen gets
// the picture's full detail and a small picture is not blown up there.
struct ScreenTarget
{
    QSize logicalSize;
    qreal dpr = 1.0;

    QSize deviceSize() const;
    static ScreenTarget of(const QScreen *screen);
    friend bool operator==(const ScreenTarget &, const ScreenTarget &) = default;
};

// A picture as one screen shows it.
struct ScreenPicture
{
    ScreenTarget target;
    QImage image;    // device pixels, carrying target.dpr; null when nothing of it would show
    QRect placement; // logical pixels on the screen's area (image size / dpr)
};
