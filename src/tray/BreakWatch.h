#pragma once

#include "core/breaks/BreakPolicy.h"

#include <QObject>

#include <functional>

class PolicyLog;
class QTimer;

// Follows the break the resident program started, from the outside: the show is a process of
// its own, started detached, and the break guard it takes for its length is the one sign of it
// there is. It has ended when it has been seen and is gone, whether it ran out or was closed;
// a show that never took the guard (it failed at once, or found another break's) is given up
// after a minute. Looked at once a second, and only while a started break may be on the
// screen.
class BreakWatch : public QObject
{
    Q_OBJECT

public:
    // `breakRunning` says whether a break holds the guard now; `clock` and `log` outlive us.
    BreakWatch(std::function<bool()> breakRunning, const Clock &clock, PolicyLog &log,
               QObject *parent = nullptr);

    // A break of `kind`, `seconds` long, has just been started.
    void start(BreakPolicy::Kind kind, int seconds);
    void stop();
    bool active() const;
    BreakPolicy::Kind kind() const { return m_kind; }
    // How long since the break was started.
    qint64 secondsSoFar() const;

public Q_SLOTS:
    // One look (the timer's, or a test's).
    void tmrBreakWatchTimer();

Q_SIGNALS:
    // The break has left the screen: after its whole length, or closed before; `seconds`:
    // how long it was there, counted from its start.
    void ended(BreakPolicy::Kind kind, bool ranItsLength, qint64 seconds);

private:
    std::function<bool()> m_breakRunning;
    const Clock &m_clock;
    PolicyLog &m_log;
    QTimer *m_timer = nullptr;
    BreakPolicy::Kind m_kind = BreakPolicy::Kind::Break;
    int m_seconds = 0;
    // On the clock that runs through suspends.
    qint64 m_launchedBoot = 0;
    bool m_seen = false;
};
