#pragma once

#include "core/Clock.h"
#include "session/linux/DBusWatch.h"

// logind on the system bus: the lock from the session's LockedHint, and sleep from
// PrepareForSleep, measured on the clock that runs on through a suspend.
class LogindWatch : public DBusWatch
{
    Q_OBJECT
public:
    LogindWatch(const QDBusConnection &systemBus, const Clock &clock, QObject *parent = nullptr);

    Known locked() const override { return fact(); }

private Q_SLOTS:
    void onSessionProperties(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);
    void onPrepareForSleep(bool start);

private:
    void appeared();
    void vanished();
    void readLockedHint();

    const Clock &m_clock;
    QDBusConnection m_bus;
    QString m_sessionPath;
    // The boot-time clock when logind announced the sleep.
    std::optional<qint64> m_bootAtSleep;
};
