#include "core/breaks/BreakPolicy.h"
#include "core/settings/TqzPrjInfo.h"
#include "session/SessionState.h"
#include "SchedulerTesting.h"
#include "SessionFakes.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "tray/BreakScheduler.h"
#include "tray/PolicyLog.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QTest>

#include <memory>

// The scheduler's own seam, without widgets: the one status snapshot the tray and the settings
// window show, the end of the program, and the palvora.policy lines a day's log is read by.

namespace {

QStringList policyLines;
QtMessageHandler previousHandler = nullptr;

void collectPolicyLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "palvora.policy") == 0)
        policyLines << text;
    else if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

class tst_BreakScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void everyRoadTellsTheStatus_data();
    void everyRoadTellsTheStatus();
    void stopLeavesNoTimerRunning();
    void logSaysOnlyWhatChanged();
    void workingHoursEndOnTheDeadlineTimer();
    void unreadableHoursAreSaidOnce();
    void lastBreakIsTheOneTaken_data();
    void lastBreakIsTheOneTaken();
    void quietStartIsLogged();
    void launchSaysWhichBreak_data();
    void launchSaysWhichBreak();
    void postponeFromTheBreaksScreen_data();
    void postponeFromTheBreaksScreen();
    void historyKeepsWhatHappened_data();
    void historyKeepsWhatHappened();

private:
    void makeScheduler(const QByteArray &programSection);

    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<BreakScheduler> m_scheduler;
    QList<BreakScheduler::Status> m_told;
    int m_launches = 0;
    QList<QStringList> m_launchWords;
    QStringList m_history;
    // A break is on the screen only where a test puts one.
    bool m_breakOnScreen = false;
};

void tst_BreakScheduler::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_told.clear();
    m_launches = 0;
    m_launchWords.clear();
    m_history.clear();
    m_breakOnScreen = false;
}

void tst_BreakScheduler::cleanup()
{
    m_scheduler.reset();
    m_info.reset();
    m_ground.reset();
}

void tst_BreakScheduler::makeScheduler(const QByteArray &programSection)
{
    SchedulerTesting::writeSettings(programSection);
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    BreakScheduler::Hooks hooks =
        SchedulerTesting::countingHooks(m_launches, m_breakOnScreen, &m_launchWords);
    // Each event as its stored codes: "ended break ran-out 60".
    hooks.record = [this](const HistoryEvent &event) {
        QStringList words{HistoryCodes::type(event.type)};
        if (event.kind)
            words << HistoryCodes::kind(*event.kind);
        if (!event.how.isEmpty())
            words << event.how;
        if (event.seconds)
            words << QString::number(*event.seconds);
        m_history << words.join(QLatin1Char(' '));
    };
    m_scheduler = std::make_unique<BreakScheduler>(*m_info, m_ground->session, hooks,
                                                   m_ground->clock);
    m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
    connect(m_scheduler.get(), &BreakScheduler::statusChanged, this,
            [this](const BreakScheduler::Status &status) { m_told.append(status); });
}

