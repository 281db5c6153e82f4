#include "tray/StoredBreakState.h"

#include "core/PalvoraError.h"
#include "core/breaks/BreakPolicy.h"
#include "core/settings/TqzPrjInfo.h"

#include <cstdio>

namespace {

// A failed write the user need not be asked about: it costs at most a restart's memory.
void sayOnStderr(const PalvoraError &error)
{
    std::fprintf(stderr, "Palvora: %s\n", qPrintable(error.message()));
    std::fflush(stderr);
}

} // namespace

void StoredBreakState::restoreDeferred(BreakPolicy &policy)
{
    const BreakDeferred &stored = m_prjInfo.breakDeferred();
    if (stored.isValid() && policy.restoreDeferred(stored.dueUtc(), stored.postponesInRow()))
        return;
    // Past, unreadable or outrun by a pause: it only misleads the next start.
    clearDeferred();
}

void StoredBreakState::storeDeferred(const BreakPolicy &policy)
{
    const std::optional<QDateTime> due = policy.nextBreakUtc();
    try {
        if (due)
            m_prjInfo.SetBreakDeferred(BreakDeferred(*due, policy.postponesInRow()));
        else
            clearDeferred();
    } catch (const PalvoraError &error) {
        // The postpone holds in memory; only a restart would bring the break back early.
        sayOnStderr(error);
    }
}

void StoredBreakState::clearDeferred()
{
    if (!m_prjInfo.breakDeferredStored())
        return;
    try {
        m_prjInfo.SetBreakDeferred(BreakDeferred());
    } catch (const PalvoraError &error) {
        // A stale value lies in the past by the time it is read, or is brought in to one
        // interval: it cannot put a break off for long.
        sayOnStderr(error);
    }
}

QString StoredBreakState::storePause(const BreakPause &pause)
{
    try {
        m_prjInfo.SetPauseUntil(pause);
        return QString();
    } catch (const PalvoraError &error) {
        // The pause holds in memory either way; only the restart would not know of it.
        const QString consequence =
            pause.kind() == BreakPause::Kind::None
                ? QStringLiteral("Breaks are back on, but Palvora will pause them again when it "
                                 "starts next time")
                : QStringLiteral("Breaks are paused, but Palvora will not remember the pause "
                                 "when it starts next time");
        return error.message() + QStringLiteral(". ") + consequence;
    }
}

void StoredBreakState::clearPause()
{
    try {
        m_prjInfo.SetPauseUntil(BreakPause());
    } catch (const PalvoraError &error) {
        sayOnStderr(error);
    }
}
