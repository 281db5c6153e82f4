#include "session/linux/MutterIdleWatch.h"


#include <algorithm>

namespace {

const QString kIdleMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kIdleMonitorPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");

} // namespace

MutterIdleWatch::MutterIdleWatch(const QDBusConnection &sessionBus, const Clock &clock,
                                 QObject *parent)
    : DBusWatch(parent), m_clock(clock), m_bus(sessionBus)
{
    m_bus.connect(kIdleMonitor, kIdleMonitorPath, kIdleMonitor, QStringLiteral("WatchFired"),
                  this, SLOT(onWatchFired(uint)));
    watchName(m_bus, kIdleMonitor, [this] { appeared(); }, [this] { vanished(); });
}

std::optional<qint64> MutterIdleWatch::idleSince() const
{
    return m_idle == Known::Yes ? m_idleSince : std::nullopt;
}

std::optional<qint64> MutterIdleWatch::lastInputMs()
{
    if (!m_present)
        return std::nullopt;
    // A compositor too busy to answer within this is taken as one that cannot tell: the break
    // then starts rather than the tray stalling on every poll.
    constexpr int AnswerWithinMs = 500;
    const QDBusMessage reply =
        m_bus.call(methodCall(kIdleMonitor, kIdleMonitorPath, kIdleMonitor,
                              QStringLiteral("GetIdletime"), {}),
                   QDBus::Block, AnswerWithinMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return m_clock.monotonicMs() - qint64(reply.arguments().constFirst().toULongLong());
}

void MutterIdleWatch::setIdleThreshold(qint64 ms)
{
    const bool differs = ms != idleThreshold();
    SessionState::setIdleThreshold(ms);
    if (differs && m_present)
        armIdleWatch();
}

void MutterIdleWatch::appeared()
{
    m_present = true;
    m_idleWatch = 0;
    m_activeWatch = 0;
    armIdleWatch();
}

void MutterIdleWatch::vanished()
{
    m_present = false;
    ++m_generation;
    m_idleWatch = 0;
    m_activeWatch = 0;
    setIdle(Known::Unknown, std::nullopt);
}

QDBusPendingCall MutterIdleWatch::call(const QString &method, const QVariantList &arguments)
{
    return m_bus.asyncCall(methodCall(kIdleMonitor, kIdleMonitorPath, kIdleMonitor, method,
                                      arguments));
}

void MutterIdleWatch::armIdleWatch()
{
    const uint generation = ++m_generation;
    if (m_idleWatch != 0)
        call(QStringLiteral("RemoveWatch"), {m_idleWatch});
    m_idleWatch = 0;
    const qint64 threshold = std::max<qint64>(1, idleThreshold());
    whenAnswered(call(QStringLiteral("AddIdleWatch"), {quint64(threshold)}),
                 [this, generation](const QVariant &id) {
                     if (generation != m_generation) {
                         call(QStringLiteral("RemoveWatch"), {id.toUInt()});
                         return;
                     }
                     m_idleWatch = id.toUInt();
                 });
    // The watch fires when idle time crosses the threshold; a person already idle longer than
    // that is known from the idle time itself.
    whenAnswered(call(QStringLiteral("GetIdletime")),
                 [this, generation, threshold](const QVariant &idleMs) {
                     if (generation != m_generation)
                         return;
                     const qint64 idleFor = qint64(idleMs.toULongLong());
                     if (idleFor < threshold) {
                         setIdle(Known::No, std::nullopt);
                         return;
                     }
                     armActiveWatch();
                     setIdle(Known::Yes, m_clock.monotonicMs() - idleFor);
                 });
}

void MutterIdleWatch::armActiveWatch()
{
    if (m_activeWatch != 0)
        return;
    const uint generation = m_generation;
    // A user-active watch fires once and is gone; it is armed again at each idle spell.
    whenAnswered(call(QStringLiteral("AddUserActiveWatch")),
                 [this, generation](const QVariant &id) {
                     if (generation == m_generation)
                         m_activeWatch = id.toUInt();
                 });
}

void MutterIdleWatch::onWatchFired(uint id)
{
    if (!m_present || id == 0)
        return;
    if (id == m_idleWatch) {
        armActiveWatch();
        // The watch fires at the threshold; the last input was that long before.
        setIdle(Known::Yes, m_clock.monotonicMs() - idleThreshold());
    } else if (id == m_activeWatch) {
        m_activeWatch = 0;
        setIdle(Known::No, std::nullopt);
    }
}

void MutterIdleWatch::setIdle(Known idle, std::optional<qint64> since)
{
    // A new idle time alone is no news: listeners hear when idle itself changes.
    const bool news = idle != m_idle;
    m_idle = idle;
    m_idleSince = since;
    if (news)
        Q_EMIT changed();
}
