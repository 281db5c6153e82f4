#include "app/CommandLine.h"

namespace {

struct Option
{
    const char *name;
    CommandLine::Mode mode;
};

constexpr Option Options[] = {
    {"--help", CommandLine::Mode::Help},
    {"-h", CommandLine::Mode::Help},
    {"--version", CommandLine::Mode::Version},
    {"--options", CommandLine::Mode::Options},
};

const Option *optionNamed(const QByteArray &argument)
{
    for (const Option &option : Options) {
        if (argument == option.name)
            return &option;
    }
    return nullptr;
}

CommandLine mistake(const QString &problem)
{
    return CommandLine{CommandLine::Mode::Usage, problem};
}

} // namespace

CommandLine CommandLine::parse(const QList<QByteArray> &arguments)
{
    for (const QByteArray &argument : arguments) {
        if (!argument.startsWith('-'))
            continue;
        const QString shown = QString::fromLocal8Bit(argument);
        // A dash that is no option of ours is a typo ("-v", "--hlep"), never a reason to
        // cover every screen for minutes.
        if (!optionNamed(argument))
            return mistake(QStringLiteral("unknown option \"%1\"").arg(shown));
        if (arguments.size() > 1)
            return mistake(QStringLiteral("\"%1\" must be the only argument").arg(shown));
    }
    if (arguments.isEmpty())
        return {};
    if (const Option *option = optionNamed(arguments.constFirst()))
        return CommandLine{option->mode, {}};
    return CommandLine{Mode::Show, {}};
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: palvora [--help | --version | --options | WORD]\n"
        "  (no argument)  run as the resident break reminder in the system tray\n"
        "  --options      open the Break options window: the running copy's when one\n"
        "                 runs, otherwise one of its own that exits when it closes\n"
        "  --help, -h     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  WORD           any word not starting with \"-\" (the program itself uses\n"
        "                 ShowTime) runs one break show now and exits when it ends\n");
}
