/*
 * Builds the set of D-Bus sources whose answers are combined into one session state. The short
 * constructor fills in the real buses, clock and banner setting and hands them to the long one,
 * which does all the adding. logind is followed on the system bus, the other sources on the
 * session bus. The sources then work on their own from bus signals and replies.
 */
#include "session/linux/DBusSessionState.h"

#include "session/linux/GSettingsKey.h"
#include "session/linux/GnomeBannersWatch.h"
#include "session/linux/InhibitorWatch.h"
#include "session/linux/LogindWatch.h"
#include "session/linux/MutterIdleWatch.h"
#include "session/linux/NotificationServerWatch.h"
#include "session/linux/PortalBannersWatch.h"
#include "session/linux/ScreenSaverWatch.h"
#include "session/linux/XfceDoNotDisturbWatch.h"

// open() returns null when this thread has no event dispatcher yet, so one must exist by now for
// the setting to be read through GSettings.
DBusSessionState::DBusSessionState(QObject *parent)
    : DBusSessionState(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                       GSettingsKey::open("org.gnome.desktop.notifications", "show-banners"),
                       Clock::system(), parent)
{
}

DBusSessionState::DBusSessionState(const QDBusConnection &sessionBus,
                                   const QDBusConnection &systemBus,
                                   std::unique_ptr<GSettingsKey> showBanners, const Clock &clock,
                                   QObject *parent)
    : SessionStateUnion(parent)
{
    const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
    // KDE serves the interface on /ScreenSaver as well; the freedesktop path is the common one.
    add(new ScreenSaverWatch(sessionBus, freedesktopSaver,
                             QStringLiteral("/org/freedesktop/ScreenSaver")));
    add(new ScreenSaverWatch(sessionBus, gnomeSaver, QStringLiteral("/org/gnome/ScreenSaver")));
    add(new LogindWatch(systemBus, clock));
    add(new MutterIdleWatch(sessionBus, clock));
    add(new NotificationServerWatch(sessionBus, QStringLiteral("org.freedesktop.Notifications"),
                                    QStringLiteral("Inhibited")));
    add(new NotificationServerWatch(sessionBus, QStringLiteral("org.dunstproject.cmd0"),
                                    QStringLiteral("paused")));
    // Just one of the two is added, as both speak for the same setting. The key moves into its
    // watch, so showBanners is empty afterwards.
    if (showBanners)
        add(new GnomeBannersWatch(sessionBus, std::move(showBanners)));
    else
        add(new PortalBannersWatch(sessionBus));
    add(new XfceDoNotDisturbWatch(sessionBus));
    add(new InhibitorWatch(sessionBus));
}
