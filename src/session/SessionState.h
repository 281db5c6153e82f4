#pragma once

#include "core/breaks/SessionFacts.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

// What the desktop can tell about the person's session: idle, locked, about to sleep or just
// woken, a full-screen window of another program, Do Not Disturb, a camera or microphone in
// use. Every fact may be unknown where the desktop cannot say it; the base class knows
// nothing and so serves as the no-op backend, with which breaks come as the plain minute
// countdown has them.
//
// Times are milliseconds of the monotonic clock (Clock::monotonicMs()).
class SessionState : public QObject
{
    Q_OBJECT
public:
    using Known = ::Known;

    explicit SessionState(QObject *parent = nullptr) : QObject(parent) {}

    // Idle for this long counts as idle. Backends that are told rather than poll arm their
    // watches with it.
    virtual void setIdleThreshold(qint64 ms) { m_idleThreshold = ms; }
    qint64 idleThreshold() const { return m_idleThreshold; }

    // Yes once the person has been idle for the threshold; idleSince() then says since when,
    // back-dated to the last input (not the moment the threshold was crossed).
    virtual Known idle() const { return Known::Unknown; }
    virtual std::optional<qint64> idleSince() const { return std::nullopt; }
    virtual Known locked() const { return Known::Unknown; }
    // A window of another program is full-screen and active (a presentation, a video, a game).
    virtual Known fullscreen() const { return Known::Unknown; }
    virtual Known doNotDisturb() const { return Known::Unknown; }
    virtual Known cameraInUse() const { return Known::Unknown; }
    virtual Known microphoneInUse() const { return Known::Unknown; }
    // A program (a video player, a "keep awake" switch) has asked the desktop not to treat
    // the person as idle.
    virtual Known idleInhibited() const { return Known::Unknown; }

    // When the last keyboard or mouse input came, to within a fraction of a second, asked
    // afresh at each call; none where this backend cannot say it that finely. Only asked
    // while a due break waits for a pause in typing, so a backend may ask its server.
    virtual std::optional<qint64> lastInputMs() { return std::nullopt; }

    // All of the above as one value, as the break policy takes it. An idle inhibitor (a film
    // playing) means someone is there, input or not: idle is then No.
    SessionFacts facts() const;

Q_SIGNALS:
    // Any of the facts above changed.
    void changed();
    // The system is about to suspend, and has woken again after `sleptMs` (-1 when unknown).
    void aboutToSleep();
    void resumed(qint64 sleptMs);

private:
    qint64 m_idleThreshold = 60000;
};

// Several backends as one: each fact comes from the first backend that knows it, and every
// backend's signals are passed on. Backends are added in order of preference.
class SessionStateSet : public SessionState
{
    Q_OBJECT
public:
    explicit SessionStateSet(QObject *parent = nullptr);

    // Takes ownership.
    void add(SessionState *backend);
    QList<SessionState *> backends() const;

    void setIdleThreshold(qint64 ms) override;
    Known idle() const override;
    std::optional<qint64> idleSince() const override;
    Known locked() const override;
    Known fullscreen() const override;
    Known doNotDisturb() const override;
    Known cameraInUse() const override;
    Known microphoneInUse() const override;
    Known idleInhibited() const override;
    std::optional<qint64> lastInputMs() override;

private:
    template <typename Fact>
    Known first(Fact fact) const;

    QList<QPointer<SessionState>> m_backends;
};
