/*
 * Two semaphores carry the handshake: a held call releases one to announce its arrival, then
 * blocks on the other until the test opens it. The lister captures this object, which must outlive
 * its calls.
 */
#include "GatedLister.h"

namespace {
// Only a safety net so that a broken window fails the test instead of hanging it.
constexpr int SafetyNetMs = 60000;
}

FolderLister GatedLister::lister()
{
    return [this](const QByteArray &folderPath, const std::atomic_bool *cancel) {
        return list(folderPath, cancel);
    };
}

void GatedLister::armAt(int call, Hold hold)
{
    // Stored before m_holdAt, because a worker that sees the call armed reads this flag next.
    m_holdAfter = hold == Hold::AfterListing;
    m_holdAt = call;
}

bool GatedLister::waitEntered()
{
    return m_entered.tryAcquire(1, SafetyNetMs);
}

void GatedLister::holdHere(const std::atomic_bool *cancel)
{
    m_entered.release();
    m_gate.tryAcquire(1, SafetyNetMs);
    if (cancel && cancel->load())
        m_sawCancel = true;
}

FolderListing GatedLister::list(const QByteArray &folderPath, const std::atomic_bool *cancel)
{
    const int now = ++m_running;
    int most = m_mostAtOnce;
    while (now > most && !m_mostAtOnce.compare_exchange_weak(most, now)) {
    }
    const int call = ++m_calls;
    int at = m_holdAt;
    // When several calls match at once, the exchange lets one hold and disarms with -1.
    const bool hold = (at == 0 || at == call) && m_holdAt.compare_exchange_strong(at, -1);
    const bool after = hold && m_holdAfter;
    if (hold && !after)
        holdHere(cancel);
    FolderListing listing = listFolder(folderPath, cancel);
    if (after)
        holdHere(cancel);
    --m_running;
    return listing;
}
