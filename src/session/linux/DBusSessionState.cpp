#include "session/linux/DBusSessionState.h"

#include "session/linux/GSettingsKey.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <unistd.h>

#include <algorithm>

namespace {

const QString kFreedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kIdleMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kIdleMonitorPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDunst = QStringLiteral("org.dunstproject.cmd0");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeNotifications = QStringLiteral("org.gnome.desktop.notifications");
const QString kShowBanners = QStringLiteral("show-banners");
const QString kGnomeShell = QStringLiteral("org.gnome.Shell");
const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kNotifydChannel = QStringLiteral("xfce4-notifyd");
const QString kNotifydDoNotDisturb = QStringLiteral("/do-not-disturb");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSessionManager = QStringLiteral("org.gnome.SessionManager");
const QString kSessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInhibitedActions = QStringLiteral("InhibitedActions");
// gnome-session's inhibitor flag for "do not mark the session idle".
constexpr uint kInhibitIdle = 8;

// Property values and the portal's Read come wrapped in one or two variants.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> asBool(const QVariant &wrapped)
{
    const QVariant value = unwrapped(wrapped);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QDBusMessage methodCall(const QString &service, const QString &path, const QString &interface,
                        const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage propertyGet(const QString &service, const QString &path, const QString &interface,
                         const QString &property)
{
    return methodCall(service, path, kProperties, QStringLiteral("Get"), {interface, property});
}

} // namespace

DBusSessionState::DBusSessionState(QObject *parent)
    : DBusSessionState(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                       GSettingsKey::open(kGnomeNotifications.toLatin1(), kShowBanners.toLatin1()),
                       Clock::system(), parent)
{
}

DBusSessionState::~DBusSessionState() = default;

DBusSessionState::DBusSessionState(const QDBusConnection &sessionBus,
                                   const QDBusConnection &systemBus,
                                   std::unique_ptr<GSettingsKey> showBanners, const Clock &clock,
                                   QObject *parent)
    : SessionState(parent), m_clock(clock), m_session(sessionBus), m_system(systemBus),
      m_showBanners(std::move(showBanners))
{
    // Signals are matched by sender name, so these hold across restarts of the services.
    m_session.connect(kFreedesktopSaver, QString(), kFreedesktopSaver,
                      QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActive(bool)));
    m_session.connect(kGnomeSaver, QString(), kGnomeSaver, QStringLiteral("ActiveChanged"), this,
                      SLOT(onGnomeScreenSaverActive(bool)));
    m_system.connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    m_session.connect(kIdleMonitor, kIdleMonitorPath, kIdleMonitor, QStringLiteral("WatchFired"),
                      this, SLOT(onWatchFired(uint)));
    m_session.connect(kNotifications, kNotificationsPath, kProperties,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onNotificationProperties(QString, QVariantMap, QStringList)));
    if (!m_showBanners)
        m_session.connect(kPortal, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                          this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    m_session.connect(kXfconf, kXfconfPath, kXfconf, QStringLiteral("PropertyChanged"), this,
                      SLOT(onXfconfPropertyChanged(QString, QString, QDBusVariant)));
    m_session.connect(kXfconf, kXfconfPath, kXfconf, QStringLiteral("PropertyRemoved"), this,
                      SLOT(onXfconfPropertyRemoved(QString, QString)));

    watch(m_session, kFreedesktopSaver, &DBusSessionState::screenSaverAppeared,
          &DBusSessionState::screenSaverVanished);
    watch(m_session, kGnomeSaver, &DBusSessionState::gnomeScreenSaverAppeared,
          &DBusSessionState::gnomeScreenSaverVanished);
    watch(m_system, kLogind, &DBusSessionState::logindAppeared, &DBusSessionState::logindVanished);
    watch(m_session, kIdleMonitor, &DBusSessionState::idleMonitorAppeared,
          &DBusSessionState::idleMonitorVanished);
    watch(m_session, kNotifications, &DBusSessionState::notificationsAppeared,
          &DBusSessionState::notificationsVanished);
    if (m_showBanners) {
        // GSettings tells where the portal may not: Debian 12's portal answers "Requested
        // setting not found" for show-banners. The setting is GNOME Shell's: one left over
        // from a GNOME session must not hold breaks on another desktop.
        connect(m_showBanners.get(), &GSettingsKey::changed, this,
                &DBusSessionState::readShowBanners);
        watch(m_session, kGnomeShell, &DBusSessionState::gnomeShellAppeared,
              &DBusSessionState::gnomeShellVanished);
    } else {
        watch(m_session, kPortal, &DBusSessionState::portalAppeared,
              &DBusSessionState::portalVanished);
    }
    watch(m_session, kXfconf, &DBusSessionState::xfconfAppeared, &DBusSessionState::xfconfVanished);
    m_session.connect(kSessionManager, kSessionManagerPath, kProperties,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onSessionManagerProperties(QString, QVariantMap, QStringList)));
    watch(m_session, kSessionManager, &DBusSessionState::sessionManagerAppeared,
          &DBusSessionState::sessionManagerVanished);
}

