#include "core/breaks/BreakPolicy.h"
#include "core/settings/TqzPrjInfo.h"
#include "notice/BreakNotice.h"
#include "SchedulerTesting.h"
#include "session/SessionState.h"
#include "SessionFakes.h"
#include "TestEnvironment.h"
#include "tray/BreakScheduler.h"

#include <QTimer>
#include <QTest>

#include <memory>
#include <optional>

// The notice before a break, through the break scheduler the tray runs: a notice that records
// what it was asked to show, a session whose one fact the test sets, a clock the test moves.
// No widget is made: the scheduler's status line is the one the tray menu shows.

namespace {

class FakeNotice : public BreakNotice
{
public:
    using Shown = Offer;

    void show(const Offer &offer) override
    {
        shown.append(offer);
        up = true;
    }
    void close() override
    {
        ++closes;
        up = false;
    }

    QList<Shown> shown;
    int closes = 0;
    bool up = false;
};


} // namespace

class tst_TrayNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void breakFollowsTheNotice();
    void choicesReachThePolicy_data();
    void choicesReachThePolicy();
    void postponedBreakNoticedAgainUntilTheLimit();
    void strictBreakCannotBeSkipped();
    void strictBreakEndsOnLockAndQuit_data();
    void strictBreakEndsOnLockAndQuit();
    void noticeGoesWhenTheBreakIsHeld();
    void noticeAfterTheHoldCapSaysSo();
    void noticeGoesWhileAway_data();
    void noticeGoesWhileAway();
    void choiceFromAClosedNoticeChangesNothing();
    void noticeWaitsForTheBreakOnTheScreen();
    void noticeRunsOutOnTheRealClock();
    void stopTakesTheNoticeAway();
    void dueBreakWaitsForAQuietMoment_data();
    void dueBreakWaitsForAQuietMoment();

private:
    // On the test's fake clock unless another is given.
    void makeScheduler(const QByteArray &programSection, const Clock *clock = nullptr);
    // Fires the policy's deadline timer the way its timeout would, once the time has come.
    void reachDeadline();
    QString statusLine() const;

    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<FakeNotice> m_notice;
    std::unique_ptr<BreakScheduler> m_scheduler;
    int m_launches = 0;
    int m_endRequests = 0;
    bool m_breakOnScreen = false;
};

void tst_TrayNotice::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_notice = std::make_unique<FakeNotice>();
    m_launches = 0;
    m_endRequests = 0;
    m_breakOnScreen = false;
}

void tst_TrayNotice::cleanup()
{
    m_scheduler.reset();
    m_notice.reset();
    m_info.reset();
    m_ground.reset();
}

void tst_TrayNotice::makeScheduler(const QByteArray &programSection, const Clock *clock)
{
    SchedulerTesting::writeSettings(programSection);
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    BreakScheduler::Hooks hooks = SchedulerTesting::countingHooks(m_launches, m_breakOnScreen);
    hooks.endBreak = [this] {
        ++m_endRequests;
        return m_breakOnScreen;
    };
    m_scheduler = std::make_unique<BreakScheduler>(*m_info, m_ground->session, std::move(hooks),
                                                   clock ? *clock : m_ground->clock,
                                                   m_notice.get());
    m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
}

void tst_TrayNotice::reachDeadline()
{
    auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(deadline);
    QVERIFY(deadline->isActive());
    m_ground->clock.advance(deadline->interval());
    m_scheduler->policyDeadline();
}

QString tst_TrayNotice::statusLine() const
{
    return m_scheduler->status().text;
}

void tst_TrayNotice::breakFollowsTheNotice()
{
    makeScheduler("tmrAlarmBetween=2\n");
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_notice->shown.size(), 0);
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(m_notice->shown.size(), 1);
    QVERIFY(m_notice->up);
    const FakeNotice::Shown first = m_notice->shown.constFirst();
    QCOMPARE(first.secondsLeft, 30);
    QVERIFY(first.canPostpone);
    QCOMPARE(first.postponeMinutes, 5);
    QCOMPARE(first.capText, QString());
    QVERIFY(first.canSkip);
    QCOMPARE(statusLine(), QStringLiteral("Break in 30 s"));

    // A minute tick while the notice is up neither counts nor starts anything.
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QVERIFY(m_notice->up);

    reachDeadline();
    QCOMPARE(m_launches, 1);
    QVERIFY(!m_notice->up);
    QCOMPARE(m_notice->closes, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
}

