/*
 * Reports Do Not Disturb as the inverse of show-banners while the shell's name is on the bus. Its
 * appearance and each change of the key lead to a fresh read; its departure clears the fact.
 */
#include "session/linux/GnomeBannersWatch.h"

#include "session/linux/GSettingsKey.h"

GnomeBannersWatch::GnomeBannersWatch(const QDBusConnection &bus,
                                     std::unique_ptr<GSettingsKey> showBanners, QObject *parent)
    : DBusWatch(parent), m_showBanners(std::move(showBanners))
{
    connect(m_showBanners.get(), &GSettingsKey::changed, this,
            &GnomeBannersWatch::readShowBanners);
    watchName(
        bus, QStringLiteral("org.gnome.Shell"),
        [this] {
            m_shell = true;
            readShowBanners();
        },
        [this] {
            m_shell = false;
            setFact(std::nullopt);
        });
}

GnomeBannersWatch::~GnomeBannersWatch() = default;

void GnomeBannersWatch::readShowBanners()
{
    // The key can change while the shell is absent; that must not set the fact.
    if (!m_shell)
        return;
    const std::optional<bool> banners = m_showBanners->toBool();
    setFact(banners ? std::optional<bool>(!*banners) : std::nullopt);
}
