#pragma once

// Counts whole minutes toward the next break. A negative interval counts as 0, which starts a
// break every minute.
class BreakCountdown
{
public:
    explicit BreakCountdown(int intervalMinutes);

    // One minute has passed. True when a break is due now; the count has then started again
    // from 0.
    bool tick();

    // The user took a break by hand: count again from 0.
    void restart() { m_position = 0; }

    // A new interval, saved while the program runs. The minutes counted so far still count:
    // the break comes `intervalMinutes` after the last one. When they already reach the new
    // interval, the break comes at the next tick rather than the moment the setting is saved,
    // while the user is still at the settings window.
    void setInterval(int intervalMinutes);

    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    int minutesLeft() const;

private:
    int m_maximum;
    int m_position = 0;
};
