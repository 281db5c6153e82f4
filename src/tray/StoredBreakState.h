#pragma once

#include <QString>

class BreakPause;
class BreakPolicy;
class TqzPrjInfo;

// The break state that outlives the program: the pause (PauseUntil) and a postponed or
// skipped break (BreakDeferred), so that a restart neither ends a pause, brings a break back
// early nor hands out a fresh set of postpones. A failed write never stops the running
// program, which holds the state in memory either way; at most a restart forgets.
class StoredBreakState
{
public:
    explicit StoredBreakState(TqzPrjInfo &prjInfo) : m_prjInfo(prjInfo) {}

    // At start: the deferred break the file holds goes into the policy, or is cleared when it
    // has passed, cannot be read or is outrun by a pause.
    void restoreDeferred(BreakPolicy &policy);
    // After a postpone or skip: when the break comes now, and the postpones in a row.
    void storeDeferred(const BreakPolicy &policy);
    void clearDeferred();
    // The pause as it stands now; the user's words for what a failure costs, empty when stored.
    QString storePause(const BreakPause &pause);
    // A timed pause ran out: a stale PauseUntil lies in the past and pauses nothing at the next
    // start, so a failure here is only said on stderr.
    void clearPause();

private:
    TqzPrjInfo &m_prjInfo;
};
