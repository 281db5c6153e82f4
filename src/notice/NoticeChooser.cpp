#include "notice/NoticeChooser.h"

#include "notice/DesktopNotice.h"
#include "notice/NoticeWindow.h"

NoticeChooser::NoticeChooser(DesktopNotice *desktop, WindowFactory makeWindow, QObject *parent)
    : BreakNotice(parent), m_desktop(desktop), m_makeWindow(std::move(makeWindow))
{
    if (!m_desktop)
        return;
    m_desktop->setParent(this);
    forwardChoices(m_desktop);
    connect(m_desktop, &DesktopNotice::shown, this, [this] {
        if (m_window)
            m_window->close();
    });
    // No server, no buttons, a server gone with its notification, or a click on a
    // notification whose buttons the server hides: the window takes over with the time left.
    for (auto signal : {&DesktopNotice::unavailable, &DesktopNotice::choicesWanted}) {
        connect(m_desktop, signal, this, [this] {
            if (m_up)
                showWindow();
        });
    }
}

void NoticeChooser::show(const Offer &offer)
{
    m_up = true;
    m_shownAt.start();
    m_offer = offer;
    if (!m_desktop) {
        showWindow();
        return;
    }
    // The window stays up while the server is asked again, so a notice shown anew does not
    // flicker away; it goes once the notification is there instead.
    m_desktop->show(offer);
}

void NoticeChooser::close()
{
    m_up = false;
    if (m_desktop)
        m_desktop->close();
    if (m_window)
        m_window->close();
}

void NoticeChooser::forwardChoices(BreakNotice *notice)
{
    connect(notice, &BreakNotice::startNow, this, &BreakNotice::startNow);
    connect(notice, &BreakNotice::postpone, this, &BreakNotice::postpone);
    connect(notice, &BreakNotice::skip, this, &BreakNotice::skip);
}

void NoticeChooser::showWindow()
{
    // The time spent asking the server is off the notice, not added to it.
    const qint64 left = qMax<qint64>(m_offer.secondsLeft - m_shownAt.elapsed() / 1000, 0);
    if (!m_window) {
        // The resident program idles all day; most desktops take the notification, so the
        // window's widgets are only made for a notice that needs them.
        m_window = m_makeWindow();
        m_window->setParent(this);
        forwardChoices(m_window);
    }
    Offer now = m_offer;
    now.secondsLeft = int(left);
    m_window->show(now);
}
