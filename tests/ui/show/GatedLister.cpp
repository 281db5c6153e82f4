#include "GatedLister.h"

namespace {
// Only a safety net so that a broken window fails the test instead of hanging it.
constexpr int SafetyNetMs = 60000;
}

FolderLister GatedLister::lister()
{
    return [this](const QByteArray &folderPath) { return list(folderPath); };
}

bool GatedLister::waitEntered()
{
    return m_entered.tryAcquire(1, SafetyNetMs);
}

FolderListing GatedLister::list(const QByteArray &folderPath)
{
    const int now = ++m_running;
    int most = m_mostAtOnce;
    while (now > most && !m_mostAtOnce.compare_exchange_weak(most, now)) {
    }
    ++m_calls;
    if (m_armed.exchange(false)) {
        m_entered.release();
        m_gate.tryAcquire(1, SafetyNetMs);
    }
    FolderListing listing = listFolder(folderPath);
    --m_running;
    return listing;
}
