/*
 * Derives the idle-inhibited fact from one bit of the session manager's InhibitedActions. The
 * value is read once when the name appears and then follows PropertiesChanged; both paths end in
 * apply().
 */
#include "session/linux/InhibitorWatch.h"

namespace {

const QString kSessionManager = QStringLiteral("org.gnome.SessionManager");
const QString kSessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInhibitedActions = QStringLiteral("InhibitedActions");
// gnome-session's inhibitor flag for "do not mark the session idle".
constexpr uint kInhibitIdle = 8;

} // namespace

InhibitorWatch::InhibitorWatch(const QDBusConnection &bus, QObject *parent)
    : DBusWatch(parent), m_bus(bus)
{
    // This subscription stays for the object's whole life, so onProperties() checks itself that
    // the name is present.
    m_bus.connect(kSessionManager, kSessionManagerPath, propertiesInterface(),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onProperties(QString, QVariantMap, QStringList)));
    watchName(m_bus, kSessionManager, [this] { readInhibitedActions(); },
              [this] { setFact(std::nullopt); });
}

void InhibitorWatch::readInhibitedActions()
{
    whenAnswered(m_bus.asyncCall(propertyGet(kSessionManager, kSessionManagerPath,
                                             kSessionManager, kInhibitedActions)),
                 [this](const QVariant &value) { apply(value); });
}

void InhibitorWatch::apply(const QVariant &inhibitedActions)
{
    // Anything but the flags says nothing.
    const QVariant value = unwrapped(inhibitedActions);
    // The other flags are masked out: 12 & 8 is 8, so Yes; 4 & 8 is 0, so No. A value of another
    // type leaves the fact as it was.
    if (value.typeId() == QMetaType::UInt)
        setFact((value.toUInt() & kInhibitIdle) != 0);
}

void InhibitorWatch::onProperties(const QString &interface, const QVariantMap &changedProperties,
                                  const QStringList &invalidated)
{
    if (interface != kSessionManager || !present(m_bus, kSessionManager))
        return;
    // An invalidated property is named without its new value, so it has to be asked for.
    if (changedProperties.contains(kInhibitedActions))
        apply(changedProperties.value(kInhibitedActions));
    else if (invalidated.contains(kInhibitedActions))
        readInhibitedActions();
}
