#include "session/linux/LogindWatch.h"

#include <QDBusObjectPath>

#include <algorithm>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kLockedHint = QStringLiteral("LockedHint");

} // namespace

LogindWatch::LogindWatch(const QDBusConnection &systemBus, const Clock &clock, QObject *parent)
    : DBusWatch(parent), m_clock(clock), m_bus(systemBus)
{
    m_bus.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));
    watchName(m_bus, kLogind, [this] { appeared(); }, [this] { vanished(); });
}

void LogindWatch::appeared()
{
    // "auto" is the session this process runs in, or the person's graphical session when the
    // program was started outside one (a user service); signals carry the real path.
    whenAnswered(m_bus.asyncCall(methodCall(kLogind, kLogindPath, kManager,
                                            QStringLiteral("GetSession"),
                                            {QStringLiteral("auto")})),
                 [this](const QVariant &pathValue) {
                     const QString path = qvariant_cast<QDBusObjectPath>(pathValue).path();
                     if (path.isEmpty() || path == m_sessionPath)
                         return;
                     m_sessionPath = path;
                     m_bus.connect(kLogind, path, propertiesInterface(),
                                   QStringLiteral("PropertiesChanged"), this,
                                   SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
                     readLockedHint();
                 });
}

void LogindWatch::vanished()
{
    if (!m_sessionPath.isEmpty()) {
        m_bus.disconnect(kLogind, m_sessionPath, propertiesInterface(),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
        m_sessionPath.clear();
    }
    setFact(std::nullopt);
}

void LogindWatch::readLockedHint()
{
    whenAnswered(m_bus.asyncCall(propertyGet(kLogind, m_sessionPath, kSession, kLockedHint)),
                 [this](const QVariant &hint) { setFact(asBool(hint)); });
}

void LogindWatch::onSessionProperties(const QString &interface,
                                      const QVariantMap &changedProperties,
                                      const QStringList &invalidated)
{
    if (interface != kSession)
        return;
    if (changedProperties.contains(kLockedHint))
        setFact(asBool(changedProperties.value(kLockedHint)));
    else if (invalidated.contains(kLockedHint) && !m_sessionPath.isEmpty())
        readLockedHint();
}

void LogindWatch::onPrepareForSleep(bool start)
{
    if (start) {
        m_bootAtSleep = m_clock.bootTimeMs();
        Q_EMIT aboutToSleep();
        return;
    }
    // From the announcement to the wake-up on the clock that runs on through a suspend: the
    // machine is of no use to anyone from the moment logind says it goes to sleep.
    qint64 slept = -1;
    if (m_bootAtSleep)
        slept = std::max<qint64>(m_clock.bootTimeMs() - *m_bootAtSleep, 0);
    m_bootAtSleep.reset();
    Q_EMIT resumed(slept);
}
