/*
 * Sends requests to ControlAnswers and checks both the reply and the state of the break control
 * behind it. Each test calls make(), which writes the settings and then builds the settings
 * object, scheduler, control and answers on top of one another, with a clock the test moves by
 * hand. The direct tests call answer(), while conversations() hands a socket session to serve()
 * and reads the lines as a client would. The scheduler's own minute timer is stopped, so minutes
 * pass only through tick() and texts such as "30 min" stay exact.
 */
#include "control/ControlAnswers.h"
#include "core/settings/TqzPrjInfo.h"
#include "platform/ControlSession.h"
#include "SchedulerTesting.h"
#include "tray/BreakControl.h"
#include "tray/BreakScheduler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Upper limit for each socket wait, also handed to ControlSession. The waits end as soon as their
// condition holds, so only a failing run takes this long.
constexpr int kPatienceMs = 20000;

} // namespace

// The command line's requests in the words that travel over the socket: each answered with
// "ok" and the status line after it, or "refused" and why; the status as text or JSON; and a
// conversation that follows the state writes a line per change until the asker goes.
class tst_ControlAnswers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void statusJsonIsOneObjectOnOneLine();
    void programsOwnRequest();
    void conversations_data();
    void conversations();

private:
    // Call it after init(), since it uses m_ground; `programSection` holds whole "key=value"
    // lines, each with its newline.
    void make(const QByteArray &programSection);
    void tick();

    // Supplies the session and clock that the scheduler and control are built on, so it is made
    // first and destroyed last.
    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<BreakScheduler> m_scheduler;
    std::unique_ptr<BreakControl> m_control;
    std::unique_ptr<ControlAnswers> m_answers;
    // Handed to the counting hooks in make(), so it must outlive the scheduler that holds them.
    int m_launches = 0;
    bool m_breakOnScreen = false;
};

// QTest runs this before each data row too, so a row counts only its own launches.
void tst_ControlAnswers::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_launches = 0;
    m_breakOnScreen = false;
}

// Tears down in the reverse order of make(), because each object was built on the ones before it.
// QTest also runs this after a failed check, which leaves the test function early.
void tst_ControlAnswers::cleanup()
{
    m_answers.reset();
    m_control.reset();
    m_scheduler.reset();
    m_info.reset();
    m_ground.reset();
}

void tst_ControlAnswers::make(const QByteArray &programSection)
{
    // The settings must be written before TqzPrjInfo is built, so that the scheduler starts with
    // the interval the test asked for.
    SchedulerTesting::writeSettings(programSection);
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_scheduler = std::make_unique<BreakScheduler>(
        *m_info, m_ground->session, SchedulerTesting::countingHooks(m_launches, m_breakOnScreen),
        m_ground->clock);
    // Keeps real time from adding a minute of its own. The timer is found by its object name, so
    // that name must stay "tmrCenter".
    m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
    m_control = std::make_unique<BreakControl>(*m_scheduler, m_ground->clock);
    m_answers = std::make_unique<ControlAnswers>(*m_control, *m_scheduler);
}

void tst_ControlAnswers::tick()
{
    // The clock moves first, so the scheduler sees 60000 ms gone when it is told that a minute has
    // passed.
    m_ground->clock.advance(60000);
    m_scheduler->tmrCenterTimer();
}

