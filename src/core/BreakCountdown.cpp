#include "BreakCountdown.h"

#include <algorithm>

BreakCountdown::BreakCountdown(int intervalMinutes) : m_maximum(std::max(intervalMinutes, 0)) {}

bool BreakCountdown::tick()
{
    // Like a progress bar, the position never passes the maximum.
    m_position = std::min(m_position + 1, m_maximum);
    if (m_position >= m_maximum) {
        m_position = 0;
        return true;
    }
    return false;
}

int BreakCountdown::minutesLeft() const
{
    return std::max(m_maximum - m_position, 1);
}
