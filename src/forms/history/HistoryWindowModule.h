#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the program hands the history window's module (a shared library loaded on first use)
// and what it gets back: palvoraMakeHistoryWindow(const Request *) makes the window, which
// the caller owns and shows through its open() slot. Both sides are built together; the
// version guards against a module left from another build.
namespace HistoryWindowModule {

constexpr int Version = 1;
constexpr const char *MakeWindow = "palvoraMakeHistoryWindow";
// The module's file name, without the system's suffix.
constexpr const char *FileName = "palvora-history-window";

struct Request
{
    int version = Version;
    QString historyPath;
    int days = 0;
    // Tells the person that a step failed (the program's error box).
    std::function<void(QWidget *parent, const QString &message)> reportError;
};

using MakeWindowFunction = QWidget *(*)(const Request *request);

} // namespace HistoryWindowModule
