/*
 * Offers the break control's state and actions as one object on a D-Bus connection. Property reads
 * are answered from m_last, a copy taken at construction and replaced whenever BreakControl
 * reports a change; old and new are compared so that only differing properties are announced. The
 * action slots pass the call on and turn a returned refusal text into an error reply. Until
 * publish() has succeeded the copy is kept current, but no change is sent.
 */
#include "control/linux/DBusControl.h"

#include "PalvoraAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

// A time that is not set reads as 0 on the bus.
qlonglong epochSeconds(const std::optional<QDateTime> &at)
{
    return at ? at->toSecsSinceEpoch() : 0;
}

// The longest pause the bus may ask for: a year. Longer is a mistake, and "until resumed"
// is 0.
constexpr uint kLongestPauseMinutes = 366 * 24 * 60;

} // namespace

const QString DBusControl::ServiceName = QStringLiteral("org.palvora.Palvora");
const QString DBusControl::ObjectPath = QStringLiteral("/org/palvora/Palvora");
const QString DBusControl::InterfaceName = QStringLiteral("org.palvora.Palvora1");

DBusControl::DBusControl(BreakControl &control, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_control(control), m_bus(bus), m_last(control.state())
{
    // Owned by this object; the bus finds it among its children.
    new Palvora1Adaptor(this);
    connect(&m_control, &BreakControl::stateChanged, this, &DBusControl::stateChanged);
}

DBusControl::~DBusControl()
{
    // A failed publish() has already withdrawn its object, and the name may belong to another
    // program, so there is nothing to give back then.
    if (m_published) {
        m_bus.unregisterService(ServiceName);
        m_bus.unregisterObject(ObjectPath);
    }
}

QString DBusControl::publish()
{
    if (!m_bus.isConnected())
        return QStringLiteral("no session bus");
    // The object comes before the name: whoever sees the name appear can call the object at once.
    if (!m_bus.registerObject(ObjectPath, this))
        return QStringLiteral("the object %1 is taken in this program").arg(ObjectPath);
    // Never queued, never handed over: a second copy must not take the name from the first.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(ServiceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    // Two failures meet here: the bus gave no valid answer, or it answered that the name is not
    // ours. Either way the object registered above is taken back.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(ObjectPath);
        return reply.isValid() ? QStringLiteral("the name %1 is held by another program").arg(ServiceName)
                               : reply.error().message();
    }
    m_published = true;
    return {};
}

qlonglong DBusControl::nextBreak() const
{
    return epochSeconds(m_last.nextBreakUtc);
}

qlonglong DBusControl::nextShortBreak() const
{
    return epochSeconds(m_last.nextShortBreakUtc);
}

qlonglong DBusControl::pausedUntil() const
{
    return epochSeconds(m_last.pausedUntilUtc);
}

qlonglong DBusControl::lastBreak() const
{
    return epochSeconds(m_last.lastBreakUtc);
}

QVariantMap DBusControl::properties() const
{
    // The keys are the property names sent in PropertiesChanged. A property missing from this map
    // could still be read, but its changes would not be announced.
    return {
        {QStringLiteral("State"), state()},
        {QStringLiteral("NextBreak"), nextBreak()},
        {QStringLiteral("NextShortBreak"), nextShortBreak()},
        {QStringLiteral("HeldBy"), heldBy()},
        {QStringLiteral("PausedUntil"), pausedUntil()},
        {QStringLiteral("PostponesLeft"), postponesLeft()},
        {QStringLiteral("LastBreak"), lastBreak()},
    };
}

void DBusControl::stateChanged(const BreakControl::State &state)
{
    // properties() reads m_last, so the old values must be collected before the assignment. If
    // only the postpones left go from 2 to 1, the signal carries that one entry. Times compare in
    // whole seconds, so a shift within the same second is no change.
    const QVariantMap before = properties();
    m_last = state;
    const QVariantMap after = properties();
    QVariantMap changed;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    if (changed.isEmpty() || !m_published)
        return;
    // Qt's adaptors do not send it for properties without a NOTIFY on the bus: sent here.
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The empty list names properties that changed without their value being sent; here each
    // changed one travels with its value.
    signal << InterfaceName << changed << QStringList();
    m_bus.send(signal);
}

void DBusControl::refuseIfAny(const QString &refusal)
{
    // Called from inside the program, a slot has no bus message to reply to, and the refusal is
    // dropped.
    if (!refusal.isEmpty() && calledFromDBus())
        sendErrorReply(QStringLiteral("org.palvora.Palvora1.Error.Refused"), refusal);
}

void DBusControl::BreakNow()
{
    refuseIfAny(m_control.breakNow());
}

void DBusControl::ShortBreakNow()
{
    refuseIfAny(m_control.shortBreakNow());
}

void DBusControl::Pause(uint minutes)
{
    // The limit of 527040 minutes also keeps the conversion to int below in range: 4294967295
    // would otherwise arrive as -1. 0 passes and pauses until resumed.
    if (minutes > kLongestPauseMinutes) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("A pause can last a year at most (%1 minutes); 0 pauses "
                                          "until resumed")
                               .arg(kLongestPauseMinutes));
        return;
    }
    refuseIfAny(m_control.pause(int(minutes)));
}

void DBusControl::PauseUntilTomorrow()
{
    refuseIfAny(m_control.pauseUntilTomorrow());
}

void DBusControl::Resume()
{
    refuseIfAny(m_control.resume());
}

void DBusControl::Skip()
{
    refuseIfAny(m_control.skip());
}

void DBusControl::Postpone()
{
    refuseIfAny(m_control.postpone());
}
