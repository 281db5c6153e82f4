#include "session/linux/WaylandIdleState.h"

#include "core/Clock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

qint64 now()
{
    return Clock::system().monotonicMs();
}

// Both protocols take the timeout as 32-bit milliseconds; 0 would mean idle at once.
quint32 timeoutMs(qint64 threshold)
{
    return static_cast<quint32>(
        std::clamp<qint64>(threshold, 1, std::numeric_limits<quint32>::max()));
}

// The pause in input that counts as a quiet moment, and how long the watch for it stays
// after the last question.
constexpr quint32 QuietMs = 1500;
constexpr int QuietReleaseMs = 5000;

} // namespace

struct WaylandIdleState::Listeners
{
    static void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t)
    {
        static_cast<WaylandIdleState *>(data)->onGlobal(name, interface);
    }
    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        static_cast<WaylandIdleState *>(data)->onGlobalRemove(name);
    }
    static void extIdled(void *data, ext_idle_notification_v1 *)
    {
        static_cast<WaylandIdleState *>(data)->onIdled();
    }
    static void extResumed(void *data, ext_idle_notification_v1 *)
    {
        static_cast<WaylandIdleState *>(data)->onResumed();
    }
    static void kdeIdle(void *data, org_kde_kwin_idle_timeout *)
    {
        static_cast<WaylandIdleState *>(data)->onIdled();
    }
    static void kdeResumed(void *data, org_kde_kwin_idle_timeout *)
    {
        static_cast<WaylandIdleState *>(data)->onResumed();
    }
    static void extQuietIdled(void *data, ext_idle_notification_v1 *)
    {
        static_cast<WaylandIdleState *>(data)->onQuietIdled();
    }
    static void extQuietResumed(void *data, ext_idle_notification_v1 *)
    {
        static_cast<WaylandIdleState *>(data)->onQuietResumed();
    }
    static void kdeQuietIdle(void *data, org_kde_kwin_idle_timeout *)
    {
        static_cast<WaylandIdleState *>(data)->onQuietIdled();
    }
    static void kdeQuietResumed(void *data, org_kde_kwin_idle_timeout *)
    {
        static_cast<WaylandIdleState *>(data)->onQuietResumed();
    }

    static constexpr wl_registry_listener registry{&global, &globalRemove};
    static constexpr ext_idle_notification_v1_listener extNotification{&extIdled, &extResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeTimeout{&kdeIdle, &kdeResumed};
    static constexpr ext_idle_notification_v1_listener extQuiet{&extQuietIdled, &extQuietResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeQuiet{&kdeQuietIdle, &kdeQuietResumed};
};

std::unique_ptr<WaylandIdleState> WaylandIdleState::probe(QObject *parent)
{
    // Named rather than left to libwayland: with no name it would take WAYLAND_SOCKET, a
    // connection handed to Qt, or fall back to wayland-0 in a session that is not Wayland.
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        return nullptr;
    return open(display, parent);
}

std::unique_ptr<WaylandIdleState> WaylandIdleState::open(const QByteArray &display,
                                                         QObject *parent)
{
    if (display.isEmpty())
        return nullptr;
    wl_display *connection = wl_display_connect(display.constData());
    if (!connection)
        return nullptr;
    std::unique_ptr<WaylandIdleState> state(new WaylandIdleState(connection, parent));
    if (!state->setUp())
        return nullptr;
    return state;
}

WaylandIdleState::WaylandIdleState(wl_display *display, QObject *parent)
    : SessionState(parent), m_display(display)
{
}

WaylandIdleState::~WaylandIdleState()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    // The compositor drops everything of ours with the connection; the proxies are ours to
    // free.
    releaseWatch();
    releaseQuietWatch();
    if (m_extNotifier)
        ext_idle_notifier_v1_destroy(m_extNotifier);
    if (m_kdeIdle)
        org_kde_kwin_idle_destroy(m_kdeIdle);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

bool WaylandIdleState::setUp()
{
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &Listeners::registry, this);
    if (wl_display_roundtrip(m_display) < 0)
        return false;
    if (!m_seat)
        return false;
    if (m_extGlobal) {
        m_extNotifier = static_cast<ext_idle_notifier_v1 *>(
            wl_registry_bind(m_registry, m_extGlobal, &ext_idle_notifier_v1_interface, 1));
    } else if (m_kdeGlobal) {
        m_kdeIdle = static_cast<org_kde_kwin_idle *>(
            wl_registry_bind(m_registry, m_kdeGlobal, &org_kde_kwin_idle_interface, 1));
    } else {
        return false;
    }
    watchIdle();
    // The requests must have reached the compositor before it can say anything back.
    if (wl_display_roundtrip(m_display) < 0)
        return false;

    const int fd = wl_display_get_fd(m_display);
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &WaylandIdleState::readEvents);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &WaylandIdleState::flush);
    return true;
}

void WaylandIdleState::onGlobal(quint32 name, const char *interface)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // The first seat is the person at this screen; a second seat is rare and would be
        // somebody else's.
        if (!m_seat) {
            m_seat = static_cast<wl_seat *>(
                wl_registry_bind(m_registry, name, &wl_seat_interface, 1));
            m_seatName = name;
        }
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        m_extGlobal = name;
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        m_kdeGlobal = name;
    }
}