void tst_ControlAnswers::answers_data()
{
    QTest::addColumn<QByteArray>("before"); // a request made first, "" for none
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("first");  // "ok" or the refusal
    // "%1" stands for the end of a 30 minute pause, which answers() works out; "*" leaves the
    // wording open; rows that are refused leave it empty.
    QTest::addColumn<QString>("status");    // the line after "ok"
    QTest::addColumn<QString>("state");     // BreakControl's state afterwards
    QTest::addColumn<int>("launches");

    QTest::newRow("status") << QByteArray() << QByteArray("status") << QByteArray("ok")
                            << "Next break in 30 min" << "counting" << 0;
    QTest::newRow("pause 30") << QByteArray() << QByteArray("pause 30") << QByteArray("ok")
                              << "Breaks paused until %1" << "paused" << 0;
    QTest::newRow("pause indefinitely") << QByteArray() << QByteArray("pause indefinitely")
                                        << QByteArray("ok") << "Breaks paused until resumed" << "paused" << 0;
    // The wording is left open, and answers() then only requires it to match the scheduler's own
    // status text.
    QTest::newRow("pause tomorrow") << QByteArray() << QByteArray("pause tomorrow")
                                    << QByteArray("ok") << "*" << "paused" << 0;
    // No minute passes between the two requests, so the full 30 minutes are still ahead after the
    // resume.
    QTest::newRow("resume after a pause") << QByteArray("pause 30") << QByteArray("resume")
                                          << QByteArray("ok") << "Next break in 30 min"
                                          << "counting" << 0;
    // The launch count shows that the request really started a show, beyond answering "ok".
    QTest::newRow("break now") << QByteArray() << QByteArray("break-now") << QByteArray("ok") << "*"
                               << "break" << 1;
    QTest::newRow("short break now") << QByteArray() << QByteArray("short-break-now")
                                     << QByteArray("ok") << "*" << "break" << 1;
    // Blanks around and between the words do not count, so this equals "pause 30".
    QTest::newRow("spaces around the words") << QByteArray() << QByteArray("  pause   30 ")
                                             << QByteArray("ok") << "Breaks paused until %1"
                                             << "paused" << 0;

    // A refused request must change nothing: no launch, and the state is the one `before` left
    // behind.
    const auto refused = [](const char *name, const char *before, const char *request,
                            const char *why, const char *state) {
        QTest::newRow(name) << QByteArray(before) << QByteArray(request)
                            << QByteArray("refused ") + why << "" << state << 0;
    };
    refused("resume, not paused", "", "resume", "Breaks are not paused", "counting");
    // The refusal leaves the pause in force, hence "paused" and not "counting".
    refused("skip while paused", "pause 30", "skip", "Breaks are paused: there is no break to skip",
            "paused");
    refused("postpone with nothing due", "", "postpone", "There is no break to postpone", "counting");
    refused("pause without minutes", "", "pause", "\"pause\" takes one value", "counting");
    // The minutes are checked here as well as on the command line, since a request can reach the
    // socket without passing through CommandLine::parse.
    refused("pause of nothing", "", "pause 0", "a pause of \"0\" minutes cannot be", "counting");
    refused("pause of a word", "", "pause soon", "a pause of \"soon\" minutes cannot be", "counting");
    refused("a request with a value it does not take", "", "skip 3", "\"skip\" takes no value",
            "counting");
    refused("an unknown request", "", "reboot", "unknown request \"reboot\"", "counting");
    refused("an empty request", "", "", "unknown request \"\"", "counting");
    // The whole request is quoted back, not only the word that was not understood.
    refused("status with an unknown word", "", "status yaml",
            "unknown status request \"status yaml\"", "counting");
    // "history" is known only after addRequest() has registered it, as programsOwnRequest() does.
    refused("a program's own request it does not have", "", "history",
            "unknown request \"history\"", "counting");
}

