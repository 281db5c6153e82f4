/*
 * Checks CommandLine::parse with a table: each row gives a command line as one string and the
 * mode, request bytes, follow flag and problem text expected back. A line that is accepted leaves
 * the problem empty, while the rows for mistakes go through one helper that expects Usage mode, no
 * request and no follow. The test runs without an application object, so parsing has to work on
 * the list of words alone.
 */
#include "app/CommandLine.h"

#include <QTest>

// What each command line asks for, and the mistakes that must end in a usage error before
// anything else happens (no display, no break, no request to the running copy).
class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

using Mode = CommandLine::Mode;
// QTest::addColumn() and QFETCH carry values by meta type, so the enum has to be known there
// before a column can hold it.
Q_DECLARE_METATYPE(CommandLine::Mode)

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QString>("arguments"); // split at spaces
    QTest::addColumn<Mode>("mode");
    // Empty for the modes that ask nothing of a running copy, such as Show, Help and Resident.
    QTest::addColumn<QByteArray>("request");
    // True exactly where the request carries the word "follow".
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("problem");

    QTest::newRow("nothing: the resident program") << "" << Mode::Resident << QByteArray() << false << "";
    QTest::newRow("the show's word") << "ShowTime" << Mode::Show << QByteArray() << false << "";
    // The words after ShowTime are accepted here and leave the request empty.
    QTest::newRow("the show with its words") << "ShowTime short 20" << Mode::Show << QByteArray() << false << "";
    QTest::newRow("help") << "-h" << Mode::Help << QByteArray() << false << "";
    // History has a mode of its own and still carries a request, unlike Help.
    QTest::newRow("history") << "--history" << Mode::History << QByteArray("history") << false << "";
    QTest::newRow("break now") << "--break-now" << Mode::Control << QByteArray("break-now") << false << "";
    QTest::newRow("short break now") << "--short-break-now" << Mode::Control
                                     << QByteArray("short-break-now") << false << "";
    QTest::newRow("pause minutes") << "--pause 30" << Mode::Control << QByteArray("pause 30") << false << "";
    // The minutes are read as a number and written back, so "007" and "7" give the same request.
    QTest::newRow("pause minutes, leading zero") << "--pause 007" << Mode::Control
                                                 << QByteArray("pause 7") << false << "";
    // 527040 is 366 days of 1440 minutes, the largest value accepted; 527041 is refused further
    // down.
    QTest::newRow("pause a year") << "--pause 527040" << Mode::Control << QByteArray("pause 527040")
                                  << false << "";
    QTest::newRow("pause tomorrow") << "--pause tomorrow" << Mode::Control
                                    << QByteArray("pause tomorrow") << false << "";
    QTest::newRow("pause indefinitely") << "--pause indefinitely" << Mode::Control
                                        << QByteArray("pause indefinitely") << false << "";
    QTest::newRow("resume") << "--resume" << Mode::Control << QByteArray("resume") << false << "";
    QTest::newRow("skip") << "--skip" << Mode::Control << QByteArray("skip") << false << "";
    QTest::newRow("postpone") << "--postpone" << Mode::Control << QByteArray("postpone") << false << "";
    QTest::newRow("status") << "--status" << Mode::Control << QByteArray("status") << false << "";
    QTest::newRow("status json") << "--status --json" << Mode::Control << QByteArray("status json")
                                 << false << "";
    QTest::newRow("status json follow") << "--status --json --follow" << Mode::Control
                                        << QByteArray("status json follow") << true << "";
    // The request has one fixed order, "json" before "follow", however the options were typed.
    QTest::newRow("status follow json: any order")
        << "--status --follow --json" << Mode::Control << QByteArray("status json follow") << true << "";
    QTest::newRow("status follow: text lines")
        << "--status --follow" << Mode::Control << QByteArray("status follow") << true << "";

    // The values must stay in the order of the addColumn() calls above.
    const auto usage = [](const char *name, const char *arguments, const QString &problem) {
        QTest::newRow(name) << arguments << Mode::Usage << QByteArray() << false << problem;
    };
    usage("unknown option", "--hlep", "unknown option \"--hlep\"");
    // A misspelt option is reported as unknown, even where a known one would get the "cannot
    // follow" message.
    usage("unknown option after a good one", "--status --jsno", "unknown option \"--jsno\"");
    usage("pause without a value", "--pause",
          "\"--pause\" needs a value: MINUTES, tomorrow or indefinitely");
    usage("pause of nothing", "--pause 0",
          "\"--pause\" takes MINUTES (1 to 527040), tomorrow or indefinitely, not \"0\"");
    // The word after --pause is taken as its value even when it begins with a dash, so the message
    // is about the range.
    usage("pause below nothing: a value, not an option", "--pause -5",
          "\"--pause\" takes MINUTES (1 to 527040), tomorrow or indefinitely, not \"-5\"");
    usage("pause longer than a year", "--pause 527041",
          "\"--pause\" takes MINUTES (1 to 527040), tomorrow or indefinitely, not \"527041\"");
    usage("pause of a word", "--pause later",
          "\"--pause\" takes MINUTES (1 to 527040), tomorrow or indefinitely, not \"later\"");
    // The string splits into three words, so "min" is one argument too many and not part of the
    // value.
    usage("pause with minutes and a unit", "--pause 30 min", "\"--pause\" takes one value");
    usage("json alone", "--json", "\"--json\" goes after --status");
    // Only --status may come first; the same two options the other way round are accepted above.
    usage("follow before status", "--follow --status", "\"--follow\" goes after --status");
    usage("json twice", "--status --json --json", "\"--json\" cannot follow \"--status\"");
    usage("status with a request", "--status --skip", "\"--skip\" cannot follow \"--status\"");
    usage("two requests", "--skip --postpone", "\"--skip\" must be the only argument");
    // Plain words may follow ShowTime, but an option may not, and the message names the option.
    usage("a request after the show's word", "ShowTime --pause",
          "\"--pause\" must be the only argument");
    // Where two options exclude each other, the first one is named, as with --skip and --postpone.
    usage("help and version", "--help --version", "\"--help\" must be the only argument");
}

void tst_CommandLine::parse()
{
    QFETCH(QString, arguments);
    QFETCH(Mode, mode);
    QFETCH(QByteArray, request);
    QFETCH(bool, follow);
    QFETCH(QString, problem);

    // Skipping empty parts turns the "" row into an empty list instead of a list holding one empty
    // word.
    QList<QByteArray> list;
    for (const QString &word : arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(word.toLocal8Bit());
    const CommandLine command = CommandLine::parse(list);
    // Compared first because a failed QCOMPARE leaves the function: an unexpected refusal then
    // shows its text, not just a wrong mode.
    QCOMPARE(command.problem, problem);
    QCOMPARE(command.mode, mode);
    QCOMPARE(command.request, request);
    QCOMPARE(command.follow, follow);
}

QTEST_APPLESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
