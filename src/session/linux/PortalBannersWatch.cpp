/*
 * Derives Do Not Disturb from the show-banners setting, which has the opposite sense. The value is
 * read once when the portal appears on the bus and then followed through SettingChanged; both
 * paths negate it before setFact(), and the fact is reset when the portal goes.
 */
#include "session/linux/PortalBannersWatch.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeNotifications = QStringLiteral("org.gnome.desktop.notifications");
const QString kShowBanners = QStringLiteral("show-banners");

} // namespace

PortalBannersWatch::PortalBannersWatch(const QDBusConnection &bus, QObject *parent)
    : DBusWatch(parent), m_bus(bus)
{
    m_bus.connect(kPortal, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    watchName(m_bus, kPortal, [this] { appeared(); }, [this] { setFact(std::nullopt); });
}

void PortalBannersWatch::appeared()
{
    // GNOME keeps Do Not Disturb in GSettings; the settings portal reads it without GLib.
    whenAnswered(m_bus.asyncCall(methodCall(kPortal, kPortalPath, kPortalSettings,
                                            QStringLiteral("Read"),
                                            {kGnomeNotifications, kShowBanners})),
                 [this](const QVariant &value) {
                     // Banners on (true) gives false, banners off gives true. The optional is
                     // tested before it is negated, so an answer that is no bool becomes nullopt
                     // and not a false "off".
                     const std::optional<bool> banners = asBool(value);
                     setFact(banners ? std::optional<bool>(!*banners) : std::nullopt);
                 });
}

void PortalBannersWatch::onSettingChanged(const QString &group, const QString &key,
                                          const QDBusVariant &value)
{
    if (group != kGnomeNotifications || key != kShowBanners)
        return;
    // Unlike the first read, a value that is no bool leaves the fact as it was.
    const std::optional<bool> banners = asBool(value.variant());
    if (banners)
        setFact(!*banners);
}