void tst_ControlAnswers::answers()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, first);
    QFETCH(QString, status);
    QFETCH(QString, state);
    QFETCH(int, launches);
    make("tmrAlarmBetween=30\n");
    // The preparing request has to succeed, or the row would run from the wrong state. value(0)
    // yields an empty array when there are no lines, so the comparison fails cleanly instead of
    // reading past the end.
    if (!before.isEmpty())
        QCOMPARE(m_answers->answer(before).lines.value(0), QByteArray("ok"));

    const ControlAnswers::Reply reply = m_answers->answer(request);
    // None of the requests in this table asks to follow, so no reply may leave a conversation
    // open.
    QCOMPARE(reply.follow, ControlAnswers::Reply::Follow::None);
    QCOMPARE(reply.lines.value(0), first);
    if (first == "ok") {
        QCOMPARE(reply.lines.size(), 2);
        // The status line as the tray shows it, after the request was carried out.
        const QString expected = status.contains(QLatin1String("%1"))
                                     ? status.arg(m_ground->clock.nowUtc().addSecs(1800).toString(
                                           QStringLiteral("HH:mm")))
                                     : status;
        if (expected != QLatin1String("*"))
            QCOMPARE(QString::fromUtf8(reply.lines[1]), expected);
        // Ties the answer to the scheduler's own text after the request, which also covers the
        // rows marked "*".
        QCOMPARE(QString::fromUtf8(reply.lines[1]), m_scheduler->status().text);
    } else {
        // A refusal stands alone, with no status line after it.
        QCOMPARE(reply.lines.size(), 1);
    }
    // Checked for refusals too, which proves that they left the state as it was.
    QCOMPARE(m_control->state().state, state);
    QCOMPARE(m_launches, launches);
}

void tst_ControlAnswers::statusJsonIsOneObjectOnOneLine()
{
    make("tmrAlarmBetween=30\nShortBreakEvery=10\n");
    const ControlAnswers::Reply reply = m_answers->answer("status json");
    QCOMPARE(reply.lines.size(), 2);
    // Lines on the socket end at a newline, so one inside the JSON would cut the object in two for
    // the reader.
    QVERIFY(!reply.lines[1].contains('\n'));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.lines[1], &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value(QStringLiteral("state")).toString(), QStringLiteral("counting"));
    // The JSON counts in seconds while the settings count in minutes: 30 becomes 1800 here, and 10
    // becomes 600 below.
    QCOMPARE(doc.object().value(QStringLiteral("next_break_in")).toInteger(), 1800);
    QCOMPARE(doc.object().value(QStringLiteral("next_short_break_in")).toInteger(), 600);
}

void tst_ControlAnswers::programsOwnRequest()
{
    make("tmrAlarmBetween=30\n");
    int opened = 0;
    QString refusal;
    // The handler's result decides the answer: an empty string gives "ok", any other text becomes
    // the reason after "refused". It captures locals by reference, so changing `refusal` changes
    // the next answer, and it must not be called once this test has returned.
    m_answers->addRequest("history", [&] {
        ++opened;
        return refusal;
    });
    QCOMPARE(m_answers->answer("history").lines.value(0), QByteArray("ok"));
    QCOMPARE(opened, 1);
    refusal = QStringLiteral("The break history is off");
    QCOMPARE(m_answers->answer("history").lines.value(0),
             QByteArray("refused The break history is off"));
    // The extra word is refused before the handler is reached. `opened` therefore stays at 2, from
    // the accepted call and the one the handler itself refused.
    QCOMPARE(m_answers->answer("history now").lines.value(0),
             QByteArray("refused \"history\" takes no value"));
    QCOMPARE(opened, 2);
}

// Over a real socket: the answer's lines, then the connection closes, or stays open and
// carries a line per change.
void tst_ControlAnswers::conversations_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("change"); // "pause", "tick" or ""
    // Lines expected beyond the opening "ok" and status, before the second change that
    // conversations() makes.
    QTest::addColumn<int>("linesAfterChange");
    QTest::addColumn<bool>("closes");

    QTest::newRow("status: answered and closed") << QByteArray("status") << "" << 0 << true;
    // Nothing is paused at the start, so "resume" is refused and one line is all that arrives.
    QTest::newRow("a refusal: closed") << QByteArray("resume") << "" << 0 << true;
    QTest::newRow("follow json: a line for the pause") << QByteArray("status json follow")
                                                       << "pause" << 1 << false;
    // A minute changes "Next break in 30 min" to 29: the state (when the break is due) stays,
    // the status line a panel shows does not.
    QTest::newRow("follow text: a line for the minute") << QByteArray("status follow") << "tick"
                                                        << 1 << false;
    QTest::newRow("follow json: a line for the minute") << QByteArray("status json follow")
                                                        << "tick" << 1 << false;
    QTest::newRow("follow json: nothing when nothing changed") << QByteArray("status json follow")
                                                               << "" << 0 << false;
}

