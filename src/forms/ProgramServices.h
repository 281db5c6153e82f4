#pragma once

#include "core/history/HistoryEvent.h"

#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;
class TqzPrjInfo;

// The program's services: everything the tray controller and the settings window ask of the
// world outside their own objects (launching a show, the one-break guard, the tray host,
// autostart, dialogs). main() hands them the real ones (withDefaults(), made in src/app);
// tests put recording fakes in their place, so no modal box, folder dialog or show process
// ever appears there.
struct ProgramServices
{
    // Whether a tray host is there to show our icon.
    std::function<bool()> trayAvailable;
    // "Run program at startup": read at creation, applied on OK (may throw PalvoraError).
    std::function<bool()> autostartEnabled;
    std::function<void(bool enabled)> applyAutostart;
    // Starts one break show beside us; true when it started. `words` follow the show's own
    // first word: "short <seconds>" for a short eye break, "postpone <minutes>" for a break
    // that may still be postponed from its screen.
    std::function<bool(const QStringList &words)> launchShow;
    // Whether a break is on the screen now, in any process. Asked every time a break falls
    // due, so it must be cheap.
    std::function<bool()> breakRunning;
    // Asks the break on the screen to come to the front; false when there is none.
    std::function<bool()> bringBreakForward;
    // Asks the break on the screen to end now, also a strict one; false when there is none.
    std::function<bool()> endBreak;
    // Asks for the image folder, starting at `preset`. An empty result means cancelled.
    std::function<QString(QWidget *parent, const QString &preset)> chooseFolder;
    // The exit question; true only for OK.
    std::function<bool(QWidget *parent)> confirmExit;
    // Starts a preview show of `prjInfo` and returns without waiting for it; `finished` runs
    // once, when the show has ended. The show holds the one-break guard for its length.
    std::function<void(TqzPrjInfo &prjInfo, std::function<void()> finished)> startPreview;
    // Opens a web page with the desktop's browser.
    std::function<bool(const QString &url)> openDocument;
    // Tells the user that a step failed.
    std::function<void(QWidget *parent, const QString &message)> reportError;
    // Keeps an event in the break history; left empty (also by withDefaults()), nothing is
    // kept: main() gives it the history when the build has one.
    std::function<void(const HistoryEvent &event)> recordHistory;
    // Opens the "Break history" window, or brings it to the front. Left empty (also by
    // withDefaults()), the tray menu has no such entry: main() gives it the window where the
    // build has the history.
    std::function<void(QWidget *parent)> showHistory;
    // A message from the tray icon. Left empty, the tray controller shows it through its own
    // icon (withDefaults() has no icon to give it).
    std::function<void(const QString &title, const QString &message,
                       QSystemTrayIcon::MessageIcon icon)>
        trayMessage;

    // A copy in which every hook left empty does the real thing.
    ProgramServices withDefaults() const;
};