// A road that moved the countdown or the policy's line without telling left the tray's menu
// line, its paused icon or the settings window's bar behind.
void tst_BreakScheduler::everyRoadTellsTheStatus_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("detailed"); // the bar says the text beside the countdown
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("maximum");

    QTest::newRow("a minute counts") << QByteArray("tmrAlarmBetween=3\n") << "tick"
                                     << "Next break in 2 min" << false << false << 1 << 3;
    QTest::newRow("paused") << QByteArray("tmrAlarmBetween=3\n") << "pause"
                            << "Breaks paused until resumed" << true << true << 0 << 3;
    QTest::newRow("resumed") << QByteArray("tmrAlarmBetween=3\nPauseUntil=resume\n") << "resume"
                             << "Next break in 3 min" << false << false << 0 << 3;
    QTest::newRow("away") << QByteArray("tmrAlarmBetween=3\n") << "away"
                          << "Countdown stopped: away" << true << false << 0 << 3;
    QTest::newRow("held") << QByteArray("tmrAlarmBetween=1\n") << "held"
                          << "Break held: full-screen window" << true << false << 0 << 1;
    QTest::newRow("postponed") << QByteArray("tmrAlarmBetween=1\nPostponeMinutes=4\n")
                               << "postpone" << "Break postponed: in 4 min" << true << false
                               << 0 << 1;
    QTest::newRow("full-screen hold turned off")
        << QByteArray("tmrAlarmBetween=1\n") << "hold off" << "Next break in 1 min" << false
        << false << 0 << 1;
    QTest::newRow("interval saved") << QByteArray("tmrAlarmBetween=3\n") << "interval"
                                    << "Next break in 5 min" << false << false << 0 << 5;
    QTest::newRow("break taken now") << QByteArray("tmrAlarmBetween=3\n") << "now"
                                     << "Next break in 3 min" << false << false << 0 << 3;
    // The fake clock starts on Monday 09:16:40 UTC, its zone.
    QTest::newRow("working hours ended")
        << QByteArray("tmrAlarmBetween=3\nWorkingHours=Mon 09:00-09:17\n") << "hours end"
        << "Outside working hours until Mon 09:00" << true << false << 0 << 3;
    QTest::newRow("working hours saved")
        << QByteArray("tmrAlarmBetween=3\n") << "hours saved"
        << "Outside working hours until Tue 08:00" << true << false << 0 << 3;
}

void tst_BreakScheduler::everyRoadTellsTheStatus()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, road);
    QFETCH(QString, text);
    QFETCH(bool, detailed);
    QFETCH(bool, paused);
    QFETCH(int, position);
    QFETCH(int, maximum);

    makeScheduler(ini);
    if (road == QLatin1String("tick")) {
        m_scheduler->tmrCenterTimer();
    } else if (road == QLatin1String("pause")) {
        m_scheduler->pauseUntilResumed();
    } else if (road == QLatin1String("resume")) {
        m_scheduler->resume();
    } else if (road == QLatin1String("away")) {
        m_ground->session.setIdleSince(m_ground->clock.monotonicMs() - 61000);
    } else if (road == QLatin1String("held") || road == QLatin1String("postpone")
               || road == QLatin1String("hold off")) {
        m_ground->session.set("fullscreen", SessionState::Known::Yes);
        m_scheduler->tmrCenterTimer();
        m_told.clear();
        if (road == QLatin1String("postpone")) {
            m_scheduler->postponeBreak();
        } else if (road == QLatin1String("hold off")) {
            // Saved in the options window: the held break comes now.
            BreakOptions options = m_info->breakOptions();
            options.holdFullscreen = 0;
            m_info->SetBreakOptions(options);
            QCOMPARE(m_launches, 1);
        } else {
            m_scheduler->policyDeadline();
        }
    } else if (road == QLatin1String("hours end")) {
        m_scheduler->tmrCenterTimer();
        m_ground->clock.advance(20000);
        m_scheduler->policyDeadline();
    } else if (road == QLatin1String("hours saved")) {
        m_scheduler->tmrCenterTimer();
        BreakOptions options = m_info->breakOptions();
        options.workingHours = QStringLiteral("08:00-09:00");
        m_info->SetBreakOptions(options);
    } else if (road == QLatin1String("interval")) {
        m_info->SetAlarmBetween(5);
    } else if (road == QLatin1String("now")) {
        m_scheduler->tmrCenterTimer();
        m_scheduler->takeBreakNow();
        QCOMPARE(m_launches, 1);
    } else {
        QFAIL(qPrintable(QStringLiteral("no road %1").arg(road)));
    }

    QVERIFY(!m_told.isEmpty());
    const BreakScheduler::Status told = m_told.constLast();
    QCOMPARE(told.text, text);
    QCOMPARE(told.detail, detailed ? text : QString());
    QCOMPARE(told.paused, paused);
    QCOMPARE(told.position, position);
    QCOMPARE(told.maximum, maximum);
    // What was told is what a reader asking now gets.
    const BreakScheduler::Status asked = m_scheduler->status();
    QCOMPARE(asked.text, told.text);
    QCOMPARE(asked.detail, told.detail);
    QCOMPARE(asked.paused, told.paused);
    QCOMPARE(asked.position, m_scheduler->countdown().position());
    QCOMPARE(asked.maximum, m_scheduler->countdown().maximum());
}

