/*
 * Follows one property of the notification server as a yes-or-no fact. The constructor subscribes
 * to property changes and watches the bus name; a server that appears is asked for the present
 * value, signals then keep it current, and a server that leaves resets the fact to nullopt.
 */
#include "session/linux/NotificationServerWatch.h"

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationServerWatch::NotificationServerWatch(const QDBusConnection &bus,
                                                 const QString &interface,
                                                 const QString &property, QObject *parent)
    : DBusWatch(parent), m_bus(bus), m_interface(interface), m_property(property)
{
    m_bus.connect(kNotifications, kNotificationsPath, propertiesInterface(),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onProperties(QString, QVariantMap, QStringList)));
    watchName(m_bus, kNotifications, [this] { appeared(); }, [this] { setFact(std::nullopt); });
}

void NotificationServerWatch::appeared()
{
    whenAnswered(m_bus.asyncCall(propertyGet(kNotifications, kNotificationsPath, m_interface,
                                             m_property)),
                 [this](const QVariant &value) { setFact(asBool(value)); });
}

void NotificationServerWatch::onProperties(const QString &interface,
                                           const QVariantMap &changedProperties,
                                           const QStringList &)
{
    // The signal covers a whole interface and lists just what changed. Without contains(), a
    // change to some other property would hand asBool() an invalid QVariant in place of a value.
    if (interface == m_interface && changedProperties.contains(m_property))
        setFact(asBool(changedProperties.value(m_property)));
}
