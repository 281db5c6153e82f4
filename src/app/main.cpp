#include "app/CommandLine.h"
#include "app/HistoryWindowLoader.h"
#include "app/SystemStart.h"
#include "control/ControlAnswers.h"
#ifdef PALVORA_DBUS
#include "control/linux/DBusControl.h"
#endif
#include "core/Logging.h"
#ifdef PALVORA_HISTORY
#include "core/history/BreakHistory.h"
#endif
#include "core/settings/TqzPrjInfo.h"
#include "forms/ErrorBox.h"
#include "forms/ProgramServices.h"
#include "forms/TfrmBreakOptions.h"
#include "notice/BreakNotice.h"
#include "notice/EventSound.h"
#include "notice/NoticeFactory.h"
#include "notice/SoundFactory.h"
#include "platform/InstanceGuard.h"
#include "platform/MainIcon.h"
#include "session/SessionBackends.h"
#include "session/SessionState.h"
#include "show/RunShow.h"
#include "show/StallProbe.h"
#include "tray/BreakControl.h"
#include "tray/TrayController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using SystemStart::reportFatal;

// Qt ends with qFatal (abort, core dump) when its platform plugin cannot reach the display.
// While the application object is being built, turn that into one line and exit code 1, and
// hold Qt's own warnings back so that the line stays the only one.
QByteArray heldWarnings;

void fatalToExit(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        reportFatal(SystemStart::windowingFailure(message));
        // Not exit(): nothing half-built may run its clean-up.
        std::_Exit(1);
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        heldWarnings += message.toLocal8Bit() + '\n';
}

// What the session says about the person, from every backend that applies here.
void addSessionBackends(SessionStateSet &session, const TqzPrjInfo &info)
{
    addSystemBackends(session);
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
    const std::unique_ptr<BreakNotice> notice = makeBreakNotice();
    const std::unique_ptr<EventSound> sound = makeEventSound();
    ProgramServices services = ProgramServices().withDefaults();
#ifdef PALVORA_HISTORY
    // Opened on its first event; said once on stderr when it cannot be written.
    BreakHistory history(Clock::system(), BreakHistory::defaultPath(),
                         info.breakOptions().historyDays);
    QObject::connect(&history, &BreakHistory::failed, [](const QString &message) {
        std::fprintf(stderr, "Palvora: %s\n", qPrintable(message));
        std::fflush(stderr);
    });
    QObject::connect(&info, &TqzPrjInfo::breakOptionsChanged, &history,
                     [&] { history.setDays(info.breakOptions().historyDays); });
    services.recordHistory = [&history](const HistoryEvent &event) { history.record(event); };
#ifdef PALVORA_HISTORY_WINDOW
    // One window, made by its module the first time it is asked for: Qt Charts costs nothing
    // before.
    std::unique_ptr<QWidget> historyWindow;
    services.showHistory = [&info, &historyWindow, report = services.reportError](QWidget *parent) {
        if (!historyWindow) {
            QString problem;
            historyWindow = HistoryWindowLoader::make(BreakHistory::defaultPath(),
                                                      info.breakOptions().historyDays, report, problem);
            if (!historyWindow) {
                report(parent, QStringLiteral("The Break history window cannot be opened: %1").arg(problem));
                return;
            }
        }
        HistoryWindowLoader::open(*historyWindow);
    };
#endif
#endif
    TrayController tray(info, session, services, Clock::system(), notice.get(), sound.get());
    QObject::connect(&guard, &InstanceGuard::noticeReceived, &tray,
                     &TrayController::RestoreFromTray);
    QObject::connect(&guard, &InstanceGuard::breakOptionsRequested, &tray,
                     &TrayController::showBreakOptions);
    // The Postpone button of a break on the screen (the show is a process of its own).
    QObject::connect(&guard, &InstanceGuard::postponeBreakRequested, &tray.scheduler(),
                     &BreakScheduler::postponeStartedBreak);
    // The command line (`palvora --pause 30`, `--status --json --follow`) and D-Bus.
    BreakControl control(tray.scheduler(), Clock::system());
    ControlAnswers answers(control, tray.scheduler());
    answers.addRequest("history", [open = services.showHistory] {
        if (!open)
            return QStringLiteral("This build has no break history window");
        open(nullptr);
        return QString();
    });
    QObject::connect(&guard, &InstanceGuard::controlRequested, &answers, &ControlAnswers::serve);
#ifdef PALVORA_DBUS
    // Only the resident copy gets here: a later start has been turned away by the guard.
    DBusControl dbus(control, QDBusConnection::sessionBus());
    if (const QString why = dbus.publish(); !why.isEmpty())
        std::fprintf(stderr, "Palvora: not steerable over D-Bus: %s\n", qPrintable(why));
#endif
    guard.ListenForNotices();
    QObject::connect(&tray, &TrayController::quitAccepted, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Logout or shutdown ends the program as Quit does: a strict break on the screen ends and
    // the history hears of the end.
    SystemStart::onTermination(&tray, [&tray] { tray.endProgram(); });
    // Building the icon and its menu leaves freed heap behind; the resident copy idles all
    // day, so give those pages back once it is up.
    QTimer::singleShot(0, [] { SystemStart::trimHeap(); });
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

// `palvora --history` with no running copy to ask: the window on its own, until it closes. It
// only reads the history: no file is made for it.
int runHistoryAlone(QApplication &app, const TqzPrjInfo &info)
{
#ifdef PALVORA_HISTORY_WINDOW
    QString problem;
    const std::unique_ptr<QWidget> window = HistoryWindowLoader::make(
        BreakHistory::defaultPath(), info.breakOptions().historyDays,
        [](QWidget *parent, const QString &message) { ErrorBox::show(parent, message); }, problem);
    if (!window) {
        reportFatal(QStringLiteral("Palvora: the Break history window cannot be opened: ") + problem);
        return 1;
    }
    HistoryWindowLoader::open(*window);
    return app.exec();
#else
    Q_UNUSED(app)
    Q_UNUSED(info)
    reportFatal(QStringLiteral("Palvora: this build has no break history window"));
    return 1;
#endif
}

// `palvora --status`, `--pause 30`, ...: the resident copy is asked over its socket and its
// answer printed. No display is needed: scripts and panels ask from anywhere.
// `--history` only: nothing when no copy runs (the window opens on its own then).
std::optional<int> askResident(const CommandLine &command)
{
    enum class Answer { None, Done, Refused } answer = Answer::None;
    const auto onLine = [&](const QByteArray &line) {
        if (answer == Answer::None) {
            if (line == "ok") {
                answer = Answer::Done;
            } else {
                answer = Answer::Refused;
                const QByteArray why = line.startsWith("refused ") ? line.mid(8) : line;
                std::fprintf(stderr, "Palvora: %s\n", why.constData());
            }
            return;
        }
        std::fprintf(stdout, "%s\n", line.constData());
        // A panel reads each line as it comes.
        std::fflush(stdout);
    };
    const InstanceGuard guard;
    // A break started on request is on its way in well under a second; ten leave a busy
    // machine time.
    const ControlSession::Outcome outcome =
        guard.Ask(command.request, command.follow ? -1 : 10000, onLine);
    if (outcome == ControlSession::Outcome::NotRunning) {
        if (command.mode == CommandLine::Mode::History)
            return std::nullopt;
        std::fputs("Palvora is not running: start it with \"palvora\" first.\n", stderr);
        return 3;
    }
    if (answer == Answer::None) {
        std::fputs("Palvora: the running copy did not answer. It may be an older version: quit "
                   "it and start it again.\n",
                   stderr);
        return 1;
    }
    if (answer == Answer::Refused)
        return 1;
    if (command.follow) {
        std::fputs("Palvora has quit.\n", stderr);
        return 3;
    }
    return 0;
}

// The modes that need no display answer at once: their exit code, or nothing when the
// program goes on.
std::optional<int> answerWithoutDisplay(const CommandLine &command)
{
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
    case CommandLine::Mode::History:
    case CommandLine::Mode::Control:
        break;
    }
    return std::nullopt;
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("Palvora"));
    // Both modes carry the title text, set before any window is shown.
    QApplication::setApplicationDisplayName(TqzPrjInfo::TitleText());
    // Window managers and docks find our icon and menu entry through these.
    QApplication::setWindowIcon(LoadMainIcon(32));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.palvora.Palvora"));
}

