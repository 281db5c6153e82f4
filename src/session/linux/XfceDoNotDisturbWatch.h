#pragma once

#include "session/linux/DBusWatch.h"

#include <QDBusVariant>

// Xfce's Do Not Disturb: xfce4-notifyd keeps it in its xfconf channel, served by the settings
// daemon xfconfd.
class XfceDoNotDisturbWatch : public DBusWatch
{
    Q_OBJECT
public:
    explicit XfceDoNotDisturbWatch(const QDBusConnection &bus, QObject *parent = nullptr);

    Known doNotDisturb() const override { return fact(); }

private Q_SLOTS:
    void onPropertyChanged(const QString &channel, const QString &property,
                           const QDBusVariant &value);
    void onPropertyRemoved(const QString &channel, const QString &property);

private:
    void appeared();

    QDBusConnection m_bus;
};
