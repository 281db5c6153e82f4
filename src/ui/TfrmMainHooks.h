#pragma once

#include <QString>

#include <functional>

class QWidget;
class TqzPrjInfo;

// Everything the settings window asks of the world outside its own controls. The program
// runs with the real services (withDefaults()); tests put recording fakes in their place, so
// no modal box, folder dialog or show process ever appears there.
struct TfrmMainHooks
{
    // Whether a tray host is there to show our icon.
    std::function<bool()> trayAvailable;
    // "Run program at startup": read at creation, applied on OK (may throw PalvoraError).
    std::function<bool()> autostartEnabled;
    std::function<void(bool enabled)> applyAutostart;
    // Starts one break show beside us; true when it started.
    std::function<bool()> launchShow;
    // Asks for the image folder, starting at `preset`. An empty result means cancelled.
    std::function<QString(QWidget *parent, const QString &preset)> chooseFolder;
    // The exit question; true only for OK.
    std::function<bool(QWidget *parent)> confirmExit;
    // Runs a show inside this process and returns when it has ended.
    std::function<void(TqzPrjInfo &prjInfo)> runPreview;
    // Opens a web page with the desktop's browser.
    std::function<bool(const QString &url)> openDocument;
    // Tells the user that a step failed.
    std::function<void(QWidget *parent, const QString &message)> reportError;

    // A copy in which every hook left empty does the real thing.
    TfrmMainHooks withDefaults() const;
};
