#include "NoticeChooser.h"

#include "DesktopNotification.h"
#include "NoticeWindow.h"

NoticeChooser::NoticeChooser(DesktopNotification *desktop, NoticeWindow *window, QObject *parent)
    : BreakNotice(parent), m_desktop(desktop), m_window(window)
{
    m_desktop->setParent(this);
    m_window->setParent(this);
    for (BreakNotice *notice : {static_cast<BreakNotice *>(m_desktop),
                                static_cast<BreakNotice *>(m_window)}) {
        connect(notice, &BreakNotice::startNow, this, &BreakNotice::startNow);
        connect(notice, &BreakNotice::postpone, this, &BreakNotice::postpone);
        connect(notice, &BreakNotice::skip, this, &BreakNotice::skip);
    }
    connect(m_desktop, &DesktopNotification::shown, m_window, &NoticeWindow::close);
    connect(m_desktop, &DesktopNotification::unavailable, this, [this] {
        if (m_up)
            showWindow();
    });
}

void NoticeChooser::show(int secondsLeft, bool canPostpone, int postponeMinutes,
                         const QString &capText)
{
    m_up = true;
    m_shownAt.start();
    m_secondsLeft = secondsLeft;
    m_canPostpone = canPostpone;
    m_postponeMinutes = postponeMinutes;
    m_capText = capText;
    // The window stays up while the server is asked again, so a notice shown anew does not
    // flicker away; it goes once the notification is there instead.
    m_desktop->show(secondsLeft, canPostpone, postponeMinutes, capText);
}

void NoticeChooser::close()
{
    m_up = false;
    m_desktop->close();
    m_window->close();
}

void NoticeChooser::showWindow()
{
    // The time spent asking the server is off the notice, not added to it.
    const qint64 left = qMax<qint64>(m_secondsLeft - m_shownAt.elapsed() / 1000, 0);
    m_window->show(int(left), m_canPostpone, m_postponeMinutes, m_capText);
}
