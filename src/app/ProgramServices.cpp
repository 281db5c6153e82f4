/*
 * Fills the gaps in a set of hooks with the real system actions, so that a caller can replace some
 * of them and leave the rest. The result is a new set; hooks already filled are kept. The defaults
 * do their work when called, not when they are installed, apart from the autostart entry, which is
 * created here.
 */
#include "forms/ProgramServices.h"

#include "core/settings/TqzPrjInfo.h"
#include "forms/ErrorBox.h"
#include "platform/AutostartEntry.h"
#include "platform/BreakGuard.h"
#include "platform/ShellOpen.h"
#include "show/RunShow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <memory>

ProgramServices ProgramServices::withDefaults() const
{
    ProgramServices hooks = *this;
    if (!hooks.trayAvailable)
        hooks.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!hooks.autostartEnabled || !hooks.applyAutostart) {
        // Both autostart hooks share one entry, which lives as long as some copy of either hook
        // does. It is not created when the caller supplies both.
        const auto entry = std::make_shared<AutostartEntry>();
        if (!hooks.autostartEnabled)
            hooks.autostartEnabled = [entry] { return entry->isEnabled(); };
        if (!hooks.applyAutostart)
            hooks.applyAutostart = [entry](bool enabled) { entry->apply(enabled); };
    }
    if (!hooks.launchShow) {
        // Starts this same executable again as a process of its own. "ShowTime" comes first so
        // that CommandLine::parse chooses a show; the words after it must not begin with "-", or
        // parse refuses them.
        hooks.launchShow = [](const QStringList &words) {
            return ShellOpenFile(QCoreApplication::applicationFilePath(),
                                 QStringList{QStringLiteral("ShowTime")} + words);
        };
    }
    // The three break hooks make a fresh BreakGuard for each call, so nothing is held between
    // calls.
    if (!hooks.breakRunning)
        hooks.breakRunning = [] { return BreakGuard().isBreakRunning(); };
    if (!hooks.bringBreakForward)
        hooks.bringBreakForward = [] { return BreakGuard().requestBringForward(); };
    if (!hooks.endBreak)
        hooks.endBreak = [] { return BreakGuard().requestEnd(); };
    if (!hooks.chooseFolder) {
        hooks.chooseFolder = [](QWidget *parent, const QString &preset) {
            return QFileDialog::getExistingDirectory(parent, QStringLiteral("Image directory"),
                                                     preset);
        };
    }
    if (!hooks.confirmExit) {
        hooks.confirmExit = [](QWidget *parent) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                            QStringLiteral("Palvora 을(를) 종료할까요?"),
                            QMessageBox::Ok | QMessageBox::Cancel, parent);
            box.setDefaultButton(QMessageBox::Ok);
            // Escape or closing the box counts as Cancel, so only a deliberate OK ends the
            // program.
            box.setEscapeButton(QMessageBox::Cancel);
            return box.exec() == QMessageBox::Ok;
        };
    }
    if (!hooks.startPreview) {
        hooks.startPreview = [](TqzPrjInfo &prjInfo, const std::function<void()> &finished) {
            StartPreviewShow(prjInfo, finished);
        };
    }
    if (!hooks.openDocument)
        hooks.openDocument = [](const QString &url) { return ShellOpenDocument(url); };
    if (!hooks.reportError)
        hooks.reportError = [](QWidget *parent, const QString &message) {
            ErrorBox::show(parent, message);
        };
    // recordHistory and showHistory get no default and stay empty unless set; main.cpp tests
    // showHistory before calling it for a history request.
    return hooks;
}
