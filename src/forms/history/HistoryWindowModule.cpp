// The "Break history" window as a module of its own, loaded the first time the window is
// asked for: Qt Charts and what it brings (about 1.1 MB a process) stay out of the resident
// program until then. The module reads the history with a connection of its own.

#include "core/Clock.h"
#include "core/history/BreakHistory.h"
#include "forms/history/BreakHistoryWindow.h"
#include "forms/history/HistoryWindowModule.h"

extern "C" Q_DECL_EXPORT QWidget *palvoraMakeHistoryWindow(const HistoryWindowModule::Request *request)
{
    if (!request || request->version != HistoryWindowModule::Version)
        return nullptr;
    auto history = std::make_unique<BreakHistory>(Clock::system(), request->historyPath, request->days);
    auto *window = new BreakHistoryWindow(*history, Clock::system(),
                                          BreakHistoryWindow::Hooks{{}, request->reportError});
    // Gone with the window, after it: a child goes once the window's own end has run.
    history.release()->setParent(window);
    return window;
}
