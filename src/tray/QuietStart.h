#pragma once

#include <QObject>

class Clock;
class PolicyLog;
class QTimer;
class SessionState;

// A due break that finds the person typing or moving the mouse waits for a quiet moment (input
// paused 1.5 s), QuietStart seconds at most. While it waits the last input is asked for a few
// times a second, and never otherwise.
class QuietStart : public QObject
{
    Q_OBJECT

public:
    // `session`, `clock` and `log` outlive us.
    QuietStart(SessionState &session, const Clock &clock, PolicyLog &log,
               QObject *parent = nullptr);

    // A break is due: true when it may start now (QuietStart off, input already quiet, or a
    // desktop that cannot say); else the wait begins and quietMoment() says when. A break
    // already waiting keeps its first moment: the wait is not made longer.
    bool startNowOrWait(int quietStartSeconds);
    bool waiting() const;
    // The waiting break does not start (`why` goes to the log when one was waiting).
    void cancel(const QString &why);

public Q_SLOTS:
    // One look (the timer's, or a test's).
    void tmrQuietStartTimer();

Q_SIGNALS:
    // The waiting break starts now.
    void quietMoment();

private:
    bool quietNow() const;

    SessionState &m_session;
    const Clock &m_clock;
    PolicyLog &m_log;
    QTimer *m_poll = nullptr;
    qint64 m_waitStart = 0;
    int m_longestSeconds = 0;
};