// Runs the chosen mode to its end; the exit code. `arguments` are those after the program's
// name: a show reads what follows its first word.
int runMode(QApplication &app, CommandLine::Mode mode, const QList<QByteArray> &arguments)
{
    // The one settings object of the process: made first, gone last.
    try {
        TqzPrjInfo info(TqzPrjInfo::locate());
        if (mode == CommandLine::Mode::Resident) {
            runResident(app, info);
        } else if (mode == CommandLine::Mode::Options) {
            runBreakOptions(info);
        } else if (mode == CommandLine::Mode::History) {
            return runHistoryAlone(app, info);
        } else {
            // Tests and benchmarks may watch the GUI thread for stalls during the show.
            std::optional<StallProbe> probe;
            if (StallProbe::requested())
                probe.emplace();
            RunShow(info, ShowRequest::parse(arguments.mid(1))); // one break, then it ends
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

} // namespace

int main(int argc, char *argv[])
{
    SystemStart::attachConsole();
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine command = CommandLine::parse(arguments);
    if (const std::optional<int> answered = answerWithoutDisplay(command))
        return *answered;
    // The history window is the running copy's when one runs.
    if (command.mode == CommandLine::Mode::Control || command.mode == CommandLine::Mode::History) {
        const QCoreApplication app(argc, argv);
        if (const std::optional<int> answered = askResident(command))
            return *answered;
    }
    const QString noDisplay = SystemStart::missingDisplay();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }

    const QtMessageHandler previous = qInstallMessageHandler(fatalToExit);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    if (!heldWarnings.isEmpty())
        std::fputs(heldWarnings.constData(), stderr);
    nameApplication();
    return runMode(app, command.mode, arguments);
}
