/*
 * Keeps the lock fact of one screen saver: asked once with GetActive when its name appears,
 * updated by ActiveChanged, and reset when the name goes.
 */
#include "session/linux/ScreenSaverWatch.h"

ScreenSaverWatch::ScreenSaverWatch(const QDBusConnection &bus, const QString &service,
                                   const QString &path, QObject *parent)
    : DBusWatch(parent), m_bus(bus), m_service(service), m_path(path)
{
    // Matched by sender name, so this holds across restarts of the saver.
    m_bus.connect(m_service, QString(), m_service, QStringLiteral("ActiveChanged"), this,
                  SLOT(onActiveChanged(bool)));
    watchName(m_bus, m_service, [this] { appeared(); }, [this] { setFact(std::nullopt); });
}

void ScreenSaverWatch::onActiveChanged(bool active)
{
    // A signal handled after the saver has left would otherwise bring back a fact that the
    // vanished callback has reset.
    if (present(m_bus, m_service))
        setFact(active);
}

void ScreenSaverWatch::appeared()
{
    whenAnswered(m_bus.asyncCall(methodCall(m_service, m_path, m_service,
                                            QStringLiteral("GetActive"))),
                 [this](const QVariant &active) { setFact(asBool(active)); });
}
