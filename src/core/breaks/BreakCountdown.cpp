#include "core/breaks/BreakCountdown.h"

#include <algorithm>

BreakCountdown::BreakCountdown(int intervalMinutes) : m_maximum(std::max(intervalMinutes, 0)) {}

void BreakCountdown::setInterval(int intervalMinutes)
{
    m_maximum = std::max(intervalMinutes, 0);
    // Held at the maximum, the count is "due at the next tick" and a progress bar still shows
    // it as full.
    m_position = std::min(m_position, m_maximum);
}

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
