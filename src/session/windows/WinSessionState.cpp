#include "session/windows/WinSessionState.h"


#include "core/Clock.h"

#include <qt_windows.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <algorithm>
#include <climits>

namespace {

// While the person is away, how often to look whether they are back: Windows tells nobody.
constexpr int ReturnPollMs = 2000;

qint64 now()
{
    return Clock::system().monotonicMs();
}

bool systemLastInputTick(quint32 *tick)
{
    LASTINPUTINFO info{};
    info.cbSize = sizeof info;
    if (!GetLastInputInfo(&info))
        return false;
    *tick = info.dwTime;
    return true;
}

quint32 systemTickCount()
{
    return GetTickCount();
}

int systemNotificationState()
{
    QUERY_USER_NOTIFICATION_STATE state{};
    return SUCCEEDED(SHQueryUserNotificationState(&state)) ? int(state) : 0;
}

bool systemRegister(void *window)
{
    return WTSRegisterSessionNotification(static_cast<HWND>(window), NOTIFY_FOR_THIS_SESSION);
}

void systemUnregister(void *window)
{
    WTSUnRegisterSessionNotification(static_cast<HWND>(window));
}

quint64 systemBootMs()
{
    return GetTickCount64();
}

quint64 systemAwakeMs()
{
    ULONGLONG hundredNs = 0;
    QueryUnbiasedInterruptTime(&hundredNs);
    return hundredNs / 10000;
}

} // namespace

WinSessionState::Api WinSessionState::Api::system()
{
    return {&systemLastInputTick, &systemTickCount, &systemNotificationState, &systemRegister,
            &systemUnregister,    &systemBootMs,    &systemAwakeMs};
}

class WinSessionWindow
{
public:
    static HWND create(WinSessionState *owner)
    {
        static const wchar_t *const className = L"PalvoraSessionWatch";
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &WinSessionWindow::procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = className;
            return RegisterClassExW(&windowClass) != 0
                || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }();
        if (!registered)
            return nullptr;
        // Top-level and never shown: power broadcasts reach top-level windows only, not the
        // message-only kind.
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"Palvora session", WS_POPUP,
                                      0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                      nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        return window;
    }

    static void destroy(HWND window)
    {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *owner =
            reinterpret_cast<WinSessionState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (owner && owner->handleMessage(message, wParam))
            return message == WM_POWERBROADCAST ? TRUE : 0;
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

WinSessionState::WinSessionState(const Api &api, QObject *parent)
    : SessionState(parent), m_api(api)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &WinSessionState::checkIdle);
    m_window = WinSessionWindow::create(this);
    if (m_window && m_api.registerSessionNotification(m_window)) {
        m_sessionNotices = true;
        // The person starts the program, or their logon does, in a session that is not locked;
        // from here on the notifications say.
        m_locked = Known::No;
    }
    checkIdle();
}

WinSessionState::~WinSessionState()
{
    if (!m_window)
        return;
    if (m_sessionNotices)
        m_api.unregisterSessionNotification(m_window);
    WinSessionWindow::destroy(static_cast<HWND>(m_window));
}

void WinSessionState::setIdleThreshold(qint64 ms)
{
    SessionState::setIdleThreshold(ms);
    checkIdle();
}

SessionState::Known WinSessionState::fullscreen() const
{
    switch (m_api.notificationState()) {
    case QUNS_BUSY:
    case QUNS_RUNNING_D3D_FULL_SCREEN:
    case QUNS_APP:
        return Known::Yes;
    case QUNS_ACCEPTS_NOTIFICATIONS:
        return Known::No;
    default:
        return Known::Unknown;
    }
}

SessionState::Known WinSessionState::doNotDisturb() const
{
    switch (m_api.notificationState()) {
    case QUNS_PRESENTATION_MODE:
    case QUNS_QUIET_TIME:
        return Known::Yes;
    case QUNS_ACCEPTS_NOTIFICATIONS:
        return Known::No;
    default:
        return Known::Unknown;
    }
}

