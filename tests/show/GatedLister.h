#pragma once

#include "core/walk/FolderListing.h"

#include <QSemaphore>
#include <atomic>

// A folder lister for liveness tests. Once armed, one call stops in the worker thread that
// runs it, before or after it lists its folder, until the test opens the gate; the test knows
// the call has arrived through waitEntered(). It lists with the real lister, passing the
// show's cancel flag on, counts calls and how many run at once, and notes whether a call
// found the show already abandoned when it went on from the gate.
class GatedLister
{
public:
    enum class Hold { BeforeListing, AfterListing };

    FolderLister lister();

    void arm(Hold hold = Hold::BeforeListing) { armAt(0, hold); } // the next call
    void armAt(int call, Hold hold = Hold::BeforeListing);       // call number `call` (from 1)
    bool waitEntered();  // true once an armed call is waiting at the gate
    // The same without blocking, for waits that must keep the event loop turning.
    bool tryEntered() { return m_entered.tryAcquire(1, 0); }
    void open() { m_gate.release(); }

    int calls() const { return m_calls; }
    int running() const { return m_running; }
    int mostAtOnce() const { return m_mostAtOnce; }
    // A call went on from the gate with the cancel flag set.
    bool sawCancel() const { return m_sawCancel; }

private:
    FolderListing list(const QByteArray &folderPath, const std::atomic_bool *cancel);
    void holdHere(const std::atomic_bool *cancel);

    std::atomic<int> m_holdAt{-1}; // -1: not armed; 0: the next call
    std::atomic<bool> m_holdAfter{false};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_mostAtOnce{0};
    std::atomic<bool> m_sawCancel{false};
    QSemaphore m_entered;
    QSemaphore m_gate;
};
