/*
 * Turns the raw arguments into a CommandLine value without printing or starting anything; a
 * mistake comes back as Mode::Usage with its text. Unknown dashes are refused first, then an
 * option in front is read by the rule its table row gives, while a plain word in front means a
 * show. For requests to the resident copy, the line to send is put together here and main sends
 * it. The option names are spelled in the table, the status loop and the usage text, so these have
 * to be kept in step by hand.
 */
#include "app/CommandLine.h"

namespace {

enum class Takes {
    Nothing, // stands alone
    Value,   // --pause MINUTES|tomorrow|indefinitely
    Status,  // --status [--json] [--follow]
    AfterStatus, // --json, --follow: only after --status
};

struct Option
{
    const char *name;
    CommandLine::Mode mode;
    // Also set for --history, which main first puts to a running copy; null where no request line
    // is sent.
    const char *request; // Control: the request's verb
    Takes takes;
};

// --json and --follow have rows so that parse knows them as options. Their mode and request are
// not used: in front they are refused, and after --status the loop in optionFirst compares the
// names itself.
constexpr Option Options[] = {
    {"--help", CommandLine::Mode::Help, nullptr, Takes::Nothing},
    {"-h", CommandLine::Mode::Help, nullptr, Takes::Nothing},
    {"--version", CommandLine::Mode::Version, nullptr, Takes::Nothing},
    {"--options", CommandLine::Mode::Options, nullptr, Takes::Nothing},
    {"--history", CommandLine::Mode::History, "history", Takes::Nothing},
    {"--break-now", CommandLine::Mode::Control, "break-now", Takes::Nothing},
    {"--short-break-now", CommandLine::Mode::Control, "short-break-now", Takes::Nothing},
    {"--pause", CommandLine::Mode::Control, "pause", Takes::Value},
    {"--resume", CommandLine::Mode::Control, "resume", Takes::Nothing},
    {"--skip", CommandLine::Mode::Control, "skip", Takes::Nothing},
    {"--postpone", CommandLine::Mode::Control, "postpone", Takes::Nothing},
    {"--status", CommandLine::Mode::Control, "status", Takes::Status},
    {"--json", CommandLine::Mode::Control, "json", Takes::AfterStatus},
    {"--follow", CommandLine::Mode::Control, "follow", Takes::AfterStatus},
};

// Exact, case-sensitive match on the whole argument, so "--pause=30" is unknown. The pointer goes
// into the constant table and stays valid; null means no such option.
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
    return CommandLine{CommandLine::Mode::Usage, problem, {}, false};
}

// For messages only; options are compared as raw bytes, so an undecodable argument cannot turn
// into a match.
QString shown(const QByteArray &argument)
{
    return QString::fromLocal8Bit(argument);
}

// The value of --pause, as the request has it; empty when it is none.
QByteArray pauseValue(const QByteArray &value)
{
    if (value == "tomorrow" || value == "indefinitely")
        return value;
    bool number = false;
    // Writing the number out afresh gives the request one plain form: "030" is sent as "30". Zero,
    // negative numbers and anything over 527040 (366 * 24 * 60) give the empty result, which no
    // valid value shares.
    const int minutes = value.toInt(&number);
    if (!number || minutes < 1 || minutes > CommandLine::LongestPauseMinutes)
        return {};
    return QByteArray::number(minutes);
}

