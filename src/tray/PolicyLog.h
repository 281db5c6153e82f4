#pragma once

#include "core/breaks/BreakPolicy.h"

#include <QString>

#include <optional>

// The palvora.policy lines: what the resident program understood of the session and what it
// decided, each line stamped with the monotonic and the wall time so that a log from a day's
// run can be laid beside the desktop's own. Facts, status and deadline are said only when they
// change: a minute tick that changes nothing must not fill the log.
class PolicyLog
{
public:
    explicit PolicyLog(const Clock &clock) : m_clock(clock) {}

    // One line, as it is.
    void line(const QString &what) const;
    void facts(const BreakPolicy::Facts &facts);
    // What the policy answered, in the words of its state after the answer.
    void action(BreakPolicy::Action action, const BreakPolicy &policy) const;
    void status(const QString &status);
    void deadline(std::optional<qint64> deadlineMs);

private:
    const Clock &m_clock;
    BreakPolicy::Facts m_facts;
    QString m_status;
    std::optional<qint64> m_deadline;
};
