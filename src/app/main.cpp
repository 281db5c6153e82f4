#include "app/CommandLine.h"
#include "forms/ErrorBox.h"
#include "platform/InstanceGuard.h"
#include "core/Logging.h"
#include "platform/MainIcon.h"
#include "notice/NoticeChooser.h"
#include "notice/NoticeWindow.h"
#include "show/RunShow.h"
#include "show/StallProbe.h"
#include "forms/TfrmBreakOptions.h"
#include "tray/TrayController.h"
#include "core/settings/TqzPrjInfo.h"

#include <QApplication>
#include <QTimer>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include "session/windows/WinSessionState.h"

#include <qt_windows.h>
#else
#include "session/linux/DBusSessionState.h"
#include "notice/linux/DesktopNotification.h"
#include "platform/linux/DisplayCheck.h"
#include "session/linux/MeetingState.h"
#include "session/linux/WaylandIdleState.h"
#include "session/linux/X11SessionState.h"

#include <QDBusConnection>

#include <malloc.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Whether stderr leads anywhere: a console, a file, a pipe.
bool haveStderr = true;

bool streamThere(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program gets no console of its own. Started from one, it writes --help, --version and
// its errors there; streams its starter sent elsewhere (a file, a pipe) stay where they lead.
void attachParentConsole()
{
    const bool out = streamThere(STD_OUTPUT_HANDLE);
    const bool err = streamThere(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out)
            (void)!std::freopen("CONOUT$", "w", stdout);
        if (!err)
            (void)!std::freopen("CONOUT$", "w", stderr);
    }
    haveStderr = streamThere(STD_ERROR_HANDLE);
}
#endif

// An error that ends the program: one line on stderr. Started on Windows without a console,
// where that line would reach nobody, it comes in a message box as well.
void reportFatal(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
#ifdef Q_OS_WIN
    if (!haveStderr)
        MessageBoxW(nullptr, line.toStdWString().c_str(), L"Palvora", MB_OK | MB_ICONERROR);
#endif
}

// Qt ends with qFatal (abort, core dump) when its platform plugin cannot reach the display.
// While the application object is being built, turn that into one line and exit code 1, and
// hold Qt's own warnings back so that the line stays the only one.
QByteArray heldWarnings;

void fatalToExit(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
#ifdef Q_OS_WIN
        // No display to miss here: Qt's Windows plugin, or a DLL it needs, could not be loaded.
        reportFatal(QStringLiteral("Palvora: cannot start the windowing system: ") + message);
#else
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        const QByteArray display = wayland.isEmpty() ? qgetenv("DISPLAY") : wayland;
        reportFatal(QStringLiteral("Palvora: cannot open the display ")
                    + QString::fromLocal8Bit(display));
#endif
        // Not exit(): nothing half-built may run its clean-up.
        std::_Exit(1);
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        heldWarnings += message.toLocal8Bit() + '\n';
}

// What the session says about the person, from every backend that applies here. D-Bus comes
// first: Mutter's idle monitor, whenever it is on the bus, sees input to every window, where
// the X server sees only its own clients' (an X11 client of a GNOME Wayland session).
// Without it, idle comes from X11 or the Wayland compositor; full-screen only X11 tells.
void addSessionBackends(SessionStateSet &session, const TqzPrjInfo &info)
{
#ifdef Q_OS_WIN
    // Cameras and microphones in use are not known on Windows.
    session.add(new WinSessionState);
#else
    session.add(new DBusSessionState);
    if (std::unique_ptr<X11SessionState> x11 = X11SessionState::probe())
        session.add(x11.release());
    // Idle from the Wayland compositor, behind Mutter's idle monitor where GNOME has one.
    if (std::unique_ptr<WaylandIdleState> wayland = WaylandIdleState::probe())
        session.add(wayland.release());
    session.add(new MeetingState);
#endif
    // AwayAfter 0 turns natural breaks off; the backends then keep their own default.
    if (info.awayAfter() > 0)
        session.setIdleThreshold(qint64(info.awayAfter()) * 1000);
}

