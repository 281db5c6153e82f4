#include "notice/linux/DesktopNotification.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <climits>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The key servers send for a click on the notification itself, away from any button.
const QString kDefault = QStringLiteral("default");
// Servers that list actions in a menu (dunst) show this one's label too.
const QString kDefaultLabel = QStringLiteral("Show the choices");
const QString kStartNow = QStringLiteral("start-now");
const QString kPostpone = QStringLiteral("postpone");
const QString kSkip = QStringLiteral("skip");

// A server that does not answer soon is as good as none: the notice has only seconds.
constexpr int kAnswerMs = 3000;

QDBusMessage methodCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

DesktopNotification::DesktopNotification(const QDBusConnection &bus, QObject *parent)
    : DesktopNotice(parent), m_bus(bus)
{
    // With the service's name QtDBus takes these only from the name's owner, whatever other
    // program on the bus sends a signal of the same name.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(quint32, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(quint32, quint32)));
    // A server that quits or crashes takes its notification with it, and says nothing.
    auto *watcher = new QDBusServiceWatcher(kService, m_bus,
                                            QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &DesktopNotification::serverLeft);
}

DesktopNotification::~DesktopNotification()
{
    close();
}

void DesktopNotification::show(const Offer &offer)
{
    ++m_generation;
    m_offer = offer;
    // Asked every time: the server may have changed since the last notice.
    whenAnswered(m_bus.asyncCall(methodCall(QStringLiteral("GetCapabilities")), kAnswerMs),
                 m_generation, &DesktopNotification::capabilitiesAnswered);
}

void DesktopNotification::close()
{
    ++m_generation;
    closeOnServer(m_id);
    m_id = 0;
}

void DesktopNotification::whenAnswered(
    const QDBusPendingCall &call, quint64 generation,
    void (DesktopNotification::*handler)(const QDBusPendingCall &))
{
    if (call.isFinished()) {
        // Without a connection to the bus the call comes back finished already, and a watcher
        // would never report it. Posted all the same: show() never answers from within.
        QMetaObject::invokeMethod(
            this, [this, call, generation, handler] { answered(call, generation, handler); },
            Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, handler](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                answered(*finished, generation, handler);
            });
}

void DesktopNotification::answered(const QDBusPendingCall &call, quint64 generation,
                                   void (DesktopNotification::*handler)(const QDBusPendingCall &))
{
    if (generation == m_generation) {
        (this->*handler)(call);
    } else if (handler == &DesktopNotification::notifyAnswered) {
        // A notification that arrived after its notice was withdrawn goes at once.
        const QDBusPendingReply<quint32> reply = call;
        if (!reply.isError() && reply.value() != m_id)
            closeOnServer(reply.value());
    }
}

void DesktopNotification::capabilitiesAnswered(const QDBusPendingCall &call)
{
    const QDBusPendingReply<QStringList> reply = call;
    if (reply.isError() || !reply.value().contains(QStringLiteral("actions"))) {
        // A notification from before, when the server still had buttons, must not linger.
        closeOnServer(m_id);
        m_id = 0;
        Q_EMIT unavailable();
        return;
    }
    // Where the buttons cannot be seen, a click on the notification brings them up.
    QStringList actions{kDefault, kDefaultLabel, kStartNow, startNowText()};
    if (m_offer.canPostpone)
        actions << kPostpone << postponeText(m_offer.postponeMinutes);
    if (m_offer.canSkip)
        actions << kSkip << skipText();
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.palvora.Palvora"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    const qint64 timeoutMs = qMin<qint64>(qint64(m_offer.secondsLeft) * 1000, INT_MAX);
    // The one that is up (a notice shown anew) is replaced rather than stacked.
    const QDBusMessage notify = methodCall(
        QStringLiteral("Notify"),
        {QStringLiteral("Palvora"), m_id, QStringLiteral("palvora"), line(m_offer.secondsLeft, m_offer.capText, m_offer.shortBreak),
         QString(), actions, hints, int(timeoutMs)});
    whenAnswered(m_bus.asyncCall(notify, kAnswerMs), m_generation,
                 &DesktopNotification::notifyAnswered);
}

void DesktopNotification::notifyAnswered(const QDBusPendingCall &call)
{
    const QDBusPendingReply<quint32> reply = call;
    if (reply.isError()) {
        m_id = 0;
        Q_EMIT unavailable();
        return;
    }
    m_id = reply.value();
    Q_EMIT shown();
}

void DesktopNotification::closeOnServer(quint32 id)
{
    if (id == 0)
        return;
    // Nothing waits for the answer: a server that is gone has closed it anyway.
    m_bus.asyncCall(methodCall(QStringLiteral("CloseNotification"), {id}), kAnswerMs);
}

void DesktopNotification::actionInvoked(quint32 id, const QString &actionKey)
{
    if (id == 0 || id != m_id)
        return;
    if (actionKey == kDefault) {
        // The choices go elsewhere: one notice on the screen, not two.
        close();
        Q_EMIT choicesWanted();
    } else if (actionKey == kStartNow)
        Q_EMIT startNow();
    else if (actionKey == kPostpone && m_offer.canPostpone)
        Q_EMIT postpone();
    else if (actionKey == kSkip && m_offer.canSkip)
        Q_EMIT skip();
}

void DesktopNotification::notificationClosed(quint32 id, quint32 reason)
{
    Q_UNUSED(reason)
    // Closed by the person or expired: the break still comes when its notice time is over.
    if (id != 0 && id == m_id)
        m_id = 0;
}

void DesktopNotification::serverLeft()
{
    if (m_id == 0)
        return;
    // The notification went with its server; the break still comes, so the owner shows the
    // notice another way.
    m_id = 0;
    Q_EMIT unavailable();
}
