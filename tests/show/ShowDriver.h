#pragma once

#include "show/TfrmImgViewer.h"

#include <QTest>

// Drives a show window whose ticks the test gives. Each picture comes from a background job
// and each position is written by the store's worker: these wait (with a generous deadline)
// until neither runs, so that the next tick finds the next change prepared and the file holds
// the position shown, exactly as a show on an idle machine does.
namespace ShowDriver {

constexpr int DeadlineMs = 60000;

inline bool settled(const TfrmImgViewer &window)
{
    return window.isFinished()
        || (!window.walkInProgress() && !window.changePending() && !window.storeInProgress());
}

[[nodiscard]] inline bool waitSettled(TfrmImgViewer &window)
{
    return QTest::qWaitFor([&] { return settled(window); }, DeadlineMs);
}

// Starts the show and waits for its first change and the job that prepares the next.
[[nodiscard]] inline bool start(TfrmImgViewer &window)
{
    window.start();
    return waitSettled(window);
}

[[nodiscard]] inline bool tick(TfrmImgViewer &window)
{
    window.OnTimerCenter();
    return waitSettled(window);
}

} // namespace ShowDriver
