#pragma once

#include "FolderListing.h"

#include <QSemaphore>
#include <atomic>

// A folder lister for liveness tests. Once armed, its next call stops in the worker thread
// that runs it, before it lists anything, until the test opens the gate; the test knows the
// call has arrived through waitEntered(). It counts calls and how many run at once.
class GatedLister
{
public:
    FolderLister lister();

    void arm() { m_armed = true; }
    bool waitEntered();  // true once an armed call is waiting at the gate
    void open() { m_gate.release(); }

    int calls() const { return m_calls; }
    int mostAtOnce() const { return m_mostAtOnce; }

private:
    FolderListing list(const QByteArray &folderPath);

    std::atomic<bool> m_armed{false};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_mostAtOnce{0};
    QSemaphore m_entered;
    QSemaphore m_gate;
};