CommandLine optionFirst(const QList<QByteArray> &arguments)
{
    // The lookup is not checked for null: the caller must have found the first argument in the
    // table already.
    const Option &option = *optionNamed(arguments.constFirst());
    const QString name = shown(arguments.constFirst());
    switch (option.takes) {
    case Takes::Nothing:
        if (arguments.size() > 1)
            return mistake(QStringLiteral("\"%1\" must be the only argument").arg(name));
        return CommandLine{option.mode, {}, option.request, false};
    case Takes::AfterStatus:
        return mistake(QStringLiteral("\"%1\" goes after --status").arg(name));
    case Takes::Value: {
        if (arguments.size() < 2)
            return mistake(QStringLiteral("\"%1\" needs a value: MINUTES, tomorrow or "
                                          "indefinitely")
                               .arg(name));
        // The value is judged before surplus arguments, so "--pause 0 x" complains about the 0.
        // The user's own text is filled in last, so a "%1" typed there is not taken for a
        // placeholder.
        const QByteArray value = pauseValue(arguments[1]);
        if (value.isEmpty())
            return mistake(QStringLiteral("\"%1\" takes MINUTES (1 to %2), tomorrow or "
                                          "indefinitely, not \"%3\"")
                               .arg(name)
                               .arg(CommandLine::LongestPauseMinutes)
                               .arg(shown(arguments[1])));
        if (arguments.size() > 2)
            return mistake(QStringLiteral("\"%1\" takes one value").arg(name));
        return CommandLine{option.mode, {}, QByteArray(option.request) + ' ' + value, false};
    }
    case Takes::Status:
        // Only --status leaves the switch; the code below is its part alone.
        break;
    }
    QByteArray request = option.request;
    bool json = false;
    bool follow = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // Any argument other than --json binds to follow here, even a stray word. That is harmless
        // because the next test checks the name before the flag is set. A repeat is refused too:
        // in "--status --json --json" the second one finds json already true.
        bool &seen = argument == "--json" ? json : follow;
        if ((argument != "--json" && argument != "--follow") || seen)
            return mistake(QStringLiteral("\"%1\" cannot follow \"%2\"")
                               .arg(shown(argument), name));
        seen = true;
    }
    // The flags are added in a fixed order, whatever order they were typed in: "--status --follow
    // --json" becomes "status json follow".
    if (json)
        request += " json";
    if (follow)
        request += " follow";
    // The follow flag goes along beside the request text because main uses it to wait without a
    // time limit.
    return CommandLine{option.mode, {}, request, follow};
}

} // namespace

CommandLine CommandLine::parse(const QList<QByteArray> &arguments)
{
    // The default values of CommandLine mean Mode::Resident.
    if (arguments.isEmpty())
        return {};
    // This pass runs over all arguments before any option is interpreted, so "--status --jsn" is
    // reported as an unknown option, not as one that cannot follow --status.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // The value of --pause is its own ("--pause -5" is a wrong value, no option).
        if (i == 1 && arguments.constFirst() == "--pause")
            continue;
        if (!argument.startsWith('-'))
            continue;
        // A dash that is no option of ours is a typo ("-v", "--hlep"), never a reason to
        // cover every screen for minutes.
        if (!optionNamed(argument))
            return mistake(QStringLiteral("unknown option \"%1\"").arg(shown(argument)));
    }
    // An empty first argument is neither an option nor dashed, so it counts as a word and starts a
    // show.
    if (optionNamed(arguments.constFirst()))
        return optionFirst(arguments);
    // A word first: a show. No option may follow it.
    for (const QByteArray &argument : arguments) {
        // Unknown dashes were refused above, so what is caught here is a real option in the wrong
        // place, as in "ShowTime --help".
        if (argument.startsWith('-'))
            return mistake(QStringLiteral("\"%1\" must be the only argument").arg(shown(argument)));
    }
    return CommandLine{Mode::Show, {}, {}, false};
}

QString CommandLine::usage()
{
    // The exit codes listed at the end are returned by main.cpp, not here; a change there needs
    // one here.
    return QStringLiteral(
        "Usage: palvora [OPTION | WORD]\n"
        "  (no argument)  run as the resident break reminder in the system tray\n"
        "  --options      open the Break options window: the running copy's when one\n"
        "                 runs, otherwise one of its own that exits when it closes\n"
        "  --history      open the Break history window, the running copy's when one\n"
        "                 runs, otherwise one of its own\n"
        "  --help, -h     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  WORD           any word not starting with \"-\" (the program itself uses\n"
        "                 ShowTime) runs one break show now and exits when it ends\n"
        "\n"
        "Asking the running copy (it answers with its status line):\n"
        "  --break-now          take a break now\n"
        "  --short-break-now    take a short eye break now\n"
        "  --pause MINUTES      no breaks for that many minutes\n"
        "  --pause tomorrow     no breaks until tomorrow\n"
        "  --pause indefinitely no breaks until --resume\n"
        "  --resume             end the pause\n"
        "  --skip               leave out the break that is due\n"
        "  --postpone           put off the break that is due\n"
        "  --status             print the status line the tray shows\n"
        "  --status --json      print the state as a JSON object\n"
        "  --status [--json] --follow\n"
        "                       print it again whenever it changes, until the\n"
        "                       running copy quits (for panels such as waybar)\n"
        "\n"
        "Exit status: 0 done; 1 the running copy refused (the reason is on stderr);\n"
        "2 a mistake in the arguments; 3 no running copy to ask.\n");
}
