#pragma once

#include "session/linux/DBusWatch.h"

// GNOME's idle inhibitors (a video player, Caffeine), from the session manager's
// InhibitedActions: a program that asked the desktop not to go idle keeps the person counted
// as there.
class InhibitorWatch : public DBusWatch
{
    Q_OBJECT
public:
    explicit InhibitorWatch(const QDBusConnection &bus, QObject *parent = nullptr);

    Known idleInhibited() const override { return fact(); }

private Q_SLOTS:
    void onProperties(const QString &interface, const QVariantMap &changed,
                      const QStringList &invalidated);

private:
    void readInhibitedActions();
    void apply(const QVariant &inhibitedActions);

    QDBusConnection m_bus;
};
