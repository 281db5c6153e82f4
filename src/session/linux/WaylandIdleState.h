#pragma once

#include "session/SessionState.h"

#include <QByteArray>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

// Idle in a Wayland session, from the compositor: ext-idle-notify-v1 where it offers that,
// else KDE's org_kde_kwin_idle (KWin, and wlroots compositors such as sway). GNOME's Mutter
// offers neither; there idle comes over D-Bus (DBusSessionState).
//
// The backend keeps a Wayland connection of its own, so Qt's connection, its queues and its
// thread stay untouched, and it works whatever platform Qt runs on. Events arrive through a
// socket notifier: the compositor runs the timer and tells us when it fires, so the backend
// costs nothing while nothing happens. Only idle is known here (and, while a due break waits
// for a pause in typing, how long ago the last input was); every other fact stays Unknown.
class WaylandIdleState : public SessionState
{
    Q_OBJECT
public:
    enum class Protocol { ExtIdleNotify, KdeIdle };

    // The backend for this session, or nullptr where it does not apply: WAYLAND_DISPLAY is
    // not set, the compositor cannot be reached, or it offers no seat or neither protocol.
    static std::unique_ptr<WaylandIdleState> probe(QObject *parent = nullptr);

    // The same on a named display (a socket name in XDG_RUNTIME_DIR, or an absolute path).
    static std::unique_ptr<WaylandIdleState> open(const QByteArray &display,
                                                  QObject *parent = nullptr);

    ~WaylandIdleState() override;

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override { return m_idle; }
    std::optional<qint64> idleSince() const override { return m_idleSince; }
    // Neither protocol tells the time of the last input, only that none came for a timeout:
    // the first call makes a second watch of 1.5 s, the pause that counts as quiet. Until it
    // fires the input counts as going on (the answer is now); once it has, the last input was
    // 1.5 s before. The watch goes again a few seconds after the last call, so the compositor
    // wakes us at every pause in typing only while somebody asks.
    std::optional<qint64> lastInputMs() override;

    // Which protocol idle is learnt through; for the report and the tests.
    Protocol protocol() const { return m_extNotifier ? Protocol::ExtIdleNotify : Protocol::KdeIdle; }

private:
    explicit WaylandIdleState(wl_display *display, QObject *parent);
    bool setUp();

    // The compositor's callbacks (C functions that hand on to the members below).
    struct Listeners;
    void onGlobal(quint32 name, const char *interface);
    void onGlobalRemove(quint32 name);
    void onIdled();
    void onResumed();
    void onQuietIdled();
    void onQuietResumed();
    void releaseQuietWatch();

    void watchIdle();
    void releaseWatch();
    void readEvents();
    void flush();
    void connectionLost();
    void setIdle(Known idle, std::optional<qint64> since);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    quint32 m_seatName = 0;
    // Globals seen while setting up; only the preferred idle protocol is bound.
    quint32 m_extGlobal = 0;
    quint32 m_kdeGlobal = 0;
    ext_idle_notifier_v1 *m_extNotifier = nullptr;
    org_kde_kwin_idle *m_kdeIdle = nullptr;
    ext_idle_notification_v1 *m_extNotification = nullptr;
    org_kde_kwin_idle_timeout *m_kdeTimeout = nullptr;
    // The watch for a quiet moment, made only while lastInputMs() is asked.
    ext_idle_notification_v1 *m_extQuiet = nullptr;
    org_kde_kwin_idle_timeout *m_kdeQuiet = nullptr;
    std::optional<qint64> m_quietSince; // when the quiet watch fired; none while input goes on
    QTimer *m_quietRelease = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;

    Known m_idle = Known::Unknown;
    std::optional<qint64> m_idleSince;
};
