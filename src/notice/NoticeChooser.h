#pragma once

#include "notice/BreakNotice.h"

#include <QElapsedTimer>

#include <functional>

class DesktopNotice;
class NoticeWindow;

// The notice the resident program shows: the desktop's own notice where it can show one
// with buttons, else our own corner window; the window also takes over from a notification
// that was clicked where its buttons do not show, or whose server left. Chosen anew for every
// notice, since a notification server may come or go while the program runs; the choice
// waits on no D-Bus answer. Without a desktop notice (Windows), always the corner window.
class NoticeChooser : public BreakNotice
{
    Q_OBJECT
public:
    using WindowFactory = std::function<NoticeWindow *()>;

    // The window is made by makeWindow the first time a notice needs it (on Linux, where the
    // server offers buttons, never), and owned from then on.
    // Takes ownership of the desktop's notice, which may be null.
    NoticeChooser(DesktopNotice *desktop, WindowFactory makeWindow, QObject *parent = nullptr);

    void show(const Offer &offer) override;
    void close() override;

    DesktopNotice *desktop() const { return m_desktop; }
    // Null until a notice has needed the window.
    NoticeWindow *window() const { return m_window; }

private:
    void showWindow();
    void forwardChoices(BreakNotice *notice);

    DesktopNotice *m_desktop;
    WindowFactory m_makeWindow;
    NoticeWindow *m_window = nullptr;
    // What the notice that is up says, for the window when the notification cannot say it.
    bool m_up = false;
    QElapsedTimer m_shownAt;
    Offer m_offer;
};
