#pragma once

#include "core/Clock.h"
#include "session/linux/DBusWatch.h"

// Idle from Mutter's idle monitor (GNOME, on X11 and Wayland alike): a watch armed with the
// threshold says when the person went idle, a user-active watch when they are back. Nothing
// polls.
class MutterIdleWatch : public DBusWatch
{
    Q_OBJECT
public:
    MutterIdleWatch(const QDBusConnection &sessionBus, const Clock &clock,
                    QObject *parent = nullptr);

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override { return m_idle; }
    std::optional<qint64> idleSince() const override;
    // Asked of Mutter and waited for, briefly: only while a due break waits for a quiet moment.
    std::optional<qint64> lastInputMs() override;

private Q_SLOTS:
    void onWatchFired(uint id);

private:
    void appeared();
    void vanished();
    QDBusPendingCall call(const QString &method, const QVariantList &arguments = {});
    void armIdleWatch();
    void armActiveWatch();
    void setIdle(Known idle, std::optional<qint64> since);

    const Clock &m_clock;
    QDBusConnection m_bus;
    bool m_present = false;
    // Bumped whenever watches are re-armed, so a late answer for an old watch is dropped.
    uint m_generation = 0;
    uint m_idleWatch = 0;
    uint m_activeWatch = 0;
    Known m_idle = Known::Unknown;
    std::optional<qint64> m_idleSince;
};