void tst_TrayNotice::choicesReachThePolicy_data()
{
    QTest::addColumn<int>("choice"); // 0 start now, 1 postpone, 2 skip
    QTest::addColumn<int>("launches");
    QTest::addColumn<QString>("status");

    QTest::newRow("start now") << 0 << 1 << QStringLiteral("Next break in 3 min");
    QTest::newRow("postpone") << 1 << 0 << QStringLiteral("Break postponed: in 7 min");
    QTest::newRow("skip") << 2 << 0 << QStringLiteral("Next break in 3 min");
}

void tst_TrayNotice::choicesReachThePolicy()
{
    QFETCH(int, choice);
    QFETCH(int, launches);
    QFETCH(QString, status);

    makeScheduler("tmrAlarmBetween=3\nPostponeMinutes=7\nPreBreakNotice=45\n");
    for (int minute = 0; minute < 3; ++minute)
        m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->up);
    QCOMPARE(m_notice->shown.constLast().secondsLeft, 45);
    QCOMPARE(m_notice->shown.constLast().postponeMinutes, 7);

    m_ground->clock.advance(10000);
    if (choice == 0)
        Q_EMIT m_notice->startNow();
    else if (choice == 1)
        Q_EMIT m_notice->postpone();
    else
        Q_EMIT m_notice->skip();
    QCOMPARE(m_launches, launches);
    QVERIFY(!m_notice->up);
    QCOMPARE(statusLine(), status);

    // Past the notice's own end nothing more comes of it.
    m_ground->clock.advance(60000);
    m_scheduler->policyDeadline();
    QCOMPARE(m_launches, launches);

    if (choice == 1) {
        // The postponed break comes with a notice of its own, at the postpone's end.
        reachDeadline();
        QCOMPARE(m_notice->shown.size(), 2);
        QVERIFY(m_notice->up);
        QCOMPARE(m_launches, 0);
        reachDeadline();
        QCOMPARE(m_launches, 1);
        return;
    }
    // Start now and skip both count a whole interval afresh.
    m_scheduler->tmrCenterTimer();
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_notice->shown.size(), 1);
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_notice->shown.size(), 2);
}

void tst_TrayNotice::postponedBreakNoticedAgainUntilTheLimit()
{
    makeScheduler("tmrAlarmBetween=1\nMaxPostpones=2\n");
    m_scheduler->tmrCenterTimer();
    for (int round = 0; round < 2; ++round) {
        QVERIFY(m_notice->up);
        QVERIFY(m_notice->shown.constLast().canPostpone);
        Q_EMIT m_notice->postpone();
        QVERIFY(!m_notice->up);
        reachDeadline();
    }
    QCOMPARE(m_notice->shown.size(), 3);
    QVERIFY(m_notice->up);
    QVERIFY(!m_notice->shown.constLast().canPostpone);
    // A third postpone is not offered, and one asked for anyway does not move the break.
    Q_EMIT m_notice->postpone();
    QVERIFY(m_notice->up);
    QCOMPARE(statusLine(), QStringLiteral("Break in 30 s"));
    reachDeadline();
    QCOMPARE(m_launches, 1);
    QVERIFY(!m_notice->up);

    // After a break the postpones are counted afresh.
    m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->shown.constLast().canPostpone);
}

void tst_TrayNotice::strictBreakCannotBeSkipped()
{
    makeScheduler("tmrAlarmBetween=1\nStrictBreaks=1\n");
    m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->up);
    QVERIFY(!m_notice->shown.constLast().canSkip);
    QVERIFY(m_notice->shown.constLast().canPostpone);

    // A skip that arrives anyway (a notification shown before the setting changed) is refused.
    Q_EMIT m_notice->skip();
    QVERIFY(m_notice->up);
    QCOMPARE(statusLine(), QStringLiteral("Break in 30 s"));
    reachDeadline();
    QCOMPARE(m_launches, 1);
}

