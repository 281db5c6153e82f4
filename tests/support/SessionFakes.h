#pragma once

#include "FakeClock.h"
#include "session/SessionState.h"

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
    std::optional<qint64> lastInputMs() override { return m_lastInput; }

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

    // The last keyboard or mouse input came at `at` (monotonic ms); none = this desktop
    // cannot say. Input alone changes no fact, so nobody is told.
    void setLastInput(std::optional<qint64> at) { m_lastInput = at; }

private:
    std::optional<qint64> m_idleSince;
    std::optional<qint64> m_lastInput;
    Known m_locked = Known::Unknown;
    Known m_fullscreen = Known::Unknown;
    Known m_dnd = Known::Unknown;
    Known m_camera = Known::Unknown;
    Known m_microphone = Known::Unknown;
    Known m_inhibited = Known::Unknown;
};
