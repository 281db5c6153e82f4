#pragma once

#include "notice/BreakNotice.h"

#include <QElapsedTimer>

#include <functional>

class DesktopNotification;
class NoticeWindow;

// The notice the resident program shows: on Linux a desktop notification where the server
// offers buttons, else our own corner window; the window also takes over from a notification
// that was clicked where its buttons do not show, or whose server left. Chosen anew for every notice, since a
// notification server may come or go while the program runs; the choice waits on no D-Bus
// answer. On Windows always the corner window: the tray's balloons cannot carry three buttons.
class NoticeChooser : public BreakNotice
{
    Q_OBJECT
public:
    using WindowFactory = std::function<NoticeWindow *()>;

    // The window is made by makeWindow the first time a notice needs it (on Linux, where the
    // server offers buttons, never), and owned from then on.
#ifdef Q_OS_WIN
    explicit NoticeChooser(WindowFactory makeWindow, QObject *parent = nullptr);
#else
    // Takes ownership of the notification.
    NoticeChooser(DesktopNotification *desktop, WindowFactory makeWindow,
                  QObject *parent = nullptr);
#endif

    void show(int secondsLeft, bool canPostpone, int postponeMinutes,
              const QString &capText) override;
    void close() override;

#ifndef Q_OS_WIN
    DesktopNotification *desktop() const { return m_desktop; }
#endif
    // Null until a notice has needed the window.
    NoticeWindow *window() const { return m_window; }

private:
    void showWindow();
    void forwardChoices(BreakNotice *notice);

#ifndef Q_OS_WIN
    DesktopNotification *m_desktop;
#endif
    WindowFactory m_makeWindow;
    NoticeWindow *m_window = nullptr;
    // What the notice that is up says, for the window when the notification cannot say it.
    bool m_up = false;
    QElapsedTimer m_shownAt;
    int m_secondsLeft = 0;
    bool m_canPostpone = false;
    int m_postponeMinutes = 0;
    QString m_capText;
};