void DBusSessionState::watch(const QDBusConnection &bus, const QString &service,
                             void (DBusSessionState::*appeared)(),
                             void (DBusSessionState::*vanished)())
{
    if (!bus.isConnected())
        return;
    const QString key = bus.name() + QLatin1Char('\n') + service;
    auto *watcher = new QDBusServiceWatcher(service, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    // The present set keeps one appearance from being handled twice when the first probe
    // and the watcher both report it.
    const auto onAppeared = [this, key, appeared] {
        if (m_present.contains(key))
            return;
        m_present.insert(key);
        (this->*appeared)();
    };
    const auto onVanished = [this, key, vanished] {
        if (!m_present.remove(key))
            return;
        (this->*vanished)();
    };
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [onAppeared, onVanished](const QString &, const QString &oldOwner,
                                     const QString &newOwner) {
                if (!oldOwner.isEmpty())
                    onVanished();
                if (!newOwner.isEmpty())
                    onAppeared();
            });
    QDBusConnection probeBus = bus;
    whenAnswered(probeBus.asyncCall(methodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("NameHasOwner"), {service})),
                 [onAppeared](const QVariant &hasOwner) {
                     if (hasOwner.toBool())
                         onAppeared();
                 });
}

template <typename Apply>
void DBusSessionState::whenAnswered(const QDBusPendingCall &call, Apply apply)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [apply](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() != QDBusMessage::ReplyMessage)
                    return;
                apply(reply.arguments().value(0));
            });
}

void DBusSessionState::set(Source source, std::optional<bool> value)
{
    const Known lockedBefore = locked();
    const Known dndBefore = doNotDisturb();
    const Known inhibitedBefore = idleInhibited();
    if (value)
        m_facts[source] = *value;
    else
        m_facts.erase(source);
    if (locked() != lockedBefore || doNotDisturb() != dndBefore
        || idleInhibited() != inhibitedBefore)
        Q_EMIT changed();
}

SessionState::Known DBusSessionState::anyOf(std::initializer_list<Source> sources) const
{
    // One source saying yes is enough: a screen saver that missed the lock does not unlock it.
    Known result = Known::Unknown;
    for (Source source : sources) {
        const auto it = m_facts.find(source);
        if (it == m_facts.end())
            continue;
        if (it->second)
            return Known::Yes;
        result = Known::No;
    }
    return result;
}

SessionState::Known DBusSessionState::locked() const
{
    return anyOf({Source::ScreenSaver, Source::GnomeScreenSaver, Source::LogindLock});
}

SessionState::Known DBusSessionState::doNotDisturb() const
{
    return anyOf({Source::NotificationsInhibited, Source::DunstPaused, Source::GnomeBanners,
                  Source::XfceDoNotDisturb});
}

SessionState::Known DBusSessionState::idleInhibited() const
{
    return anyOf({Source::GnomeIdleInhibited});
}

SessionState::Known DBusSessionState::idle() const
{
    return m_idle;
}

std::optional<qint64> DBusSessionState::idleSince() const
{
    return m_idle == Known::Yes ? m_idleSince : std::nullopt;
}

// Screen savers -------------------------------------------------------------------------------

void DBusSessionState::onScreenSaverActive(bool active)
{
    if (m_present.contains(m_session.name() + QLatin1Char('\n') + kFreedesktopSaver))
        set(Source::ScreenSaver, active);
}

void DBusSessionState::onGnomeScreenSaverActive(bool active)
{
    if (m_present.contains(m_session.name() + QLatin1Char('\n') + kGnomeSaver))
        set(Source::GnomeScreenSaver, active);
}