void tst_TrayNotice::strictBreakEndsOnLockAndQuit_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("breakOnScreen");
    QTest::addColumn<int>("ends"); // requests to end the break on the screen

    const QByteArray strict("tmrAlarmBetween=5\nStrictBreaks=1\n");
    const QByteArray plain("tmrAlarmBetween=5\n");
    QTest::newRow("strict, locked") << strict << "lock" << true << 1;
    QTest::newRow("strict, program quits") << strict << "quit" << true << 1;
    QTest::newRow("strict, locked, no break on the screen") << strict << "lock" << false << 0;
    QTest::newRow("strict, unrelated fact") << strict << "fullscreen" << true << 0;
    // A plain break has its Close button: the lock and the quit leave it as it always was.
    QTest::newRow("plain, locked") << plain << "lock" << true << 0;
    QTest::newRow("plain, program quits") << plain << "quit" << true << 0;
}

void tst_TrayNotice::strictBreakEndsOnLockAndQuit()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, event);
    QFETCH(bool, breakOnScreen);
    QFETCH(int, ends);

    m_breakOnScreen = breakOnScreen;
    makeScheduler(ini);
    if (event == QLatin1String("quit"))
        m_scheduler->stop();
    else
        m_ground->session.set(event == QLatin1String("lock") ? "locked" : "fullscreen",
                              SessionState::Known::Yes);
    QCOMPARE(m_endRequests, ends);
}

void tst_TrayNotice::noticeGoesWhenTheBreakIsHeld()
{
    makeScheduler("tmrAlarmBetween=1\n");
    m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->up);
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    QVERIFY(!m_notice->up);
    QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));
    QCOMPARE(m_launches, 0);

    // The hold over, the break is noticed again with its whole notice.
    m_ground->clock.advance(5000);
    m_ground->session.set("fullscreen", SessionState::Known::No);
    QVERIFY(m_notice->up);
    QCOMPARE(m_notice->shown.size(), 2);
    QCOMPARE(m_notice->shown.constLast().secondsLeft, 30);
    QCOMPARE(m_notice->shown.constLast().capText, QString());
}

void tst_TrayNotice::noticeAfterTheHoldCapSaysSo()
{
    makeScheduler("tmrAlarmBetween=1\nHoldLimit=2\n");
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_scheduler->tmrCenterTimer();
    QVERIFY(!m_notice->up);
    reachDeadline();
    QVERIFY(m_notice->up);
    QCOMPARE(m_notice->shown.constLast().capText, QStringLiteral("it was held for 2 minutes"));
    QCOMPARE(BreakNotice::line(m_notice->shown.constLast().secondsLeft,
                               m_notice->shown.constLast().capText),
             QStringLiteral("A break comes in 0:30; it was held for 2 minutes"));
    reachDeadline();
    QCOMPARE(m_launches, 1);
    QVERIFY(!m_notice->up);
}

void tst_TrayNotice::noticeGoesWhileAway_data()
{
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<bool>("noticedAgain");

    // tmrShowDuration=120: away that long is the break itself.
    QTest::newRow("back soon") << 70 << true;
    QTest::newRow("away for a break's length") << 130 << false;
}

void tst_TrayNotice::noticeGoesWhileAway()
{
    QFETCH(int, awaySeconds);
    QFETCH(bool, noticedAgain);

    makeScheduler("tmrAlarmBetween=1\ntmrShowDuration=120\n");
    m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->up);
    // Idle past AwayAfter, back-dated to the last input.
    const qint64 lastInput = m_ground->clock.monotonicMs();
    m_ground->clock.advance(61000);
    m_ground->session.setIdleSince(lastInput);
    QVERIFY(!m_notice->up);
    QCOMPARE(m_launches, 0);

    m_ground->clock.advance(qint64(awaySeconds) * 1000 - 61000);
    m_scheduler->policyDeadline();
    m_ground->session.setIdleSince(std::nullopt);
    QCOMPARE(m_launches, 0);
    QCOMPARE(m_notice->up, noticedAgain);
    if (noticedAgain) {
        QCOMPARE(m_notice->shown.size(), 2);
        QCOMPARE(m_notice->shown.constLast().secondsLeft, 30);
        reachDeadline();
        QCOMPARE(m_launches, 1);
    } else {
        QCOMPARE(m_notice->shown.size(), 1);
        QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    }
}