// A program on its way out must not start a break or wake for a deadline after its icon left.
void tst_BreakScheduler::stopLeavesNoTimerRunning()
{
    makeScheduler("tmrAlarmBetween=1\nHoldLimit=2\n");
    auto *minute = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"));
    auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(minute && deadline);
    minute->start();
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_scheduler->tmrCenterTimer();
    QVERIFY(deadline->isActive());

    m_scheduler->stop();
    QVERIFY(!minute->isActive());
    QVERIFY(!deadline->isActive());
    QCOMPARE(m_launches, 0);
}

// The day-loop runs read this log; a line per minute tick that changed nothing would bury
// what was decided, and a line without its times could not be laid beside the desktop's.
void tst_BreakScheduler::logSaysOnlyWhatChanged()
{
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.policy=true"));
    previousHandler = qInstallMessageHandler(collectPolicyLines);
    policyLines.clear();
    PolicyLog log(m_ground->clock);

    BreakPolicy::Facts facts;
    facts.locked = BreakPolicy::Known::Yes;
    log.facts(facts);
    log.facts(facts);
    log.status(QStringLiteral("Break held: screen locked"));
    log.status(QStringLiteral("Break held: screen locked"));
    log.deadline(m_ground->clock.monotonicMs() + 90000);
    log.deadline(m_ground->clock.monotonicMs() + 90000);
    log.deadline(std::nullopt);
    facts.locked = BreakPolicy::Known::No;
    facts.fullscreen = BreakPolicy::Known::Yes;
    log.facts(facts);

    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
    // The fake clock stands at monotonic 1000 s, 2026-03-02 09:16:40 UTC.
    const QString at = QStringLiteral("[1000.000 s, 2026-03-02T09:16:40.000Z] ");
    QCOMPARE(policyLines,
             (QStringList{at + "fact locked: yes", at + "status: Break held: screen locked",
                          at + "next deadline in 90.0 s (monotonic 1090.000 s, "
                               "2026-03-02T09:18:10.000Z)",
                          at + "no deadline", at + "fact locked: no",
                          at + "fact full-screen window: yes"}));
}

// The count stops when the hours end, not at the next minute's tick: the deadline timer is
// armed to the end from the start, and then to the next start.
void tst_BreakScheduler::workingHoursEndOnTheDeadlineTimer()
{
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.policy=true"));
    previousHandler = qInstallMessageHandler(collectPolicyLines);
    policyLines.clear();
    // Monday 09:16:40 UTC; the hours end at 09:17:00.
    makeScheduler("tmrAlarmBetween=1\nWorkingHours=Mon-Fri 09:00-09:17\n");
    auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(deadline);
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 20000);
    m_ground->clock.advance(20000);
    m_scheduler->policyDeadline();
    // Armed to Tuesday 09:00.
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), (24 * 60 - 17) * 60000);
    // The interval of one minute passes many times over: no break.
    for (int t = 0; t < 5; ++t) {
        m_ground->clock.advance(60000);
        m_scheduler->tmrCenterTimer();
    }
    QCOMPARE(m_launches, 0);
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(policyLines.filter(QStringLiteral("] working hours ended: count stopped")).size() == 1,
             qPrintable(policyLines.join(QLatin1Char('\n'))));
    QVERIFY(!policyLines.filter(QStringLiteral("status: Outside working hours until Tue 09:00"))
                 .isEmpty());
}

