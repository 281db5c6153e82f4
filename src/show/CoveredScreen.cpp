#include "show/CoveredScreen.h"

#include <QGuiApplication>
#include <QWindow>

CoveredScreen::CoveredScreen(QObject *parent) : QObject(parent) {}

void CoveredScreen::adopt(QScreen *screen)
{
    m_screen = screen;
    m_geometry = screen->geometry();
    m_dpr = screen->devicePixelRatio();
}

QList<ScreenTarget> CoveredScreen::targets() const
{
    // The screens as they are now rather than the covers made so far: the first job starts
    // before the covers are shown, and its picture is for them too.
    QList<ScreenTarget> all{target()};
    for (const QScreen *other : QGuiApplication::screens()) {
        if (other != m_screen && !other->geometry().isEmpty())
            all.append(ScreenTarget::of(other));
    }
    return all;
}

QScreen *CoveredScreen::changedPrimary() const
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary || primary->geometry().isEmpty())
        return nullptr;
    const bool same = primary == m_screen && primary->geometry() == m_geometry
                      && primary->devicePixelRatio() == m_dpr;
    return same ? nullptr : primary;
}

void CoveredScreen::follow(QWindow *window)
{
    if (!window)
        return;
    if (m_window != window) {
        m_window = window;
        connect(window, &QWindow::screenChanged, this, [this, window] { follow(window); });
    }
    disconnect(m_dpiWatch);
    if (QScreen *shownOn = window->screen())
        m_dpiWatch = connect(shownOn, &QScreen::logicalDotsPerInchChanged, this,
                             &CoveredScreen::layoutDue);
    Q_EMIT layoutDue();
}
