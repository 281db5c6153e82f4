#pragma once

#include "core/breaks/BreakPolicy.h"
#include "session/SessionState.h"

#include <QDateTime>
#include <QTest>

#include <optional>

// A session whose facts the test sets, one at a time, each change told to the listeners as a
// backend would.
class FakeSession : public SessionState
{
public:
    Known idle() const override { return m_idleSince ? Known::Yes : Known::Unknown; }
    std::optional<qint64> idleSince() const override { return m_idleSince; }
    Known locked() const override { return m_locked; }
    Known fullscreen() const override { return m_fullscreen; }
    Known doNotDisturb() const override { return m_dnd; }
    Known cameraInUse() const override { return m_camera; }
    Known microphoneInUse() const override { return m_microphone; }
    Known idleInhibited() const override { return m_inhibited; }

    // Sets one fact by the name table rows use: locked, fullscreen, dnd, camera, microphone,
    // inhibited.
    void set(const QByteArray &fact, Known value)
    {
        if (fact == "locked")
            m_locked = value;
        else if (fact == "fullscreen")
            m_fullscreen = value;
        else if (fact == "dnd")
            m_dnd = value;
        else if (fact == "camera")
            m_camera = value;
        else if (fact == "microphone")
            m_microphone = value;
        else if (fact == "inhibited")
            m_inhibited = value;
        else
            QFAIL(qPrintable(QStringLiteral("no fact %1").arg(QLatin1String(fact))));
        Q_EMIT changed();
    }
    // Idle since the last input at `since` (monotonic ms); none = the person is back.
    void setIdleSince(std::optional<qint64> since)
    {
        m_idleSince = since;
        Q_EMIT changed();
    }

private:
    std::optional<qint64> m_idleSince;
    Known m_locked = Known::Unknown;
    Known m_fullscreen = Known::Unknown;
    Known m_dnd = Known::Unknown;
    Known m_camera = Known::Unknown;
    Known m_microphone = Known::Unknown;
    Known m_inhibited = Known::Unknown;
};

// Monotonic time that moves only when the test says; the wall clock moves with it, from
// 2026-03-02 09:16:40 UTC at the start, and through suspends. Days are reckoned in UTC.
class FakeClock : public BreakPolicy::Clock
{
public:
    qint64 monotonicMs() const override { return m_ms; }
    QDateTime nowUtc() const override { return m_start.addMSecs(m_ms + m_suspended); }
    qint64 suspendedMs() const override { return m_suspended; }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
    void advance(qint64 ms) { m_ms += ms; }
    // The machine sleeps: the monotonic clock stands still, the others go on.
    void suspend(qint64 ms) { m_suspended += ms; }

private:
    qint64 m_ms = 1'000'000;
    qint64 m_suspended = 0;
    QDateTime m_start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
};
