#pragma once

#include "session/SessionState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What every D-Bus source of session facts does alike: follow a service's name on the bus,
// ask it things without blocking, and keep the one yes-or-no fact it speaks for. A source
// counts only while its name is on the bus; until it answers, its fact stays Unknown.
class DBusWatch : public SessionState
{
    Q_OBJECT
protected:
    explicit DBusWatch(QObject *parent = nullptr);

    // Calls `appeared` when the name is on the bus now or later, `vanished` when it leaves.
    // Nothing is watched on a bus that is not connected (no system bus in a container).
    void watchName(const QDBusConnection &bus, const QString &service,
                   std::function<void()> appeared, std::function<void()> vanished);
    // Whether watchName() has seen the name on the bus and not seen it leave.
    bool present(const QDBusConnection &bus, const QString &service) const;
    // Runs `apply` with the reply's first argument once it is there; errors leave the fact
    // as it was (Unknown unless a signal said otherwise).
    void whenAnswered(const QDBusPendingCall &call, std::function<void(const QVariant &)> apply);

    // The source's fact; nullopt when it says nothing. Listeners hear only real changes.
    void setFact(std::optional<bool> value);
    Known fact() const;

    static QDBusMessage methodCall(const QString &service, const QString &path,
                                   const QString &interface, const QString &method,
                                   const QVariantList &arguments = {});
    // org.freedesktop.DBus.Properties, whose PropertiesChanged several sources follow.
    static QString propertiesInterface();
    static QDBusMessage propertyGet(const QString &service, const QString &path,
                                    const QString &interface, const QString &property);
    // Property values and the portal's Read come wrapped in one or two variants.
    static QVariant unwrapped(QVariant value);
    static std::optional<bool> asBool(const QVariant &wrapped);

private:
    QSet<QString> m_present;
    std::optional<bool> m_fact;
};
