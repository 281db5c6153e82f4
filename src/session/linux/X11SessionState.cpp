#include "session/linux/X11SessionState.h"

#include "core/Clock.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// MIT-SCREEN-SAVER can only be asked; asking more often would cost a wakeup for nothing
// that matters to minute-long breaks.
constexpr int ScreenSaverPollMs = 5000;

template <typename T>
struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

qint64 now()
{
    return Clock::system().monotonicMs();
}

qint64 fromSync(xcb_sync_int64_t value)
{
    return static_cast<qint64>((static_cast<quint64>(static_cast<quint32>(value.hi)) << 32)
                               | value.lo);
}

xcb_sync_int64_t toSync(qint64 value)
{
    const auto bits = static_cast<quint64>(value);
    return xcb_sync_int64_t{static_cast<int32_t>(bits >> 32), static_cast<uint32_t>(bits)};
}

} // namespace

std::unique_ptr<X11SessionState> X11SessionState::probe(QObject *parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    // Qt took its display from DISPLAY (or -display, which it puts back into DISPLAY).
    return open(qgetenv("DISPLAY"), idleSourceFor(qgetenv("XDG_SESSION_TYPE")), parent);
}

X11SessionState::IdleSource X11SessionState::idleSourceFor(const QByteArray &sessionType)
{
    return sessionType == "wayland" ? IdleSource::None : IdleSource::Best;
}

std::unique_ptr<X11SessionState> X11SessionState::open(const QByteArray &display,
                                                       IdleSource source, QObject *parent)
{
    xcb_connection_t *connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11SessionState> state(new X11SessionState(connection, parent));
    if (!state->setUp(source))
        return nullptr;
    return state;
}

X11SessionState::X11SessionState(xcb_connection_t *connection, QObject *parent)
    : SessionState(parent), m_connection(connection)
{
}

X11SessionState::~X11SessionState()
{
    // The server drops the alarm and our event selections with the connection.
    delete m_notifier;
    xcb_disconnect(m_connection);
}

bool X11SessionState::setUp(IdleSource source)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return false;
    m_root = screens.data->root;

    if (source != IdleSource::None) {
        m_useSync = source == IdleSource::Best && setUpSync();
        if (!m_useSync && !setUpScreenSaver())
            return false;
        m_idleSource = m_useSync ? IdleSource::Best : IdleSource::ScreenSaver;
    }

    // Our own event mask on the root; Qt's connection keeps the one it set.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    watchActiveWindow();
    xcb_flush(m_connection);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection),
                                     QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11SessionState::readEvents);
    // Replies waited for above may have queued events already; the socket will not tell.
    readEvents();
    return !xcb_connection_has_error(m_connection);
}

void X11SessionState::setIdleThreshold(qint64 ms)
{
    SessionState::setIdleThreshold(ms);
    if (m_idleSource == IdleSource::None || xcb_connection_has_error(m_connection))
        return;
    if (m_useSync) {
        // Judge the present idle time by the new threshold, then wait for the next crossing.
        XcbReply<xcb_sync_query_counter_reply_t> counter(xcb_sync_query_counter_reply(
            m_connection, xcb_sync_query_counter(m_connection, m_idleCounter), nullptr));
        if (counter)
            onAlarm(fromSync(counter->counter_value));
        readEvents();
    } else {
        pollScreenSaver();
    }
}

std::optional<qint64> X11SessionState::lastInputMs()
{
    if (m_idleSource == IdleSource::None || xcb_connection_has_error(m_connection))
        return std::nullopt;
    std::optional<qint64> idleMs;
    if (m_useSync) {
        XcbReply<xcb_sync_query_counter_reply_t> counter(xcb_sync_query_counter_reply(
            m_connection, xcb_sync_query_counter(m_connection, m_idleCounter), nullptr));
        if (counter)
            idleMs = fromSync(counter->counter_value);
    } else {
        XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
            m_connection, xcb_screensaver_query_info(m_connection, m_root), nullptr));
        if (info)
            idleMs = info->ms_since_user_input;
    }
    // Waiting for the reply may have read events off the socket; the notifier would not tell
    // of them again.
    readEvents();
    if (!idleMs)
        return std::nullopt;
    return now() - *idleMs;
}

