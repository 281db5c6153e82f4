#include "session/linux/XfceDoNotDisturbWatch.h"

namespace {

const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kNotifydChannel = QStringLiteral("xfce4-notifyd");
const QString kDoNotDisturb = QStringLiteral("/do-not-disturb");

} // namespace

XfceDoNotDisturbWatch::XfceDoNotDisturbWatch(const QDBusConnection &bus, QObject *parent)
    : DBusWatch(parent), m_bus(bus)
{
    m_bus.connect(kXfconf, kXfconfPath, kXfconf, QStringLiteral("PropertyChanged"), this,
                  SLOT(onPropertyChanged(QString, QString, QDBusVariant)));
    m_bus.connect(kXfconf, kXfconfPath, kXfconf, QStringLiteral("PropertyRemoved"), this,
                  SLOT(onPropertyRemoved(QString, QString)));
    watchName(m_bus, kXfconf, [this] { appeared(); }, [this] { setFact(std::nullopt); });
}

void XfceDoNotDisturbWatch::appeared()
{
    // A property never set is not there at all: that says nothing, so the fact stays as it
    // was.
    QDBusMessage get = methodCall(kXfconf, kXfconfPath, kXfconf, QStringLiteral("GetProperty"),
                                  {kNotifydChannel, kDoNotDisturb});
    // xfconfd is started on demand; only a running one (an Xfce session) is asked.
    get.setAutoStartService(false);
    whenAnswered(m_bus.asyncCall(get), [this](const QVariant &value) { setFact(asBool(value)); });
}

void XfceDoNotDisturbWatch::onPropertyChanged(const QString &channel, const QString &property,
                                              const QDBusVariant &value)
{
    if (channel == kNotifydChannel && property == kDoNotDisturb)
        setFact(asBool(value.variant()));
}

void XfceDoNotDisturbWatch::onPropertyRemoved(const QString &channel, const QString &property)
{
    if (channel == kNotifydChannel && property == kDoNotDisturb)
        setFact(std::nullopt);
}
