#include "DisplayCheck.h"
#include "Logging.h"
#include "TqzPrjInfo.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void printHelp()
{
    std::fputs("Usage: palvora [--help | --version | WORD]\n"
               "  (no argument)  run as the resident break reminder in the system tray\n"
               "  --help         show this help and exit\n"
               "  --version      show the version and exit\n"
               "  WORD           any other argument (the program itself uses ShowTime)\n"
               "                 runs one break show now and exits when it ends\n",
               stdout);
}

// Qt ends with qFatal (abort, core dump) when its platform plugin cannot reach the display.
// While the application object is being built, turn that into one line and exit code 1.
void fatalToExit(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        const QByteArray line = "Palvora: cannot open the display: " + message.toLocal8Bit().trimmed().replace('\n', ' ') + '\n';
        (void)!write(STDERR_FILENO, line.constData(), size_t(line.size()));
        _exit(1);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const QByteArray line = message.toLocal8Bit() + '\n';
        (void)!write(STDERR_FILENO, line.constData(), size_t(line.size()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0)) {
        printHelp();
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", qPrintable(TqzPrjInfo::TitleText()));
        return 0;
    }
    const QString noDisplay = missingDisplayMessage();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }

    const QtMessageHandler previous = qInstallMessageHandler(fatalToExit);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("Palvora"));

    if (argc < 2) {
        std::puts("Palvora: the resident mode is not built yet.");
        return 0;
    }
    return 0;
}
