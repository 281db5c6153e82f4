#pragma once

#include "show/ScreenPicture.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>

class QWindow;

// The screen the break window covers (the primary one) and the screen its window is on. The
// covered screen's area and scale are kept as the window adopted them, so that a primary
// screen that changed since (another one made primary, resized or rescaled) is seen; the
// window's own screen is followed, and its DPI with it, for the window's layout.
class CoveredScreen : public QObject
{
    Q_OBJECT
public:
    explicit CoveredScreen(QObject *parent = nullptr);

    void adopt(QScreen *screen);
    QScreen *screen() const { return m_screen; }
    const QRect &geometry() const { return m_geometry; }
    ScreenTarget target() const { return ScreenTarget{m_geometry.size(), m_dpr}; }
    // The covered screen first, then every other screen with an area, as they are now.
    QList<ScreenTarget> targets() const;
    // The primary screen, when it is no longer the one adopted as it was; else nullptr.
    QScreen *changedPrimary() const;

    // Follows `window` to other screens and the DPI changes of the one it is on; each time
    // (and once now) layoutDue() says the window's controls need placing again.
    void follow(QWindow *window);

Q_SIGNALS:
    void layoutDue();

private:
    QPointer<QScreen> m_screen;
    QRect m_geometry;
    qreal m_dpr = 1.0;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_dpiWatch; // the DPI of the screen the window is on
};
