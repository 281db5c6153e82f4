#pragma once

#include "session/linux/DBusWatch.h"

// Do Not Disturb as the notification server (org.freedesktop.Notifications) tells it in one
// property of its own: KDE's Inhibited, dunst's paused. Each server answers only for its own
// property, so each is a source of its own.
class NotificationServerWatch : public DBusWatch
{
    Q_OBJECT
public:
    NotificationServerWatch(const QDBusConnection &bus, const QString &interface,
                            const QString &property, QObject *parent = nullptr);

    Known doNotDisturb() const override { return fact(); }

private Q_SLOTS:
    void onProperties(const QString &interface, const QVariantMap &changed,
                      const QStringList &invalidated);

private:
    void appeared();

    QDBusConnection m_bus;
    QString m_interface;
    QString m_property;
};