void tst_ControlAnswers::conversations()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, change);
    QFETCH(int, linesAfterChange);
    QFETCH(bool, closes);
    make("tmrAlarmBetween=30\n");

    QLocalServer server;
    // The process id keeps test runs at the same time from sharing a socket name.
    const QString name = QStringLiteral("palvora-answers-%1").arg(QCoreApplication::applicationPid());
    // On Unix a crashed run can leave its socket file behind, and listen() would then fail.
    QLocalServer::removeServer(name);
    QVERIFY(server.listen(name));
    QLocalSocket asker;
    asker.connectToServer(name);
    QVERIFY(asker.waitForConnected(kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kPatienceMs);
    // Never deleted here: the session has to destroy itself once the asker is gone, which the end
    // of this test waits for.
    auto *session = new ControlSession(server.nextPendingConnection(), kPatienceMs);
    m_answers->serve(session);
    asker.write(request + '\n');

    QList<QByteArray> lines;
    // Takes only complete lines and never blocks. It is called inside the QTRY conditions, which
    // keep the event loop turning; both ends of the socket live in this thread and need that to
    // make progress.
    const auto read = [&] {
        while (asker.canReadLine())
            lines.append(asker.readLine().chopped(1));
    };
    // A lone "ok" keeps the wait going, because its status line is still to come; a lone refusal
    // is complete.
    QTRY_VERIFY_WITH_TIMEOUT((read(), lines.size() >= 2 || (lines.size() == 1 && lines[0] != "ok")),
                             kPatienceMs);
    if (closes) {
        QTRY_COMPARE_WITH_TIMEOUT(asker.state(), QLocalSocket::UnconnectedState, kPatienceMs);
        // Lines may still sit in the buffer when the connection closes, so they are collected
        // before the count is checked.
        read();
        QCOMPARE(lines.size(), lines[0] == "ok" ? 2 : 1);
        return;
    }
    QCOMPARE(lines[0], QByteArray("ok"));
    // The opening lines, normally 2. With one line for the first change and one for the second,
    // the final count is 2 + 1 + 1 = 4.
    const qsizetype before = lines.size();
    if (change == QLatin1String("pause"))
        m_control->pause(5);
    else if (change == QLatin1String("tick"))
        tick();
    // A line written is in the asker's socket by the time the event loop has run a while;
    // a second change afterwards proves the follower is still heard when none was due.
    QTRY_VERIFY_WITH_TIMEOUT((read(), lines.size() >= before + linesAfterChange), kPatienceMs);
    // A second change every follower hears: the state itself moves.
    if (m_control->state().state == QLatin1String("paused"))
        QCOMPARE(m_control->resume(), QString());
    else
        QCOMPARE(m_control->pause(0), QString());
    QTRY_VERIFY_WITH_TIMEOUT((read(), lines.size() > before + linesAfterChange), kPatienceMs);
    // An exact count, so a change reported twice or a line without a change fails here.
    QCOMPARE(lines.size(), before + linesAfterChange + 1);
    QCOMPARE(asker.state(), QLocalSocket::ConnectedState);
    if (request.contains("json")) {
        for (qsizetype i = 1; i < lines.size(); ++i)
            QVERIFY(QJsonDocument::fromJson(lines[i]).isObject());
    }

    // The asker goes: the session goes with it, and later changes write to nobody.
    QSignalSpy gone(session, &QObject::destroyed);
    // Closes at once, without the orderly goodbye of a disconnect, as when the asking process is
    // killed.
    asker.abort();
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kPatienceMs);
    m_control->pause(10);
}

// Sockets and timers need a running core application, but no display.
QTEST_GUILESS_MAIN(tst_ControlAnswers)
#include "tst_ControlAnswers.moc"
