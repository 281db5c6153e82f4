/*
 * Tracks service names on a bus and turns asynchronous replies into one yes, no or unknown fact. A
 * derived source calls watchName(), starts its reads in the appeared callback through
 * whenAnswered(), passes the result to setFact() and clears it when the name vanishes. The
 * watchers made here are children of the object, so no callback runs after it is destroyed.
 */
#include "session/linux/DBusWatch.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

// The connection name keeps the same service on two buses apart. A newline cannot occur in a
// service name, so the two parts cannot run together.
QString presenceKey(const QDBusConnection &bus, const QString &service)
{
    return bus.name() + QLatin1Char('\n') + service;
}

} // namespace

DBusWatch::DBusWatch(QObject *parent) : SessionState(parent) {}

void DBusWatch::watchName(const QDBusConnection &bus, const QString &service,
                          std::function<void()> appeared, std::function<void()> vanished)
{
    if (!bus.isConnected())
        return;
    const QString key = presenceKey(bus, service);
    auto *watcher = new QDBusServiceWatcher(service, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    // The present set keeps one appearance from being handled twice when the first probe
    // and the watcher both report it.
    const auto onAppeared = [this, key, appeared = std::move(appeared)] {
        if (m_present.contains(key))
            return;
        m_present.insert(key);
        appeared();
    };
    const auto onVanished = [this, key, vanished = std::move(vanished)] {
        if (!m_present.remove(key))
            return;
        vanished();
    };
    // When a name passes straight from one owner to another, say ":1.5" to ":1.9", both are
    // non-empty: vanished runs first, then appeared, so the source drops the old owner's state and
    // reads afresh.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [onAppeared, onVanished](const QString &, const QString &oldOwner,
                                     const QString &newOwner) {
                if (!oldOwner.isEmpty())
                    onVanished();
                if (!newOwner.isEmpty())
                    onAppeared();
            });
    // asyncCall() is not const, hence the copy, which shares the same connection. The probe goes
    // out after the watcher is connected, so a name that appears in between is still noticed.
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

bool DBusWatch::present(const QDBusConnection &bus, const QString &service) const
{
    return m_present.contains(presenceKey(bus, service));
}

void DBusWatch::whenAnswered(const QDBusPendingCall &call,
                             std::function<void(const QVariant &)> apply)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [apply = std::move(apply)](QDBusPendingCallWatcher *finished) {
                // The watcher is still emitting its signal here, so it must not be deleted
                // directly.
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() != QDBusMessage::ReplyMessage)
                    return;
                // A reply without arguments gives an invalid QVariant, which the callbacks have to
                // cope with.
                apply(reply.arguments().value(0));
            });
}

void DBusWatch::setFact(std::optional<bool> value)
{
    // nullopt and false compare as different, so going from No to Unknown is announced too.
    if (value == m_fact)
        return;
    m_fact = value;
    Q_EMIT changed();
}

SessionState::Known DBusWatch::fact() const
{
    if (!m_fact)
        return Known::Unknown;
    return *m_fact ? Known::Yes : Known::No;
}

QDBusMessage DBusWatch::methodCall(const QString &service, const QString &path,
                                   const QString &interface, const QString &method,
                                   const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QString DBusWatch::propertiesInterface()
{
    return QStringLiteral("org.freedesktop.DBus.Properties");
}

QDBusMessage DBusWatch::propertyGet(const QString &service, const QString &path,
                                    const QString &interface, const QString &property)
{
    return methodCall(service, path, propertiesInterface(), QStringLiteral("Get"),
                      {interface, property});
}

QVariant DBusWatch::unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> DBusWatch::asBool(const QVariant &wrapped)
{
    const QVariant value = unwrapped(wrapped);
    // toBool() would also convert strings and numbers, so the type is checked first: the string
    // "true" gives nullopt, not true.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}