// A typo in the hours is told on stderr once, not at every look, and again only for a new
// text; the breaks meanwhile come as if there were no hours.
void tst_BreakScheduler::unreadableHoursAreSaidOnce()
{
    StderrCapture capture;
    makeScheduler("tmrAlarmBetween=1\nWorkingHours=Mon-Fry 09:00-09:17\n");
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_launches, 1);
    BreakOptions options = m_info->breakOptions();
    options.holdLimit = 5;
    m_info->SetBreakOptions(options);
    options.workingHours = QStringLiteral("Mon 9-17");
    m_info->SetBreakOptions(options);
    const QString said = capture.text();
    QCOMPARE(said.count(QStringLiteral("\"Mon-Fry\"")), 1);
    QCOMPARE(said.count(QStringLiteral("\"9-17\"")), 1);
    QVERIFY2(said.startsWith(QStringLiteral("Palvora: WorkingHours \"Mon-Fry 09:00-09:17\" "
                                            "cannot be read: ")),
             qPrintable(said));
}

// "last break N min ago" is the last break a person really had: one that stayed its whole
// length, from the count or the tray, or time away; a break closed early, a skip or a postpone
// leave the figure where it was.
void tst_BreakScheduler::lastBreakIsTheOneTaken_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("text");

    // Breaks last 60 s and come every 45 min; "wait N" is N minutes later.
    QTest::newRow("before any break") << "wait 41" << "Next break in 45 min";
    QTest::newRow("break from the count ran to its end")
        << "due,break 60,wait 41" << "Next break in 45 min \u00b7 last break 41 min ago";
    QTest::newRow("break closed early") << "due,break 30,wait 41" << "Next break in 45 min";
    QTest::newRow("break taken now from the tray ran to its end")
        << "now,break 60,wait 12" << "Next break in 45 min \u00b7 last break 12 min ago";
    QTest::newRow("in the minute after a break nothing is added")
        << "due,break 60" << "Next break in 45 min";
    QTest::newRow("a skip keeps the figure")
        << "due,break 60,held,due,skip" << "Next break in 45 min \u00b7 last break 45 min ago";
    QTest::newRow("a postpone keeps the figure")
        << "due,break 60,held,due,postpone"
        << "Break postponed: in 5 min \u00b7 last break 45 min ago";
    QTest::newRow("time away is a break taken")
        << "due,break 60,wait 20,away,back,wait 3"
        << "Next break in 45 min \u00b7 last break 3 min ago";
}

void tst_BreakScheduler::lastBreakIsTheOneTaken()
{
    QFETCH(QString, steps);
    QFETCH(QString, text);
    makeScheduler("tmrAlarmBetween=45\ntmrShowDuration=60\nPreBreakNotice=0\nAwayAfter=30\n");
    FakeClock &clock = m_ground->clock;
    const auto watch = [this] { m_scheduler->tmrBreakWatchTimer(); };
    for (const QString &step : steps.split(QLatin1Char(','))) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("due")) {
            // The whole interval passes; the break the policy brings is launched or held.
            const int before = m_launches;
            for (int t = 0; t < 45; ++t) {
                clock.advance(60000);
                m_scheduler->tmrCenterTimer();
            }
            QVERIFY(m_launches == before + 1
                    || m_scheduler->policy().phase() == BreakPolicy::Phase::Held);
        } else if (words[0] == QLatin1String("now")) {
            m_scheduler->takeBreakNow();
        } else if (words[0] == QLatin1String("break")) {
            // The break process takes a moment to show, stays, and goes.
            watch();
            m_breakOnScreen = true;
            watch();
            clock.advance(words[1].toInt() * 1000);
            watch();
            m_breakOnScreen = false;
            watch();
        } else if (words[0] == QLatin1String("wait")) {
            clock.advance(words[1].toInt() * 60000);
        } else if (words[0] == QLatin1String("held")) {
            // The next break that falls due waits: there is something to skip or postpone.
            m_ground->session.set("fullscreen", SessionState::Known::Yes);
        } else if (words[0] == QLatin1String("skip")) {
            m_scheduler->skipBreak();
        } else if (words[0] == QLatin1String("postpone")) {
            m_scheduler->postponeBreak();
        } else if (words[0] == QLatin1String("away")) {
            m_ground->session.setIdleSince(clock.monotonicMs() - 61000);
        } else if (words[0] == QLatin1String("back")) {
            m_ground->session.setIdleSince(std::nullopt);
        } else {
            QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
        }
    }
    const BreakScheduler::Status status = m_scheduler->status();
    QCOMPARE(status.text, text);
    // The settings window's bar says it too; plain counting leaves the bar its own text.
    QCOMPARE(status.detail, text.contains(QLatin1String("last break")) ? text : QString());
}

