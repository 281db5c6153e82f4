#pragma once

#include "session/SessionState.h"

#include <QList>
#include <QTimer>

#include <optional>

// What Windows tells about the person's session: idle from the last input of the session
// (GetLastInputInfo), the lock from session notifications (WTSRegisterSessionNotification),
// sleep from power broadcasts (WM_POWERBROADCAST), and how busy the person is from the shell's
// notification state (SHQueryUserNotificationState).
//
// Idle costs one timer wake-up per threshold while the person works (Windows tells nobody
// when input stops) and one look every two seconds while they are away. The lock and sleep
// arrive as messages at a hidden window of our own. The notification state is asked for
// whenever the facts are read, every minute at least: Windows tells nobody when it changes.
//
// The notification state maps to the facts the Linux backends report:
//   QUNS_BUSY, QUNS_RUNNING_D3D_FULL_SCREEN, QUNS_APP     full-screen (a film, a game, an app)
//   QUNS_PRESENTATION_MODE, QUNS_QUIET_TIME               Do Not Disturb (the person asked for
//                                                         quiet: presentation settings, quiet
//                                                         hours)
//   QUNS_ACCEPTS_NOTIFICATIONS                            neither
// Windows names one state at a time, so while it names one, the other fact is Unknown; while
// it says nobody is there (QUNS_NOT_PRESENT: screen saver, lock, another user's session) both
// are Unknown, and the lock speaks for itself.
class WinSessionState : public SessionState
{
    Q_OBJECT
public:
    // The Windows calls the backend makes, as plain functions so that tests can stand in for
    // Windows. system() has the real ones.
    struct Api
    {
        // GetLastInputInfo: the tick count (below) of the session's last input.
        bool (*lastInputTick)(quint32 *tick);
        // GetTickCount: milliseconds since boot in 32 bits; it wraps after 49.7 days.
        quint32 (*tickCount)();
        // SHQueryUserNotificationState: a QUNS_* value, or 0 when the call fails.
        int (*notificationState)();
        // WTSRegisterSessionNotification / WTSUnRegisterSessionNotification for this session.
        bool (*registerSessionNotification)(void *window);
        void (*unregisterSessionNotification)(void *window);
        // Milliseconds since boot with the time asleep (GetTickCount64) and without it
        // (QueryUnbiasedInterruptTime): the time slept is what the first gains on the second.
        quint64 (*bootMs)();
        quint64 (*awakeMs)();

        static Api system();
    };

    explicit WinSessionState(const Api &api = Api::system(), QObject *parent = nullptr);
    ~WinSessionState() override;

    WinSessionState(const WinSessionState &) = delete;
    WinSessionState &operator=(const WinSessionState &) = delete;

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override { return m_idle; }
    std::optional<qint64> idleSince() const override { return m_idleSince; }
    Known locked() const override { return m_locked; }
    Known fullscreen() const override;
    Known doNotDisturb() const override;
    std::optional<qint64> lastInputMs() override;

    // Looks at the session's last input now and sets the next look. The idle timer calls it;
    // tests call it after moving their clock.
    void checkIdle();
    // The timer that calls checkIdle(): when it fires says when the next look comes.
    const QTimer &idleTimer() const { return m_idleTimer; }

    // The hidden window (an HWND) at which session and power messages arrive; null when it
    // could not be made.
    void *messageWindow() const { return m_window; }

private:
    // The hidden window's class and procedure, which hands our messages to handleMessage().
    friend class WinSessionWindow;

    // True when the message was ours.
    bool handleMessage(unsigned message, unsigned long long wParam);
    void setLocked(Known locked);
    void setIdle(Known idle, std::optional<qint64> since);
    // All the time the machine has slept since boot, as the two clocks tell it.
    qint64 sleptSoFar() const;

    Api m_api;
    void *m_window = nullptr;
    bool m_sessionNotices = false;
    QTimer m_idleTimer;
    Known m_idle = Known::Unknown;
    std::optional<qint64> m_idleSince;
    Known m_locked = Known::Unknown;
    // sleptSoFar() at the last PBT_APMSUSPEND, and the sleeps since the last input: when each
    // ended by the boot clock (bootMs()), and how long it was.
    std::optional<qint64> m_sleptAtSuspend;
    struct Sleep
    {
        qint64 endedAt;
        qint64 length;
    };
    QList<Sleep> m_sleeps;
};
