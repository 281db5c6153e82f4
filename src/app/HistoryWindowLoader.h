#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The "Break history" window, made by its module the first time it is asked for (Qt Charts
// then loads with it). The module is looked for beside the program first (a build tree, a
// folder of its own), then where the package installs it.
namespace HistoryWindowLoader {

// The window over the history file at `historyPath`, or null with `problem` saying why.
std::unique_ptr<QWidget> make(const QString &historyPath, int days,
                              std::function<void(QWidget *, const QString &)> reportError,
                              QString &problem);

// Shows the window, or brings it to the front as it is.
void open(QWidget &window);

} // namespace HistoryWindowLoader
