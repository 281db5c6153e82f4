#pragma once

#include "BreakNotice.h"

#include <QElapsedTimer>

class DesktopNotification;
class NoticeWindow;

// The notice the resident program shows: a desktop notification where the server offers
// buttons, else our own corner window. Chosen anew for every notice, since a notification
// server may come or go while the program runs; the choice waits on no D-Bus answer.
class NoticeChooser : public BreakNotice
{
    Q_OBJECT
public:
    // Takes ownership of both.
    NoticeChooser(DesktopNotification *desktop, NoticeWindow *window, QObject *parent = nullptr);

    void show(int secondsLeft, bool canPostpone, int postponeMinutes,
              const QString &capText) override;
    void close() override;

    DesktopNotification *desktop() const { return m_desktop; }
    NoticeWindow *window() const { return m_window; }

private:
    void showWindow();

    DesktopNotification *m_desktop;
    NoticeWindow *m_window;
    // What the notice that is up says, for the window when the notification cannot say it.
    bool m_up = false;
    QElapsedTimer m_shownAt;
    int m_secondsLeft = 0;
    bool m_canPostpone = false;
    int m_postponeMinutes = 0;
    QString m_capText;
};
