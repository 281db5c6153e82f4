/*
 * Builds the break notice from a chooser, given a session-bus notification and a function making a
 * new NoticeWindow per call.
 */
#include "notice/NoticeFactory.h"

#include "notice/NoticeChooser.h"
#include "notice/NoticeWindow.h"
#include "notice/linux/DesktopNotification.h"

#include <QDBusConnection>

std::unique_ptr<BreakNotice> makeBreakNotice()
{
    return std::make_unique<NoticeChooser>(
        new DesktopNotification(QDBusConnection::sessionBus()), [] { return new NoticeWindow; });
}