// The day-loop runs measure the quiet start by these lines: the wait, and how it ended. A
// pause during the wait ends it without a break. The fault caught: a wait the log does not
// show, or a break that starts inside the pause it was waiting across.
void tst_BreakScheduler::quietStartIsLogged()
{
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.policy=true"));
    previousHandler = qInstallMessageHandler(collectPolicyLines);
    policyLines.clear();
    makeScheduler("tmrAlarmBetween=1\n");
    FakeClock &clock = m_ground->clock;
    FakeSession &session = m_ground->session;
    auto *poll = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrQuietStart"));
    QVERIFY(poll);
    // Input every 250 ms for `typingMs` (from now), the poll looked at as it would be.
    const auto run = [&](qint64 forMs, qint64 typingMs) {
        const qint64 end = clock.monotonicMs() + forMs;
        const qint64 typingEnd = clock.monotonicMs() + typingMs;
        while (clock.monotonicMs() < end) {
            clock.advance(250);
            if (clock.monotonicMs() <= typingEnd)
                session.setLastInput(clock.monotonicMs());
            if (poll->isActive())
                m_scheduler->tmrQuietStartTimer();
        }
    };

    // Typing stops half a second after the break fell due.
    session.setLastInput(clock.monotonicMs());
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    run(3000, 500);
    QCOMPARE(m_launches, 1);
    // The next one finds the person typing on and on.
    clock.advance(60000);
    session.setLastInput(clock.monotonicMs());
    m_scheduler->tmrCenterTimer();
    run(12000, 12000);
    QCOMPARE(m_launches, 2);
    // The third waits, and a pause comes first.
    clock.advance(60000);
    session.setLastInput(clock.monotonicMs());
    m_scheduler->tmrCenterTimer();
    QVERIFY(poll->isActive());
    m_scheduler->pauseFor(30);
    QVERIFY(!poll->isActive());
    run(12000, 12000);
    QCOMPARE(m_launches, 2);

    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
    QStringList said;
    for (const QString &line : std::as_const(policyLines)) {
        if (line.contains(QLatin1String("quiet moment")) || line.endsWith(QLatin1String("] break started")))
            said << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    }
    QCOMPARE(said, (QStringList{"break waits for a quiet moment", "quiet moment: break starts",
                                "break started", "break waits for a quiet moment",
                                "no quiet moment within 10 s: break starts", "break started",
                                "break waits for a quiet moment",
                                "the break that waited for a quiet moment does not start"}));
}

// The show process learns from its words which break it is and whether its screen offers a
// Postpone: a short break with its length, a postpone only where one is left and the breaks
// are not strict, none for a break asked for from the tray.
void tst_BreakScheduler::launchSaysWhichBreak_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("fromTray");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("picture break") << QByteArray("tmrAlarmBetween=1\n") << false
                                   << QStringList{"postpone", "5"};
    QTest::newRow("postpone of 3 min")
        << QByteArray("tmrAlarmBetween=1\nPostponeMinutes=3\n") << false
        << QStringList{"postpone", "3"};
    QTest::newRow("strict") << QByteArray("tmrAlarmBetween=1\nStrictBreaks=1\n") << false
                            << QStringList{};
    QTest::newRow("no postponing") << QByteArray("tmrAlarmBetween=1\nMaxPostpones=0\n") << false
                                   << QStringList{};
    QTest::newRow("short break")
        << QByteArray("tmrAlarmBetween=45\nShortBreakEvery=1\nShortBreakSeconds=25\n") << false
        << QStringList{"short", "25", "postpone", "5"};
    QTest::newRow("short break of no length in the file")
        << QByteArray("tmrAlarmBetween=45\nShortBreakEvery=1\nShortBreakSeconds=0\n") << false
        << QStringList{"short", "1", "postpone", "5"};
    QTest::newRow("from the tray") << QByteArray("tmrAlarmBetween=45\n") << true << QStringList{};
}