// Resident mode: one copy per user, in the tray until its settings window may close.
void runResident(QApplication &app, TqzPrjInfo &info)
{
    InstanceGuard guard;
    if (!guard.CheckSingleInstance())
        return; // the running copy has been asked to show its settings window
    // The window is hidden most of the time; only an allowed close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    SessionStateSet session;
    addSessionBackends(session, info);
    // Made before the tray controller, which uses it until its end.
#ifdef Q_OS_WIN
    NoticeChooser notice([] { return new NoticeWindow; });
#else
    NoticeChooser notice(new DesktopNotification(QDBusConnection::sessionBus()),
                         [] { return new NoticeWindow; });
#endif
    TrayController tray(info, session, {}, Clock::system(), &notice);
    QObject::connect(&guard, &InstanceGuard::noticeReceived, &tray,
                     &TrayController::RestoreFromTray);
    QObject::connect(&guard, &InstanceGuard::breakOptionsRequested, &tray,
                     &TrayController::showBreakOptions);
    guard.ListenForNotices();
    QObject::connect(&tray, &TrayController::quitAccepted, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
#ifndef Q_OS_WIN
    // Building the icon and its menu leaves freed heap behind; the resident copy idles all
    // day, so give those pages back once it is up.
    QTimer::singleShot(0, [] { malloc_trim(0); });
#endif
    app.exec();
}

// `palvora --options`, for desktops without a tray: the running copy opens its window, so
// what is saved there is in force at once. Without a running copy that answers, the window
// opens here; what it saves counts from the resident program's next start.
void runBreakOptions(TqzPrjInfo &info)
{
    InstanceGuard guard;
    if (guard.NotifyRunningInstance(InstanceGuard::Notice::ShowBreakOptions))
        return;
    TfrmBreakOptions window(info, [](QWidget *parent, const QString &message) {
        ErrorBox::show(parent, message);
    });
    window.exec();
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    attachParentConsole();
#endif
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.mode) {
    case CommandLine::Mode::Help:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Mode::Version:
        std::printf("%s\n", qPrintable(TqzPrjInfo::TitleText()));
        return 0;
    case CommandLine::Mode::Usage:
        reportFatal(QStringLiteral("Palvora: ") + command.problem);
        std::fputs(qPrintable(CommandLine::usage()), stderr);
        return 2;
    case CommandLine::Mode::Resident:
    case CommandLine::Mode::Show:
    case CommandLine::Mode::Options:
        break;
    }
#ifndef Q_OS_WIN
    const QString noDisplay = missingDisplayMessage();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }
#endif

    const QtMessageHandler previous = qInstallMessageHandler(fatalToExit);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    if (!heldWarnings.isEmpty())
        std::fputs(heldWarnings.constData(), stderr);
    QApplication::setApplicationName(QStringLiteral("Palvora"));
    // Both modes carry the title text, set before any window is shown.
    QApplication::setApplicationDisplayName(TqzPrjInfo::TitleText());
    // Window managers and docks find our icon and menu entry through these.
    QApplication::setWindowIcon(LoadMainIcon(32));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.palvora.Palvora"));

    // The one settings object of the process: made first, gone last.
    try {
        TqzPrjInfo info(TqzPrjInfo::locate());
        if (command.mode == CommandLine::Mode::Resident) {
            runResident(app, info);
        } else if (command.mode == CommandLine::Mode::Options) {
            runBreakOptions(info);
        } else {
            // Tests and benchmarks may watch the GUI thread for stalls during the show.
            std::optional<StallProbe> probe;
            if (StallProbe::requested())
                probe.emplace();
            RunShow(info); // one break, then the process ends
        }
    } catch (const std::exception &error) {
        reportFatal(QStringLiteral("Palvora: ") + QString::fromUtf8(error.what()));
        return 1;
    } catch (...) {
        reportFatal(QStringLiteral("Palvora: the program failed for an unknown reason"));
        return 1;
    }
    return 0;
}
