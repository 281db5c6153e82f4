#pragma once

#include "session/linux/DBusWatch.h"

#include <memory>

class GSettingsKey;

// GNOME's Do Not Disturb (show-banners off) read through GSettings, where the portal may not
// tell: Debian 12's portal answers "Requested setting not found" for show-banners. The setting
// is GNOME Shell's, so it counts only while org.gnome.Shell is on the bus: one left over from
// a GNOME session must not hold breaks on another desktop.
class GnomeBannersWatch : public DBusWatch
{
    Q_OBJECT
public:
    GnomeBannersWatch(const QDBusConnection &bus, std::unique_ptr<GSettingsKey> showBanners,
                      QObject *parent = nullptr);
    ~GnomeBannersWatch() override;

    Known doNotDisturb() const override { return fact(); }

private:
    void readShowBanners();

    std::unique_ptr<GSettingsKey> m_showBanners;
    bool m_shell = false;
};
