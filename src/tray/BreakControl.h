#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class BreakScheduler;
class Clock;

// What the command line and D-Bus may ask of the resident program, and how things stand in
// values another program can read. The tray menu asks the scheduler directly; this is the same
// scheduler seen from outside, with every refusal said in the program's words.
class BreakControl : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        // "counting", "notice", "held", "postponed", "break" (one of ours on the screen),
        // "paused", "outside-hours" or "away".
        QString state;
        // The kind the notice, hold or postpone is for ("break", "short"); empty otherwise.
        QString kind;
        std::optional<QDateTime> nextBreakUtc;      // none while held, paused, away, ...
        std::optional<QDateTime> nextShortBreakUtc; // none while short breaks are off or left out
        QString heldBy;                             // "locked", "fullscreen", "dnd", "meeting"
        std::optional<QDateTime> pausedUntilUtc;    // none when not paused or until resumed
        int postponesLeft = 0;
        std::optional<QDateTime> lastBreakUtc;

        // Times within two seconds are the same: they are worked out from minutes left.
        bool sameAs(const State &other) const;
    };

    // `scheduler` and `clock` outlive the control.
    BreakControl(BreakScheduler &scheduler, const Clock &clock, QObject *parent = nullptr);

    State state() const;
    // The state as one JSON object: each time in UTC (ISO 8601) and in seconds from now, null
    // where there is none.
    QJsonObject json(const State &state) const;

    // Each answers an empty text when it was done, else why not.
    QString breakNow();
    QString shortBreakNow();
    // 0 minutes: until resumed.
    QString pause(int minutes);
    QString pauseUntilTomorrow();
    QString resume();
    QString skip();
    QString postpone();

Q_SIGNALS:
    // After every change of the state (not for a time that only moved with the clock).
    void stateChanged(const BreakControl::State &state);

private:
    void schedulerMoved();

    BreakScheduler &m_scheduler;
    const Clock &m_clock;
    State m_last;
};

Q_DECLARE_METATYPE(BreakControl::State)
