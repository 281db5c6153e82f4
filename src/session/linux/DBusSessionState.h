#pragma once

#include "core/Clock.h"
#include "session/linux/SessionStateUnion.h"

#include <QDBusConnection>

#include <memory>

class GSettingsKey;

// What the desktop tells over D-Bus, one source each: the lock from the screen savers and
// from logind, sleep from logind, idle from Mutter's idle monitor, Do Not Disturb from the
// notification server (KDE's Inhibited, dunst's paused), from Xfce's settings daemon
// (xfce4-notifyd's do-not-disturb) and from GNOME's show-banners, and GNOME's idle inhibitors
// (a video player, Caffeine) from the session manager.
// Each source counts only while its bus name is there, and one source's yes is enough; a fact
// no source speaks for stays Unknown. Everything arrives as signals: nothing here polls.
class DBusSessionState : public SessionStateUnion
{
    Q_OBJECT
public:
    // The session and system buses come in so that tests can hand in private ones, and so
    // do the clock and GNOME's show-banners setting: read through GSettings where its schema
    // is installed; without it (nullptr) the settings portal is asked instead.
    DBusSessionState(const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
                     std::unique_ptr<GSettingsKey> showBanners = nullptr,
                     const Clock &clock = Clock::system(), QObject *parent = nullptr);
    explicit DBusSessionState(QObject *parent = nullptr);
};
