#pragma once

#include "core/Clock.h"
#include "session/SessionState.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

class GSettingsKey;
class QDBusPendingCall;
class QDBusServiceWatcher;

// What the desktop tells over D-Bus: the lock from the screen savers and from logind, sleep
// from logind, idle from Mutter's idle monitor, Do Not Disturb from the notification server
// (KDE's Inhibited, dunst's paused), from Xfce's settings daemon (xfce4-notifyd's
// do-not-disturb) and from GNOME's show-banners, and GNOME's idle inhibitors (a video player,
// Caffeine) from the session manager.
// Each source counts only while its bus name is there; a fact no source speaks for stays
// Unknown. Everything arrives as signals: nothing here polls.
class DBusSessionState : public SessionState
{
    Q_OBJECT
public:
    // The session and system buses come in so that tests can hand in private ones, and so
    // do the clock and GNOME's show-banners setting: read through GSettings where its schema
    // is installed; without it (nullptr) the settings portal is asked instead.
    DBusSessionState(const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
                     std::unique_ptr<GSettingsKey> showBanners = nullptr,
                     const Clock &clock = Clock::system(), QObject *parent = nullptr);
    explicit DBusSessionState(QObject *parent = nullptr);
    ~DBusSessionState() override;

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override;
    std::optional<qint64> idleSince() const override;
    Known locked() const override;
    Known doNotDisturb() const override;
    Known idleInhibited() const override;

private Q_SLOTS:
    void onScreenSaverActive(bool active);
    void onGnomeScreenSaverActive(bool active);
    void onLogindSessionProperties(const QString &interface, const QVariantMap &changed,
                                   const QStringList &invalidated);
    void onPrepareForSleep(bool start);
    void onWatchFired(uint id);
    void onNotificationProperties(const QString &interface, const QVariantMap &changed,
                                  const QStringList &invalidated);
    void onPortalSettingChanged(const QString &group, const QString &key,
                                const QDBusVariant &value);
    void onSessionManagerProperties(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated);
    void onXfconfPropertyChanged(const QString &channel, const QString &property,
                                 const QDBusVariant &value);
    void onXfconfPropertyRemoved(const QString &channel, const QString &property);

private:
    enum class Source {
        ScreenSaver,
        GnomeScreenSaver,
        LogindLock,
        NotificationsInhibited,
        DunstPaused,
        GnomeBanners,
        XfceDoNotDisturb,
        GnomeIdleInhibited,
    };

    // Calls `appeared` when the name is on the bus now or later, `vanished` when it leaves.
    void watch(const QDBusConnection &bus, const QString &service,
               void (DBusSessionState::*appeared)(), void (DBusSessionState::*vanished)());
    // Runs `apply` with the reply's first argument once it is there; errors leave the fact
    // as it was (Unknown unless a signal said otherwise).
    template <typename Apply>
    void whenAnswered(const QDBusPendingCall &call, Apply apply);
    void set(Source source, std::optional<bool> value);
    Known anyOf(std::initializer_list<Source> sources) const;

    void screenSaverAppeared();
    void screenSaverVanished();
    void gnomeScreenSaverAppeared();
    void gnomeScreenSaverVanished();
    void logindAppeared();
    void logindVanished();
    void idleMonitorAppeared();
    void idleMonitorVanished();
    void armIdleWatch();
    void armActiveWatch();
    void notificationsAppeared();
    void notificationsVanished();
    void portalAppeared();
    void portalVanished();
    void readShowBanners();
    void gnomeShellAppeared();
    void gnomeShellVanished();
    void xfconfAppeared();
    void xfconfVanished();
    void sessionManagerAppeared();
    void sessionManagerVanished();
    void readInhibitedActions();

    const Clock &m_clock;
    QDBusConnection m_session;
    QDBusConnection m_system;
    std::unique_ptr<GSettingsKey> m_showBanners;
    bool m_gnomeShell = false;
    std::map<Source, bool> m_facts;
    QSet<QString> m_present;

    QString m_logindSessionPath;
    // The boot-time clock when logind announced the sleep.
    std::optional<qint64> m_bootAtSleep;

    bool m_idleMonitor = false;
    // Bumped whenever watches are re-armed, so a late answer for an old watch is dropped.
    uint m_idleGeneration = 0;
    uint m_idleWatch = 0;
    uint m_activeWatch = 0;
    Known m_idle = Known::Unknown;
    std::optional<qint64> m_idleSince;
};