void tst_BreakScheduler::launchSaysWhichBreak()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, fromTray);
    QFETCH(QStringList, words);
    makeScheduler(ini);
    if (fromTray) {
        m_scheduler->takeBreakNow();
    } else {
        m_ground->clock.advance(60000);
        m_scheduler->tmrCenterTimer();
    }
    QCOMPARE(m_launches, 1);
    QCOMPARE(m_launchWords.constLast(), words);
}

// The Postpone button of the break on the screen reaches the scheduler: the break comes again
// PostponeMinutes later, stored across a restart when it is a picture break. Refused with no
// break of ours on the screen, for a strict break, and twice for one break.
void tst_BreakScheduler::postponeFromTheBreaksScreen_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("launched");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");

    QTest::newRow("picture break") << QByteArray("tmrAlarmBetween=1\n") << true
                                   << "Break postponed: in 5 min" << true;
    QTest::newRow("short break") << QByteArray("tmrAlarmBetween=45\nShortBreakEvery=1\n") << true
                                 << "Short break postponed: in 5 min" << false;
    QTest::newRow("no break of ours on the screen") << QByteArray("tmrAlarmBetween=1\n") << false
                                                    << "Next break in 1 min" << false;
    QTest::newRow("strict") << QByteArray("tmrAlarmBetween=1\nStrictBreaks=1\n") << true
                            << "Next break in 1 min" << false;
}

void tst_BreakScheduler::postponeFromTheBreaksScreen()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, launched);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    makeScheduler(ini);
    if (launched) {
        m_ground->clock.advance(60000);
        m_scheduler->tmrCenterTimer();
        QCOMPARE(m_launches, 1);
    }
    m_scheduler->postponeStartedBreak();
    QCOMPARE(m_scheduler->status().text, text);
    QCOMPARE(TqzPrjInfo(TqzPrjInfo::locate()).breakDeferredStored(), stored);
    // Once per break: a second press changes nothing.
    m_scheduler->postponeStartedBreak();
    QCOMPARE(m_scheduler->status().text, text);
    if (!launched || text.startsWith(QLatin1String("Next")))
        return;
    // It comes again after the postpone, of the same kind.
    m_ground->clock.advance(5 * 60000);
    m_scheduler->policyDeadline();
    QCOMPARE(m_launches, 2);
    QCOMPARE(m_launchWords.constLast().contains(QStringLiteral("short")),
             text.startsWith(QLatin1String("Short")));
}