void DBusSessionState::screenSaverAppeared()
{
    // KDE serves the interface on /ScreenSaver as well; the freedesktop path is the common one.
    whenAnswered(m_session.asyncCall(methodCall(kFreedesktopSaver,
                                                QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                kFreedesktopSaver, QStringLiteral("GetActive"))),
                 [this](const QVariant &active) { set(Source::ScreenSaver, asBool(active)); });
}

void DBusSessionState::screenSaverVanished()
{
    set(Source::ScreenSaver, std::nullopt);
}

void DBusSessionState::gnomeScreenSaverAppeared()
{
    whenAnswered(m_session.asyncCall(methodCall(kGnomeSaver, QStringLiteral("/org/gnome/ScreenSaver"),
                                                kGnomeSaver, QStringLiteral("GetActive"))),
                 [this](const QVariant &active) { set(Source::GnomeScreenSaver, asBool(active)); });
}

void DBusSessionState::gnomeScreenSaverVanished()
{
    set(Source::GnomeScreenSaver, std::nullopt);
}

// logind --------------------------------------------------------------------------------------

void DBusSessionState::logindAppeared()
{
    // "auto" is the session this process runs in, or the person's graphical session when the
    // program was started outside one (a user service); signals carry the real path.
    whenAnswered(m_system.asyncCall(methodCall(kLogind, kLogindPath, kLogindManager,
                                               QStringLiteral("GetSession"),
                                               {QStringLiteral("auto")})),
                 [this](const QVariant &pathValue) {
                     const QString path = qvariant_cast<QDBusObjectPath>(pathValue).path();
                     if (path.isEmpty() || path == m_logindSessionPath)
                         return;
                     m_logindSessionPath = path;
                     m_system.connect(kLogind, path, kProperties,
                                      QStringLiteral("PropertiesChanged"), this,
                                      SLOT(onLogindSessionProperties(QString, QVariantMap, QStringList)));
                     whenAnswered(m_system.asyncCall(propertyGet(kLogind, path, kLogindSession,
                                                                 QStringLiteral("LockedHint"))),
                                  [this](const QVariant &hint) {
                                      set(Source::LogindLock, asBool(hint));
                                  });
                 });
}

void DBusSessionState::logindVanished()
{
    if (!m_logindSessionPath.isEmpty()) {
        m_system.disconnect(kLogind, m_logindSessionPath, kProperties,
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(onLogindSessionProperties(QString, QVariantMap, QStringList)));
        m_logindSessionPath.clear();
    }
    set(Source::LogindLock, std::nullopt);
}

void DBusSessionState::onLogindSessionProperties(const QString &interface,
                                                 const QVariantMap &changedProperties,
                                                 const QStringList &invalidated)
{
    if (interface != kLogindSession)
        return;
    const QString hint = QStringLiteral("LockedHint");
    if (changedProperties.contains(hint)) {
        set(Source::LogindLock, asBool(changedProperties.value(hint)));
    } else if (invalidated.contains(hint) && !m_logindSessionPath.isEmpty()) {
        whenAnswered(m_system.asyncCall(propertyGet(kLogind, m_logindSessionPath, kLogindSession,
                                                    hint)),
                     [this](const QVariant &value) { set(Source::LogindLock, asBool(value)); });
    }
}

void DBusSessionState::onPrepareForSleep(bool start)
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

// Mutter's idle monitor -----------------------------------------------------------------------

void DBusSessionState::setIdleThreshold(qint64 ms)
{
    const bool differs = ms != idleThreshold();
    SessionState::setIdleThreshold(ms);
    if (differs && m_idleMonitor)
        armIdleWatch();
}

void DBusSessionState::idleMonitorAppeared()
{
    m_idleMonitor = true;
    m_idleWatch = 0;
    m_activeWatch = 0;
    armIdleWatch();
}

void DBusSessionState::idleMonitorVanished()
{
    m_idleMonitor = false;
    ++m_idleGeneration;
    m_idleWatch = 0;
    m_activeWatch = 0;
    m_idleSince.reset();
    if (m_idle != Known::Unknown) {
        m_idle = Known::Unknown;
        Q_EMIT changed();
    }
}

