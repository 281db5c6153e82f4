#pragma once

// Counts whole minutes toward the next break. The target is fixed when the countdown is made
// (a changed interval takes effect at the next start of the program); a negative interval
// counts as 0, which starts a break every minute.
class BreakCountdown
{
public:
    explicit BreakCountdown(int intervalMinutes);

    // One minute has passed. True when a break is due now; the count has then started again
    // from 0.
    bool tick();

    // The user took a break by hand: count again from 0.
    void restart() { m_position = 0; }

    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    int minutesLeft() const;

private:
    int m_maximum;
    int m_position = 0;
};