// The history hears of each thing that happened once, with its kind, how and how long: the
// sums of the history window are made of these alone. The fault caught: an event missing or
// told twice (a held break coming back recorded as due again), or a break's end without the
// way it ended.
void tst_BreakScheduler::historyKeepsWhatHappened_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("events");

    const QByteArray plain("tmrAlarmBetween=1\ntmrShowDuration=60\nPreBreakNotice=0\nAwayAfter=30\n");
    QTest::newRow("a break that ran out") << plain << "tick,break 60"
        << QStringList{"program-start", "due break", "started break due", "ended break ran-out 60"};
    QTest::newRow("a break closed early") << plain << "tick,break 10"
        << QStringList{"program-start", "due break", "started break due", "ended break close 10"};
    QTest::newRow("held, then it comes") << plain << "held,tick,wait 90,free"
        << QStringList{"program-start", "due break", "held break fullscreen 90", "started break due"};
    QTest::newRow("held, then skipped") << plain << "held,tick,wait 30,skip"
        << QStringList{"program-start", "due break", "skipped break", "held break fullscreen 30"};
    QTest::newRow("held, postponed, comes back held: due once") << plain
        << "held,tick,postpone,wait 300,deadline"
        << QStringList{"program-start", "due break", "postponed break", "held break fullscreen 0"};
    QTest::newRow("away for a break's length") << plain << "away,wait 180,back"
        << QStringList{"program-start", "natural break 211"};
    QTest::newRow("away for a short break's length")
        << QByteArray("tmrAlarmBetween=30\ntmrShowDuration=300\nAwayAfter=30\nShortBreakEvery=10\n")
        << "away,wait 60,back" << QStringList{"program-start", "natural short 91"};
    QTest::newRow("paused and resumed") << plain << "pause,resume"
        << QStringList{"program-start", "paused", "resumed"};
    QTest::newRow("asleep") << plain << "sleep 600"
        << QStringList{"program-start", "sleep 600"};
    QTest::newRow("taken from the tray, then quit") << plain << "now,quit"
        << QStringList{"program-start", "started break tray", "program-quit"};
    QTest::newRow("a short break") << QByteArray("tmrAlarmBetween=30\nShortBreakEvery=1\nShortBreakSeconds=20\n")
        << "tick,break 20" << QStringList{"program-start", "due short", "started short due",
                                          "ended short ran-out 20"};
}

void tst_BreakScheduler::historyKeepsWhatHappened()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, steps);
    QFETCH(QStringList, events);
    makeScheduler(ini);
    FakeClock &clock = m_ground->clock;
    FakeSession &session = m_ground->session;
    for (const QString &step : steps.split(QLatin1Char(','))) {
        const QStringList words = step.split(QLatin1Char(' '));
        const qint64 n = words.value(1).toLongLong();
        if (words[0] == QLatin1String("tick")) {
            clock.advance(60000);
            m_scheduler->tmrCenterTimer();
        } else if (words[0] == QLatin1String("break")) {
            m_scheduler->tmrBreakWatchTimer();
            m_breakOnScreen = true;
            m_scheduler->tmrBreakWatchTimer();
            clock.advance(n * 1000);
            m_breakOnScreen = false;
            m_scheduler->tmrBreakWatchTimer();
        } else if (words[0] == QLatin1String("wait")) {
            clock.advance(n * 1000);
        } else if (words[0] == QLatin1String("held")) {
            session.set("fullscreen", SessionState::Known::Yes);
        } else if (words[0] == QLatin1String("free")) {
            session.set("fullscreen", SessionState::Known::No);
        } else if (words[0] == QLatin1String("skip")) {
            m_scheduler->skipBreak();
        } else if (words[0] == QLatin1String("postpone")) {
            m_scheduler->postponeBreak();
        } else if (words[0] == QLatin1String("deadline")) {
            m_scheduler->policyDeadline();
        } else if (words[0] == QLatin1String("away")) {
            // Idle is told AwayAfter (30 s) after the last input, which is a second ago.
            session.setIdleSince(clock.monotonicMs() - 31000);
        } else if (words[0] == QLatin1String("back")) {
            session.setIdleSince(std::nullopt);
        } else if (words[0] == QLatin1String("pause")) {
            m_scheduler->pauseUntilResumed();
        } else if (words[0] == QLatin1String("resume")) {
            m_scheduler->resume();
        } else if (words[0] == QLatin1String("sleep")) {
            Q_EMIT session.resumed(n * 1000);
        } else if (words[0] == QLatin1String("now")) {
            m_scheduler->takeBreakNow();
        } else if (words[0] == QLatin1String("quit")) {
            m_scheduler->stop();
        } else {
            QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
        }
    }
    QCOMPARE(m_history, events);
}

QTEST_GUILESS_MAIN(tst_BreakScheduler)
#include "tst_BreakScheduler.moc"