void DBusSessionState::armIdleWatch()
{
    const uint generation = ++m_idleGeneration;
    const auto call = [this](const QString &method, const QVariantList &arguments = {}) {
        return m_session.asyncCall(
            methodCall(kIdleMonitor, kIdleMonitorPath, kIdleMonitor, method, arguments));
    };
    if (m_idleWatch != 0)
        call(QStringLiteral("RemoveWatch"), {m_idleWatch});
    m_idleWatch = 0;
    const qint64 threshold = std::max<qint64>(1, idleThreshold());
    whenAnswered(call(QStringLiteral("AddIdleWatch"), {quint64(threshold)}),
                 [this, generation, call](const QVariant &id) {
                     if (generation != m_idleGeneration) {
                         call(QStringLiteral("RemoveWatch"), {id.toUInt()});
                         return;
                     }
                     m_idleWatch = id.toUInt();
                 });
    // The watch fires when idle time crosses the threshold; a person already idle longer than
    // that is known from the idle time itself.
    whenAnswered(call(QStringLiteral("GetIdletime")),
                 [this, generation, threshold](const QVariant &idleMs) {
                     if (generation != m_idleGeneration)
                         return;
                     const qint64 idleFor = qint64(idleMs.toULongLong());
                     const Known before = m_idle;
                     if (idleFor >= threshold) {
                         m_idle = Known::Yes;
                         m_idleSince = m_clock.monotonicMs() - idleFor;
                         armActiveWatch();
                     } else {
                         m_idle = Known::No;
                         m_idleSince.reset();
                     }
                     if (m_idle != before)
                         Q_EMIT changed();
                 });
}

void DBusSessionState::armActiveWatch()
{
    if (m_activeWatch != 0)
        return;
    const uint generation = m_idleGeneration;
    // A user-active watch fires once and is gone; it is armed again at each idle spell.
    whenAnswered(m_session.asyncCall(methodCall(kIdleMonitor, kIdleMonitorPath, kIdleMonitor,
                                                QStringLiteral("AddUserActiveWatch"))),
                 [this, generation](const QVariant &id) {
                     if (generation == m_idleGeneration)
                         m_activeWatch = id.toUInt();
                 });
}

void DBusSessionState::onWatchFired(uint id)
{
    if (!m_idleMonitor || id == 0)
        return;
    if (id == m_idleWatch) {
        const bool news = m_idle != Known::Yes;
        m_idle = Known::Yes;
        // The watch fires at the threshold; the last input was that long before.
        m_idleSince = m_clock.monotonicMs() - idleThreshold();
        armActiveWatch();
        if (news)
            Q_EMIT changed();
    } else if (id == m_activeWatch) {
        m_activeWatch = 0;
        m_idleSince.reset();
        if (m_idle != Known::No) {
            m_idle = Known::No;
            Q_EMIT changed();
        }
    }
}

// Do Not Disturb ------------------------------------------------------------------------------

void DBusSessionState::notificationsAppeared()
{
    // KDE's server has Inhibited, dunst has paused; each answers only for its own property.
    whenAnswered(m_session.asyncCall(propertyGet(kNotifications, kNotificationsPath, kNotifications,
                                                 QStringLiteral("Inhibited"))),
                 [this](const QVariant &value) { set(Source::NotificationsInhibited, asBool(value)); });
    whenAnswered(m_session.asyncCall(propertyGet(kNotifications, kNotificationsPath, kDunst,
                                                 QStringLiteral("paused"))),
                 [this](const QVariant &value) { set(Source::DunstPaused, asBool(value)); });
}

void DBusSessionState::notificationsVanished()
{
    set(Source::NotificationsInhibited, std::nullopt);
    set(Source::DunstPaused, std::nullopt);
}

void DBusSessionState::onNotificationProperties(const QString &interface,
                                                const QVariantMap &changedProperties,
                                                const QStringList &)
{
    if (interface == kNotifications && changedProperties.contains(QStringLiteral("Inhibited")))
        set(Source::NotificationsInhibited,
            asBool(changedProperties.value(QStringLiteral("Inhibited"))));
    else if (interface == kDunst && changedProperties.contains(QStringLiteral("paused")))
        set(Source::DunstPaused, asBool(changedProperties.value(QStringLiteral("paused"))));
}