void tst_TrayNotice::choiceFromAClosedNoticeChangesNothing()
{
    makeScheduler("tmrAlarmBetween=2\n");
    m_scheduler->tmrCenterTimer();
    m_scheduler->tmrCenterTimer();
    reachDeadline();
    QCOMPARE(m_launches, 1);
    m_scheduler->tmrCenterTimer();

    // A click that was on its way while the break started.
    Q_EMIT m_notice->startNow();
    Q_EMIT m_notice->skip();
    Q_EMIT m_notice->postpone();
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
}

// With a short interval and a long break, the next notice fell due while the last break was
// still on the screen: it ran out unread behind it, and its break was skipped. It waits for the
// break to end and then runs its whole time.
void tst_TrayNotice::noticeWaitsForTheBreakOnTheScreen()
{
    makeScheduler("tmrAlarmBetween=1\nPreBreakNotice=20\n");
    m_breakOnScreen = true;
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_notice->shown.size(), 0);
    auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(!deadline->isActive());
    // Long past the notice's time: nothing runs out while it has not been shown.
    m_ground->clock.advance(60000);
    m_scheduler->policyDeadline();
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(m_notice->shown.size(), 0);
    QCOMPARE(statusLine(), QStringLiteral("Break after the one on the screen"));

    m_breakOnScreen = false;
    QTRY_COMPARE_WITH_TIMEOUT(m_notice->shown.size(), 1, 10000);
    QCOMPARE(m_notice->shown.constFirst().secondsLeft, 20);
    QCOMPARE(statusLine(), QStringLiteral("Break in 20 s"));
    reachDeadline();
    QCOMPARE(m_launches, 1);
    QVERIFY(!m_notice->up);
}

// The scheduler's own timers on the real clock: a fake clock cannot tell that the real one stands
// still, and a frozen one kept every notice at "A break comes in 0:00".
void tst_TrayNotice::noticeRunsOutOnTheRealClock()
{
    makeScheduler("tmrAlarmBetween=1\nPreBreakNotice=2\n", &Clock::system());
    m_scheduler->tmrCenterTimer();
    QCOMPARE(m_notice->shown.size(), 1);
    QCOMPARE(m_notice->shown.constFirst().secondsLeft, 2);
    QCOMPARE(m_launches, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_launches, 1, 20000);
    QVERIFY(!m_notice->up);
}

// Quitting while a notice is up left it on the screen, its buttons speaking to a program that
// had gone.
void tst_TrayNotice::stopTakesTheNoticeAway()
{
    makeScheduler("tmrAlarmBetween=1\n");
    m_scheduler->tmrCenterTimer();
    QVERIFY(m_notice->up);
    m_scheduler->stop();
    QVERIFY(!m_notice->up);
    QCOMPARE(m_notice->closes, 1);
    // A late click on it starts nothing.
    Q_EMIT m_notice->startNow();
    QCOMPARE(m_launches, 0);
}