void WaylandIdleState::onGlobalRemove(quint32 name)
{
    if (!m_seat || name != m_seatName)
        return;
    // Our seat is gone, and with it what its idle watch could tell.
    releaseWatch();
    releaseQuietWatch();
    wl_seat_destroy(m_seat);
    m_seat = nullptr;
    setIdle(Known::Unknown, std::nullopt);
}

void WaylandIdleState::setIdleThreshold(qint64 ms)
{
    SessionState::setIdleThreshold(ms);
    if (!m_seat || !m_readNotifier || !m_readNotifier->isEnabled())
        return;
    watchIdle();
    flush();
}

// Neither protocol can change a watch's timeout, nor tell how long the person has been idle
// already: a new watch starts counting when the compositor gets it, and says "resumed" only
// after it said "idled". Until it fires the person counts as active.
void WaylandIdleState::watchIdle()
{
    releaseWatch();
    const quint32 timeout = timeoutMs(idleThreshold());
    if (m_extNotifier) {
        m_extNotification =
            ext_idle_notifier_v1_get_idle_notification(m_extNotifier, timeout, m_seat);
        ext_idle_notification_v1_add_listener(m_extNotification, &Listeners::extNotification,
                                              this);
    } else if (m_kdeIdle) {
        m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, timeout);
        org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &Listeners::kdeTimeout, this);
    }
    setIdle(Known::No, std::nullopt);
}

void WaylandIdleState::releaseWatch()
{
    if (m_extNotification) {
        ext_idle_notification_v1_destroy(m_extNotification);
        m_extNotification = nullptr;
    }
    if (m_kdeTimeout) {
        org_kde_kwin_idle_timeout_release(m_kdeTimeout);
        m_kdeTimeout = nullptr;
    }
}

void WaylandIdleState::onIdled()
{
    // The compositor fires when no input came for the timeout: the last input was that long
    // ago.
    setIdle(Known::Yes, now() - timeoutMs(idleThreshold()));
}

void WaylandIdleState::onResumed()
{
    setIdle(Known::No, std::nullopt);
}

std::optional<qint64> WaylandIdleState::lastInputMs()
{
    if (!m_seat || !m_readNotifier || !m_readNotifier->isEnabled())
        return std::nullopt;
    if (!m_quietRelease) {
        m_quietRelease = new QTimer(this);
        m_quietRelease->setSingleShot(true);
        m_quietRelease->setInterval(QuietReleaseMs);
        connect(m_quietRelease, &QTimer::timeout, this, [this] {
            releaseQuietWatch();
            // Told now, not with the next request: the compositor stops watching at once.
            if (m_readNotifier->isEnabled())
                flush();
        });
    }
    m_quietRelease->start();
    if (!m_extQuiet && !m_kdeQuiet) {
        if (m_extNotifier) {
            m_extQuiet = ext_idle_notifier_v1_get_idle_notification(m_extNotifier, QuietMs, m_seat);
            ext_idle_notification_v1_add_listener(m_extQuiet, &Listeners::extQuiet, this);
        } else if (m_kdeIdle) {
            m_kdeQuiet = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, QuietMs);
            org_kde_kwin_idle_timeout_add_listener(m_kdeQuiet, &Listeners::kdeQuiet, this);
        }
        m_quietSince.reset();
        flush();
    }
    return m_quietSince ? *m_quietSince - QuietMs : now();
}

void WaylandIdleState::onQuietIdled()
{
    m_quietSince = now();
}

void WaylandIdleState::onQuietResumed()
{
    m_quietSince.reset();
}

void WaylandIdleState::releaseQuietWatch()
{
    if (m_extQuiet) {
        ext_idle_notification_v1_destroy(m_extQuiet);
        m_extQuiet = nullptr;
    }
    if (m_kdeQuiet) {
        org_kde_kwin_idle_timeout_release(m_kdeQuiet);
        m_kdeQuiet = nullptr;
    }
    m_quietSince.reset();
}

void WaylandIdleState::readEvents()
{
    // The reading cycle of a connection no other thread shares: what is queued first, then
    // what the socket holds (read without blocking), then what that brought.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            connectionLost();
            return;
        }
    }
    if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
        connectionLost();
        return;
    }
    flush();
}

void WaylandIdleState::flush()
{
    if (wl_display_flush(m_display) >= 0) {
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        return;
    }
    // A full socket takes the rest once the compositor has read; anything else is the end.
    if (errno == EAGAIN && m_writeNotifier)
        m_writeNotifier->setEnabled(true);
    else if (errno != EAGAIN)
        connectionLost();
}

void WaylandIdleState::connectionLost()
{
    // The compositor went away (the session ends) or closed on us: nothing more can be
    // known. The socket would stay readable at its end, so stop listening to it.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    setIdle(Known::Unknown, std::nullopt);
}

void WaylandIdleState::setIdle(Known idle, std::optional<qint64> since)
{
    if (idle == m_idle && since == m_idleSince)
        return;
    m_idle = idle;
    m_idleSince = since;
    Q_EMIT changed();
}