void DBusSessionState::portalAppeared()
{
    // GNOME keeps Do Not Disturb in GSettings; the settings portal reads it without GLib.
    whenAnswered(m_session.asyncCall(methodCall(kPortal, kPortalPath, kPortalSettings,
                                                QStringLiteral("Read"),
                                                {kGnomeNotifications, kShowBanners})),
                 [this](const QVariant &value) {
                     const std::optional<bool> banners = asBool(value);
                     set(Source::GnomeBanners,
                         banners ? std::optional<bool>(!*banners) : std::nullopt);
                 });
}

void DBusSessionState::portalVanished()
{
    set(Source::GnomeBanners, std::nullopt);
}

void DBusSessionState::onPortalSettingChanged(const QString &group, const QString &key,
                                              const QDBusVariant &value)
{
    if (group != kGnomeNotifications || key != kShowBanners)
        return;
    const std::optional<bool> banners = asBool(value.variant());
    if (banners)
        set(Source::GnomeBanners, !*banners);
}

void DBusSessionState::gnomeShellAppeared()
{
    m_gnomeShell = true;
    readShowBanners();
}

void DBusSessionState::gnomeShellVanished()
{
    m_gnomeShell = false;
    set(Source::GnomeBanners, std::nullopt);
}

void DBusSessionState::readShowBanners()
{
    if (!m_gnomeShell)
        return;
    const std::optional<bool> banners = m_showBanners->toBool();
    set(Source::GnomeBanners, banners ? std::optional<bool>(!*banners) : std::nullopt);
}

void DBusSessionState::xfconfAppeared()
{
    // xfce4-notifyd keeps Do Not Disturb in its xfconf channel. A property never set is
    // not there at all: that says nothing, so the fact stays as it was.
    QDBusMessage get = methodCall(kXfconf, kXfconfPath, kXfconf, QStringLiteral("GetProperty"),
                                  {kNotifydChannel, kNotifydDoNotDisturb});
    // xfconfd is started on demand; only a running one (an Xfce session) is asked.
    get.setAutoStartService(false);
    whenAnswered(m_session.asyncCall(get), [this](const QVariant &value) {
        set(Source::XfceDoNotDisturb, asBool(value));
    });
}

void DBusSessionState::xfconfVanished()
{
    set(Source::XfceDoNotDisturb, std::nullopt);
}

void DBusSessionState::onXfconfPropertyChanged(const QString &channel, const QString &property,
                                               const QDBusVariant &value)
{
    if (channel == kNotifydChannel && property == kNotifydDoNotDisturb)
        set(Source::XfceDoNotDisturb, asBool(value.variant()));
}

void DBusSessionState::onXfconfPropertyRemoved(const QString &channel, const QString &property)
{
    if (channel == kNotifydChannel && property == kNotifydDoNotDisturb)
        set(Source::XfceDoNotDisturb, std::nullopt);
}

// GNOME's idle inhibitors ----------------------------------------------------------------------

void DBusSessionState::sessionManagerAppeared()
{
    readInhibitedActions();
}

void DBusSessionState::sessionManagerVanished()
{
    set(Source::GnomeIdleInhibited, std::nullopt);
}

void DBusSessionState::readInhibitedActions()
{
    whenAnswered(m_session.asyncCall(propertyGet(kSessionManager, kSessionManagerPath,
                                                 kSessionManager, kInhibitedActions)),
                 [this](const QVariant &wrapped) {
                     const QVariant value = unwrapped(wrapped);
                     if (value.typeId() != QMetaType::UInt)
                         return;
                     set(Source::GnomeIdleInhibited, (value.toUInt() & kInhibitIdle) != 0);
                 });
}

void DBusSessionState::onSessionManagerProperties(const QString &interface,
                                                  const QVariantMap &changedProperties,
                                                  const QStringList &invalidated)
{
    if (interface != kSessionManager
        || !m_present.contains(m_session.name() + QLatin1Char('\n') + kSessionManager))
        return;
    if (changedProperties.contains(kInhibitedActions)) {
        const QVariant value = unwrapped(changedProperties.value(kInhibitedActions));
        if (value.typeId() == QMetaType::UInt)
            set(Source::GnomeIdleInhibited, (value.toUInt() & kInhibitIdle) != 0);
    } else if (invalidated.contains(kInhibitedActions)) {
        readInhibitedActions();
    }
}
