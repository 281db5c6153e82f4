#pragma once

#include "notice/DesktopNotice.h"

#include <QDBusConnection>
#include <QString>

class QDBusPendingCall;

// The notice as a desktop notification (org.freedesktop.Notifications), spoken to with
// QtDBus directly. It is only of use with its buttons, so every show() first asks the server
// for its capabilities, without waiting on the answer: a server that lists no "actions",
// no server, no session bus at all, or an error, and unavailable() tells the owner to show the
// notice another way; so does a server that leaves while its notification is up. Some servers
// show the buttons only briefly (GNOME 43: while the pointer is over the banner) or not at all
// (GNOME's list, mako), and a click there is the "default" action: choicesWanted() then asks
// the owner for the choices in another form. Answers that come after the notice was closed or
// shown anew are dropped.
class DesktopNotification : public DesktopNotice
{
    Q_OBJECT
public:
    explicit DesktopNotification(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotification() override;

    void show(const Offer &offer) override;
    void close() override;

    // The server's id of the notification that is up, 0 when none.
    quint32 notificationId() const { return m_id; }

private Q_SLOTS:
    void actionInvoked(quint32 id, const QString &actionKey);
    void notificationClosed(quint32 id, quint32 reason);
    void serverLeft();

private:
    void whenAnswered(const QDBusPendingCall &call, quint64 generation,
                      void (DesktopNotification::*handler)(const QDBusPendingCall &));
    void answered(const QDBusPendingCall &call, quint64 generation,
                  void (DesktopNotification::*handler)(const QDBusPendingCall &));
    void capabilitiesAnswered(const QDBusPendingCall &call);
    void notifyAnswered(const QDBusPendingCall &call);
    void closeOnServer(quint32 id);

    QDBusConnection m_bus;
    // Counts show() and close() calls: an answer to an older one is stale.
    quint64 m_generation = 0;
    quint32 m_id = 0;
    Offer m_offer;
};