qint64 WinSessionState::sleptSoFar() const
{
    const quint64 boot = m_api.bootMs();
    const quint64 awake = m_api.awakeMs();
    return boot > awake ? qint64(boot - awake) : 0;
}

std::optional<qint64> WinSessionState::lastInputMs()
{
    quint32 lastInput = 0;
    if (!m_api.lastInputTick(&lastInput))
        return std::nullopt;
    // A sleep since the last input only makes it look older: quiet either way.
    const quint32 sinceInput = m_api.tickCount() - lastInput;
    return now() - qint64(sinceInput);
}

void WinSessionState::checkIdle()
{
    quint32 lastInput = 0;
    if (!m_api.lastInputTick(&lastInput)) {
        m_idleTimer.stop();
        setIdle(Known::Unknown, std::nullopt);
        return;
    }
    // Unsigned 32-bit arithmetic: right across the tick count's wrap.
    const quint32 sinceInput = m_api.tickCount() - lastInput;
    const qint64 threshold = std::max<qint64>(1, idleThreshold());
    // The tick count runs on while the machine sleeps. Idle means awake and untouched, as on
    // Linux: the policy counts a sleep on its own, so the sleeps since the last input are
    // taken off. The tick count is the boot clock's low 32 bits.
    const qint64 inputAt = qint64(m_api.bootMs()) - qint64(sinceInput);
    qint64 asleep = 0;
    m_sleeps.removeIf([inputAt](const Sleep &sleep) { return sleep.endedAt <= inputAt; });
    for (const Sleep &sleep : m_sleeps)
        asleep += std::min(sleep.length, sleep.endedAt - inputAt);
    const qint64 idleMs = std::max<qint64>(0, qint64(sinceInput) - asleep);
    if (idleMs >= threshold) {
        // Back-dated to the last input, and kept once known so that repeated looks do not move
        // it by the jitter of the clocks.
        const qint64 since = m_idle == Known::Yes && m_idleSince ? *m_idleSince : now() - idleMs;
        setIdle(Known::Yes, since);
        m_idleTimer.start(ReturnPollMs);
    } else {
        setIdle(Known::No, std::nullopt);
        m_idleTimer.start(int(std::min<qint64>(threshold - idleMs, INT_MAX)));
    }
}

bool WinSessionState::handleMessage(unsigned message, unsigned long long wParam)
{
    if (message == WM_WTSSESSION_CHANGE) {
        if (wParam == WTS_SESSION_LOCK)
            setLocked(Known::Yes);
        else if (wParam == WTS_SESSION_UNLOCK)
            setLocked(Known::No);
        else
            return false;
        return true;
    }
    if (message != WM_POWERBROADCAST)
        return false;
    if (wParam == PBT_APMSUSPEND) {
        m_sleptAtSuspend = sleptSoFar();
        Q_EMIT aboutToSleep();
        return true;
    }
    // Sent after every resume, whether or not a person woke the machine.
    if (wParam == PBT_APMRESUMEAUTOMATIC) {
        const qint64 slept =
            m_sleptAtSuspend ? std::max<qint64>(0, sleptSoFar() - *m_sleptAtSuspend) : -1;
        m_sleptAtSuspend.reset();
        if (slept > 0)
            m_sleeps.append(Sleep{qint64(m_api.bootMs()), slept});
        Q_EMIT resumed(slept);
        // The timer slept too; the last input may be from before the sleep or from just now.
        checkIdle();
        return true;
    }
    return false;
}

void WinSessionState::setLocked(Known locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    Q_EMIT changed();
}

void WinSessionState::setIdle(Known idle, std::optional<qint64> since)
{
    if (idle == m_idle && since == m_idleSince)
        return;
    m_idle = idle;
    m_idleSince = since;
    Q_EMIT changed();
}
