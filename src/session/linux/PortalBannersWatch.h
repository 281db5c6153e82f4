#pragma once

#include "session/linux/DBusWatch.h"

#include <QDBusVariant>

// GNOME's Do Not Disturb (show-banners off) read through the settings portal, for where
// GNOME's schema is not installed for GSettings to read it (a Flatpak, a minimal system).
class PortalBannersWatch : public DBusWatch
{
    Q_OBJECT
public:
    explicit PortalBannersWatch(const QDBusConnection &bus, QObject *parent = nullptr);

    Known doNotDisturb() const override { return fact(); }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void appeared();

    QDBusConnection m_bus;
};