// A break that falls due while the person types waits for 1.5 s without input, for no more
// than QuietStart seconds; one asked for, or where the desktop cannot say when the last input
// came, starts at once. The fault caught: a break that cuts into a sentence, one that waits
// for ever, or a wait put in front of a break somebody asked for.
void tst_TrayNotice::dueBreakWaitsForAQuietMoment_data()
{
    QTest::addColumn<QByteArray>("ini");
    // How the break comes: "notice" (its notice runs out), "no notice" (the minute count
    // alone), "start now" (the notice's choice), "tray" (the tray's "Take a break now"
    // while the notice is up), "tray while waiting" (taken from the tray 1 s into the wait).
    QTest::addColumn<QString>("road");
    // Input every 250 ms until this many ms after the break fell due (negative: before it);
    // "none": the desktop cannot tell when the last input came.
    QTest::addColumn<QString>("typing");
    // When the break starts, in ms after it fell due.
    QTest::addColumn<int>("startsAfter");

    const QByteArray plain("tmrAlarmBetween=1\n");
    QTest::newRow("typing stops 2 s after the notice ran out")
        << plain << "notice" << "2000" << 3500;
    QTest::newRow("typing stopped 1 s before") << plain << "notice" << "-1000" << 500;
    QTest::newRow("quiet for exactly 1.5 s at the due moment")
        << plain << "notice" << "-1500" << 0;
    QTest::newRow("never quiet: at QuietStart") << plain << "notice" << "60000" << 10000;
    QTest::newRow("never quiet, QuietStart=4")
        << QByteArray("tmrAlarmBetween=1\nQuietStart=4\n") << "notice" << "60000" << 4000;
    QTest::newRow("quiet only just within QuietStart")
        << plain << "notice" << "8000" << 9500;
    QTest::newRow("the desktop cannot tell") << plain << "notice" << "none" << 0;
    QTest::newRow("QuietStart=0: at once, as before")
        << QByteArray("tmrAlarmBetween=1\nQuietStart=0\n") << "notice" << "60000" << 0;
    QTest::newRow("without a notice") << QByteArray("tmrAlarmBetween=1\nPreBreakNotice=0\n")
                                      << "no notice" << "1000" << 2500;
    QTest::newRow("Start now") << plain << "start now" << "60000" << 0;
    QTest::newRow("Take a break now") << plain << "tray" << "60000" << 0;
    QTest::newRow("Take a break now while the break waits")
        << plain << "tray while waiting" << "60000" << 1000;
}

void tst_TrayNotice::dueBreakWaitsForAQuietMoment()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, road);
    QFETCH(QString, typing);
    QFETCH(int, startsAfter);
    constexpr qint64 StepMs = 250;
    makeScheduler(ini);
    auto *poll = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrQuietStart"));
    QVERIFY(poll);
    FakeClock &clock = m_ground->clock;
    FakeSession &session = m_ground->session;
    const bool canTell = typing != QLatin1String("none");
    const qint64 typingFor = canTell ? typing.toLongLong() : 0;

    // The person has typed all through the interval.
    if (canTell)
        session.setLastInput(clock.monotonicMs());
    qint64 due = 0;
    if (road == QLatin1String("no notice")) {
        // The minute count alone: the break falls due at the minute's tick.
        due = clock.monotonicMs();
        m_scheduler->tmrCenterTimer();
        QVERIFY(m_notice->shown.isEmpty());
    } else {
        m_scheduler->tmrCenterTimer();
        QVERIFY(m_notice->up);
        QVERIFY2(!poll->isActive(), "the last input is asked for while only a notice is up");
        auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
        QVERIFY(deadline && deadline->isActive());
        // The notice runs out; typing went on to the moment, or stopped some time before.
        due = clock.monotonicMs() + deadline->interval();
        if (canTell)
            session.setLastInput(std::min(due, due + typingFor));
        clock.advance(deadline->interval());
        if (road == QLatin1String("start now"))
            Q_EMIT m_notice->startNow();
        else if (road == QLatin1String("tray"))
            m_scheduler->takeBreakNow();
        else
            m_scheduler->policyDeadline();
    }
    QVERIFY(!m_notice->up);

    // The clock moves in steps of the poll and the poll is looked at as its timeout would.
    std::optional<qint64> startedAt;
    if (m_launches == 1)
        startedAt = clock.monotonicMs();
    while (!startedAt && clock.monotonicMs() < due + 30000) {
        clock.advance(StepMs);
        if (canTell && clock.monotonicMs() <= due + typingFor)
            session.setLastInput(clock.monotonicMs());
        if (road == QLatin1String("tray while waiting") && clock.monotonicMs() == due + 1000)
            m_scheduler->takeBreakNow();
        else if (poll->isActive())
            m_scheduler->tmrQuietStartTimer();
        if (m_launches > 0)
            startedAt = clock.monotonicMs();
    }
    QVERIFY2(startedAt, "the break never started");
    QCOMPARE(*startedAt - due, qint64(startsAfter));
    QVERIFY2(!poll->isActive(), "the last input is still asked for after the break started");
    // Whatever comes later (the rest of the typing, a late poll), the break started once.
    for (int i = 0; i < 60; ++i) {
        clock.advance(StepMs);
        m_scheduler->tmrQuietStartTimer();
    }
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
}

QTEST_GUILESS_MAIN(tst_TrayNotice)
#include "tst_TrayNotice.moc"