bool X11SessionState::setUpSync()
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_connection, &xcb_sync_id);
    if (!ext || !ext->present)
        return false;
    XcbReply<xcb_sync_initialize_reply_t> init(xcb_sync_initialize_reply(
        m_connection,
        xcb_sync_initialize(m_connection, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
        nullptr));
    if (!init)
        return false;
    XcbReply<xcb_sync_list_system_counters_reply_t> counters(xcb_sync_list_system_counters_reply(
        m_connection, xcb_sync_list_system_counters(m_connection), nullptr));
    if (!counters)
        return false;
    // Walked by hand: libxcb's iterator steps over each entry's padding wrongly and reads
    // the names shifted (seen with libxcb 1.15). An entry is a counter id (4 bytes), its
    // resolution (8), the name's length (2) and the name, padded to a multiple of 4.
    const auto *data = reinterpret_cast<const quint8 *>(counters.get() + 1);
    const std::size_t size = std::size_t{counters->length} * 4;
    std::size_t offset = 0;
    for (quint32 i = 0; i < counters->counters_len && offset + 14 <= size; ++i) {
        quint32 id = 0;
        quint16 nameLength = 0;
        std::memcpy(&id, data + offset, sizeof id);
        std::memcpy(&nameLength, data + offset + 12, sizeof nameLength);
        if (offset + 14 + nameLength > size)
            break;
        const QByteArray name(reinterpret_cast<const char *>(data + offset + 14), nameLength);
        if (name == "IDLETIME") {
            m_idleCounter = id;
            break;
        }
        offset += (14 + std::size_t{nameLength} + 3) & ~std::size_t{3};
    }
    if (!m_idleCounter)
        return false;
    m_syncEventBase = ext->first_event;
    m_alarm = xcb_generate_id(m_connection);
    xcb_sync_create_alarm_value_list_t values{};
    values.counter = m_idleCounter;
    values.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
    values.value = toSync(std::max<qint64>(1, idleThreshold()));
    values.testType = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    values.delta = toSync(0);
    values.events = 1;
    const xcb_void_cookie_t cookie = xcb_sync_create_alarm_aux_checked(
        m_connection, m_alarm,
        XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE
            | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS,
        &values);
    if (XcbReply<xcb_generic_error_t> error{xcb_request_check(m_connection, cookie)}) {
        m_alarm = 0;
        return false;
    }
    // Not idle until the alarm says so: a comparison alarm fires at once when the counter is
    // past its value already.
    m_idle = Known::No;
    return true;
}

// One alarm serves both ways: waiting for idle, it fires when the counter reaches the
// threshold; waiting for activity, when the counter falls below it again (it drops to 0 on
// input). Comparisons rather than transitions, so a change that happened before the alarm
// was set still fires it.
void X11SessionState::armAlarm(bool waitForActivity)
{
    const qint64 threshold = std::max<qint64>(1, idleThreshold());
    xcb_sync_change_alarm_value_list_t values{};
    values.value = toSync(waitForActivity ? threshold - 1 : threshold);
    values.testType = waitForActivity ? XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON
                                      : XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    values.events = 1;
    xcb_sync_change_alarm_aux(m_connection, m_alarm,
                              XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_EVENTS,
                              &values);
}

void X11SessionState::onAlarm(qint64 idleMs)
{
    // The counter's value at the event decides, not which way the alarm was set: an event
    // sent before a re-arm may still arrive after it.
    const bool nowIdle = idleMs >= std::max<qint64>(1, idleThreshold());
    setIdleFor(idleMs);
    armAlarm(nowIdle);
    xcb_flush(m_connection);
}

bool X11SessionState::setUpScreenSaver()
{
    const xcb_query_extension_reply_t *ext =
        xcb_get_extension_data(m_connection, &xcb_screensaver_id);
    if (!ext || !ext->present)
        return false;
    XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
        m_connection, xcb_screensaver_query_info(m_connection, m_root), nullptr));
    if (!info)
        return false;
    m_screenSaverPoll = new QTimer(this);
    m_screenSaverPoll->setInterval(ScreenSaverPollMs);
    connect(m_screenSaverPoll, &QTimer::timeout, this, &X11SessionState::pollScreenSaver);
    m_screenSaverPoll->start();
    setIdleFor(info->ms_since_user_input);
    return true;
}

void X11SessionState::pollScreenSaver()
{
    if (!m_screenSaverPoll || xcb_connection_has_error(m_connection))
        return;
    XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
        m_connection, xcb_screensaver_query_info(m_connection, m_root), nullptr));
    if (info)
        setIdleFor(info->ms_since_user_input);
    readEvents();
}

void X11SessionState::setIdleFor(qint64 idleMs)
{
    if (idleMs >= std::max<qint64>(1, idleThreshold())) {
        // Back-dated to the last input. Kept once known, so repeated polls do not move it by
        // the jitter of the clocks.
        const qint64 since = m_idle == Known::Yes && m_idleSince ? *m_idleSince : now() - idleMs;
        setFacts(Known::Yes, since, m_fullscreen);
    } else {
        setFacts(Known::No, std::nullopt, m_fullscreen);
    }
}

quint32 X11SessionState::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), key.constData()),
        nullptr));
    const quint32 value = reply ? reply->atom : quint32{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE)
        m_atoms.insert(key, value);
    return value;
}

namespace {

// The property's 32-bit items, or nothing when the window has no such property (or is gone).
std::optional<QList<quint32>> cardinals(xcb_connection_t *c, quint32 window, quint32 property,
                                        quint32 type)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return std::nullopt;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return QList<quint32>(data, data + count);
}

