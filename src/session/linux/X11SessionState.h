#pragma once

#include "session/SessionState.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

// Idle and full-screen facts of an X11 session. Everything runs on an X connection of our
// own, so Qt's connection and the event masks it chose on the root window stay untouched;
// events arrive through a socket notifier, so the backend costs nothing while nothing
// happens.
//
// Idle comes from the SYNC extension's IDLETIME counter with alarms (told, not polled); a
// server without it is asked through MIT-SCREEN-SAVER every 5 s. Full-screen follows
// _NET_ACTIVE_WINDOW and that window's _NET_WM_STATE, and only counts windows of other
// programs: our own break window is full-screen too.
class X11SessionState : public SessionState
{
    Q_OBJECT
public:
    // None: idle is not told at all (Unknown), only full-screen windows.
    enum class IdleSource { Best, ScreenSaver, None };

    // The backend for this session, or nullptr where it does not apply: Qt does not run on
    // xcb, WAYLAND_DISPLAY is set (XWayland sees only X11 clients, so its idle time and
    // windows would mislead), the display cannot be opened, or it has neither extension.
    static std::unique_ptr<X11SessionState> probe(QObject *parent = nullptr);

    // How idle may be learnt in a session of this XDG_SESSION_TYPE. In a Wayland session an
    // X11 client (WAYLAND_DISPLAY unset) runs on XWayland, whose idle counter moves only with
    // input to X11 windows: the person would be "away" while typing into Wayland ones.
    static IdleSource idleSourceFor(const QByteArray &sessionType);

    // The same on a named display, whatever platform Qt runs on; nullptr when it cannot be
    // opened or (unless `source` is None) has neither extension. `source` chooses
    // MIT-SCREEN-SAVER even where SYNC is there, so the fallback can be exercised.
    static std::unique_ptr<X11SessionState> open(const QByteArray &display,
                                                 IdleSource source = IdleSource::Best,
                                                 QObject *parent = nullptr);

    ~X11SessionState() override;

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override { return m_idle; }
    std::optional<qint64> idleSince() const override { return m_idleSince; }
    Known fullscreen() const override { return m_fullscreen; }
    std::optional<qint64> lastInputMs() override;

    // Which way idle is learnt; for the report and the tests.
    IdleSource idleSource() const { return m_idleSource; }

private:
    explicit X11SessionState(xcb_connection_t *connection, QObject *parent);
    bool setUp(IdleSource source);

    void readEvents();
    // One event from xcb (an xcb_generic_event_t, a typedef we cannot declare ahead).
    void handle(const void *event);
    void connectionLost();

    // Idle by SYNC alarm.
    bool setUpSync();
    void armAlarm(bool waitForActivity);
    void onAlarm(qint64 idleMs);
    // Idle by MIT-SCREEN-SAVER.
    bool setUpScreenSaver();
    void pollScreenSaver();
    void setIdleFor(qint64 idleMs);

    // Full-screen.
    quint32 atom(const char *name);
    void watchActiveWindow();
    void updateFullscreen();
    bool isOwnWindow(quint32 window);

    void setFacts(Known idle, std::optional<qint64> since, Known fullscreen);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    QSocketNotifier *m_notifier = nullptr;

    IdleSource m_idleSource = IdleSource::None;
    bool m_useSync = false;
    quint8 m_syncEventBase = 0;
    quint32 m_idleCounter = 0;
    quint32 m_alarm = 0;
    QTimer *m_screenSaverPoll = nullptr;

    quint32 m_activeWindow = 0;
    QHash<QByteArray, quint32> m_atoms;

    Known m_idle = Known::Unknown;
    std::optional<qint64> m_idleSince;
    Known m_fullscreen = Known::Unknown;
};