QByteArray text(xcb_connection_t *c, quint32 window, quint32 property)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

void X11SessionState::watchActiveWindow()
{
    const auto active =
        cardinals(m_connection, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    const quint32 window = active && !active->isEmpty() ? active->first() : 0;
    // Selections are per connection: this changes only what we hear of those windows.
    uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    if (m_activeWindow && m_activeWindow != window)
        xcb_change_window_attributes(m_connection, m_activeWindow, XCB_CW_EVENT_MASK, &none);
    // Selected again even when the id is the one we had: a window closes, the window manager
    // leaves its id in _NET_ACTIVE_WINDOW, and the next program's window may get that same id.
    // Our selection went with the closed window; without a new one we would never hear that
    // the new window closed. Structure too: a window that closes may leave the window
    // manager's record stale.
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (window)
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    m_activeWindow = window;
    const auto supported = cardinals(m_connection, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!active && !(supported && supported->contains(atom("_NET_ACTIVE_WINDOW")))) {
        // No window manager that tells which window is active: we cannot say. (One that
        // does may leave the property out while no window has the focus.)
        setFacts(m_idle, m_idleSince, Known::Unknown);
        return;
    }
    updateFullscreen();
}

void X11SessionState::updateFullscreen()
{
    if (!m_activeWindow) {
        setFacts(m_idle, m_idleSince, Known::No);
        return;
    }
    // A closed or hidden window covers nothing, whatever its state says.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, m_activeWindow), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        setFacts(m_idle, m_idleSince, Known::No);
        return;
    }
    const auto states =
        cardinals(m_connection, m_activeWindow, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const bool full = states && states->contains(atom("_NET_WM_STATE_FULLSCREEN"));
    setFacts(m_idle, m_idleSince, full && !isOwnWindow(m_activeWindow) ? Known::Yes : Known::No);
}

// Our windows carry our PID (Qt sets _NET_WM_PID) and our host name. A window without a PID
// is another program's: ours always have one.
bool X11SessionState::isOwnWindow(quint32 window)
{
    const auto pid = cardinals(m_connection, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || pid->isEmpty() || pid->first() != static_cast<quint32>(::getpid()))
        return false;
    const QByteArray machine = text(m_connection, window, XCB_ATOM_WM_CLIENT_MACHINE);
    return machine.isEmpty() || machine == QSysInfo::machineHostName().toLocal8Bit();
}

void X11SessionState::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handle(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection))
        connectionLost();
}

void X11SessionState::handle(const void *generic)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(generic);
    const quint8 type = event->response_type & 0x7f;
    if (m_useSync && type == m_syncEventBase + XCB_SYNC_ALARM_NOTIFY) {
        const auto *alarm = static_cast<const xcb_sync_alarm_notify_event_t *>(generic);
        if (alarm->alarm == m_alarm)
            onAlarm(fromSync(alarm->counter_value));
        return;
    }
    if (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
        // Both events keep the window at the same place. A window that closed or hid covers
        // nothing and is forgotten; the window manager names the next one when it activates
        // it, which may be the same window shown again.
        const auto *structure = static_cast<const xcb_unmap_notify_event_t *>(generic);
        if (structure->window == m_activeWindow) {
            if (type == XCB_UNMAP_NOTIFY) {
                uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(m_connection, m_activeWindow, XCB_CW_EVENT_MASK, &none);
                xcb_flush(m_connection);
            }
            m_activeWindow = 0;
            updateFullscreen();
        }
        return;
    }
    if (type == XCB_MAP_NOTIFY) {
        // The window manager may name a window active a moment before it is shown.
        if (static_cast<const xcb_map_notify_event_t *>(generic)->window == m_activeWindow)
            updateFullscreen();
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY)
        return; // errors included: a window that went away is simply no longer watched
    const auto *property = static_cast<const xcb_property_notify_event_t *>(generic);
    if (property->window == m_root
        && (property->atom == atom("_NET_ACTIVE_WINDOW") || property->atom == atom("_NET_SUPPORTED")))
        watchActiveWindow();
    else if (property->window == m_activeWindow
             && (property->atom == atom("_NET_WM_STATE") || property->atom == atom("_NET_WM_PID")))
        updateFullscreen();
}

void X11SessionState::connectionLost()
{
    // The X server went away (the session ends): nothing more can be known.
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_screenSaverPoll)
        m_screenSaverPoll->stop();
    setFacts(Known::Unknown, std::nullopt, Known::Unknown);
}

void X11SessionState::setFacts(Known idle, std::optional<qint64> since, Known fullscreen)
{
    if (idle == m_idle && since == m_idleSince && fullscreen == m_fullscreen)
        return;
    m_idle = idle;
    m_idleSince = since;
    m_fullscreen = fullscreen;
    Q_EMIT changed();
}
