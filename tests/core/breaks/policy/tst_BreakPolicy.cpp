#include "core/breaks/BreakCountdown.h"
#include "core/breaks/BreakDeferred.h"
#include "core/breaks/BreakPolicy.h"
#include "FakeClock.h"

#include <QTest>

using Action = BreakPolicy::Action;
using Facts = BreakPolicy::Facts;

namespace {

// Where the wall clock of these tests starts.
const QDateTime Start(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);

constexpr qint64 Minute = 60000;

// Options with only the behaviour under test switched on.
BreakOptions only(void (*set)(BreakOptions &))
{
    BreakOptions o = BreakOptions::allOff();
    set(o);
    return o;
}

// Ticks minutes on the fake clock until the policy answers `wanted`; -1 when it never does.
int ticksUntil(BreakPolicy &policy, FakeClock &clock, const Facts &facts, Action wanted, int limit)
{
    for (int t = 1; t <= limit; ++t) {
        clock.advance(Minute);
        if (policy.minuteTick(facts) == wanted)
            return t;
    }
    return -1;
}

} // namespace

class tst_BreakPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allOffIsTheMinuteCountdown_data();
    void allOffIsTheMinuteCountdown();
    void absence_data();
    void absence();
    void holds_data();
    void holds();
    void holdCapBringsTheBreakWithNotice();
    void postponeIsLimitedInARow();
    void skipRestartsTheCount();
    void pauses();
    void pauseEndsOnEitherClock_data();
    void pauseEndsOnEitherClock();
    void pauseEndShowsItsDateWhenFarOff_data();
    void pauseEndShowsItsDateWhenFarOff();
    void noticeWaitsUntilShown();
    void deferredBreakSurvivesARestart_data();
    void deferredBreakSurvivesARestart();
    void deferredBreakIsBounded();
    void pauseUntilTomorrow_data();
    void pauseUntilTomorrow();
    void sleep_data();
    void sleep();
    void sleepSeenInTheClocks_data();
    void sleepSeenInTheClocks();
    void workingHoursEdges_data();
    void workingHoursEdges();
    void workingHoursStopTheCount();
    void breakDueAtTheEndIsDropped_data();
    void breakDueAtTheEndIsDropped();
    void shortBreaksBetweenPictureBreaks_data();
    void shortBreaksBetweenPictureBreaks();
    void shortBreakGoesTheBreaksWay();
    void pictureBreakTakesAWaitingShortOnesPlace();
    void absenceAsLongAsAShortBreak_data();
    void absenceAsLongAsAShortBreak();
    void startedBreakIsPostponedFromItsScreen_data();
    void startedBreakIsPostponedFromItsScreen();
};

// Whatever the session says, with every option off the breaks fall exactly where
// BreakCountdown puts them.
void tst_BreakPolicy::allOffIsTheMinuteCountdown_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("45") << 45;
    QTest::newRow("1") << 1;
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -3;
}

void tst_BreakPolicy::allOffIsTheMinuteCountdown()
{
    QFETCH(int, interval);
    FakeClock clock(Start);
    BreakPolicy policy(clock, interval, 120, BreakOptions::allOff());
    BreakCountdown countdown(interval);
    for (int t = 1; t <= 200; ++t) {
        Facts facts;
        facts.idle = t % 7 < 3 ? Known::Yes : Known::No;
        facts.idleSince = clock.monotonicMs() - 10 * Minute;
        facts.locked = t % 11 < 4 ? Known::Yes : Known::No;
        facts.fullscreen = facts.doNotDisturb = facts.cameraInUse = t % 5 ? Known::Yes : Known::Unknown;
        if (t % 50 == 0) {
            policy.aboutToSleep();
            clock.stepWall(3600000);
            QCOMPARE(policy.resumed(3600000, facts), Action::None);
        }
        QCOMPARE(policy.update(facts), Action::None);
        clock.advance(Minute);
        const bool due = countdown.tick();
        QCOMPARE(policy.minuteTick(facts), due ? Action::BreakDue : Action::Counted);
        QCOMPARE(policy.position(), countdown.position());
        QCOMPARE(policy.minutesLeft(), countdown.minutesLeft());
        QVERIFY(!policy.nextDeadlineMs());
    }
}

// Away for the break's length (120 s) is a break; a shorter absence only stops the count.
void tst_BreakPolicy::absence_data()
{
    QTest::addColumn<bool>("locked");   // else idle, back-dated by AwayAfter
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<int>("positionAfter");
    QTest::addColumn<bool>("natural");
    QTest::newRow("idle, short") << false << 90 << 10 << false;
    QTest::newRow("idle, exactly the break") << false << 120 << 0 << true;
    QTest::newRow("idle, long") << false << 3600 << 0 << true;
    QTest::newRow("locked, short") << true << 119 << 10 << false;
    QTest::newRow("locked, long") << true << 600 << 0 << true;
}

void tst_BreakPolicy::absence()
{
    QFETCH(bool, locked);
    QFETCH(int, awaySeconds);
    QFETCH(int, positionAfter);
    QFETCH(bool, natural);
    FakeClock clock(Start);
    BreakPolicy policy(clock, 45, 120, only([](BreakOptions &o) {
                           o.naturalBreak = 1;
                           o.awayAfter = 60;
                           o.holdLocked = 1; // away comes first: no hold while counting anyway
                       }));
    const Facts here;
    QCOMPARE(ticksUntil(policy, clock, here, Action::BreakDue, 10), -1);
    QCOMPARE(policy.position(), 10);

    Facts away;
    const qint64 leftAt = clock.monotonicMs();
    if (locked) {
        away.locked = Known::Yes;
    } else {
        clock.advance(60000); // the idle fact comes AwayAfter after the last input
        away.idle = Known::Yes;
        away.idleSince = leftAt;
    }
    QCOMPARE(policy.update(away), awaySeconds - (clock.monotonicMs() - leftAt) / 1000 <= 0 && natural
                                      ? Action::NaturalBreakTaken
                                      : Action::Stopped);
    bool reported = false;
    while (clock.monotonicMs() - leftAt < qint64(awaySeconds) * 1000) {
        const qint64 step = std::min<qint64>(Minute, qint64(awaySeconds) * 1000 - (clock.monotonicMs() - leftAt));
        clock.advance(step);
        const Action a = step == Minute ? policy.minuteTick(away) : policy.update(away);
        QVERIFY(a == Action::Stopped || a == Action::NaturalBreakTaken);
        reported = reported || a == Action::NaturalBreakTaken;
        QCOMPARE(policy.position(), 10); // stands still while away
    }
    QCOMPARE(policy.statusText(), natural ? QStringLiteral("Break taken: away")
                                          : QStringLiteral("Countdown stopped: away"));
    QCOMPARE(policy.update(here), Action::None);
    QCOMPARE(policy.position(), positionAfter);
    QCOMPARE(policy.minutesLeft(), 45 - positionAfter);
}

// A due break waits while a hold's reason lasts and says why; it comes (after the notice)
// once the reason is gone. The same reason with its setting off holds nothing.
void tst_BreakPolicy::holds_data()
{
    QTest::addColumn<int>("which"); // 0 locked, 1 full-screen, 2 DND, 3 camera, 4 microphone
    QTest::addColumn<bool>("settingOn");
    QTest::addColumn<QString>("status");
    const char *names[] = {"locked", "full-screen", "DND", "camera", "microphone"};
    const QString texts[] = {QStringLiteral("Break held: screen locked"),
                             QStringLiteral("Break held: full-screen window"),
                             QStringLiteral("Break held: Do Not Disturb"),
                             QStringLiteral("Break held: meeting"),
                             QStringLiteral("Break held: meeting")};
    for (int i = 0; i < 5; ++i) {
        QTest::addRow("%s", names[i]) << i << true << texts[i];
        QTest::addRow("%s, setting off", names[i]) << i << false << QString();
    }
}

void tst_BreakPolicy::holds()
{
    QFETCH(int, which);
    QFETCH(bool, settingOn);
    QFETCH(QString, status);
    BreakOptions o = BreakOptions::allOff();
    o.preBreakNotice = 30;
    o.holdLimit = 60;
    const int on = settingOn ? 1 : 0;
    Facts held;
    switch (which) {
    case 0: o.holdLocked = on; held.locked = Known::Yes; break;
    case 1: o.holdFullscreen = on; held.fullscreen = Known::Yes; break;
    case 2: o.holdDnd = on; held.doNotDisturb = Known::Yes; break;
    case 3: o.holdMeeting = on; held.cameraInUse = Known::Yes; break;
    default: o.holdMeeting = on; held.microphoneInUse = Known::Yes; break;
    }
    FakeClock clock(Start);
    BreakPolicy policy(clock, 20, 120, o);
    if (!settingOn) {
        QCOMPARE(ticksUntil(policy, clock, held, Action::NoticeDue, 20), 20);
        return;
    }
    QCOMPARE(ticksUntil(policy, clock, held, Action::BreakHeld, 20), 20);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Held);
    QCOMPARE(policy.statusText(), status);
    QCOMPARE(ticksUntil(policy, clock, held, Action::NoticeDue, 30), -1); // still held
    const Facts free;
    QCOMPARE(policy.update(free), Action::NoticeDue);
    QVERIFY(!policy.holdCapReached());
    // The reason comes back during the notice: held again.
    QCOMPARE(policy.update(held), Action::BreakHeld);
    QCOMPARE(policy.update(free), Action::NoticeDue);
    QCOMPARE(*policy.nextDeadlineMs(), clock.monotonicMs() + 30000);
    clock.advance(29999);
    QCOMPARE(policy.update(free), Action::None);
    clock.advance(1);
    QCOMPARE(policy.update(free), Action::BreakDue);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
    QCOMPARE(policy.position(), 0);
}

void tst_BreakPolicy::holdCapBringsTheBreakWithNotice()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 10, 120, only([](BreakOptions &o) {
                           o.holdFullscreen = 1;
                           o.holdLimit = 15;
                           o.preBreakNotice = 30;
                       }));
    Facts facts;
    facts.fullscreen = Known::Yes;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakHeld, 10), 10);
    QCOMPARE(*policy.nextDeadlineMs(), clock.monotonicMs() + 15 * Minute);
    clock.advance(15 * Minute - 1);
    QCOMPARE(policy.update(facts), Action::None);
    clock.advance(1);
    QCOMPARE(policy.update(facts), Action::NoticeDue);
    QVERIFY(policy.holdCapReached());
    // Past the cap the reason no longer holds it.
    QCOMPARE(policy.update(facts), Action::None);
    clock.advance(30000);
    QCOMPARE(policy.update(facts), Action::BreakDue);
}

void tst_BreakPolicy::postponeIsLimitedInARow()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 10, 120, only([](BreakOptions &o) {
                           o.preBreakNotice = 30;
                           o.postponeMinutes = 5;
                           o.maxPostpones = 2;
                       }));
    const Facts facts;
    QVERIFY(!policy.canPostpone()); // nothing to postpone while counting
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), row == 0 ? 10 : 5);
        QVERIFY(policy.canPostpone());
        QVERIFY(policy.postpone());
        QCOMPARE(policy.postponesInRow(), row + 1);
        QCOMPARE(policy.statusText(), QStringLiteral("Break postponed: in 5 min"));
    }
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 5);
    QVERIFY(!policy.canPostpone());
    QVERIFY(!policy.postpone());
    QCOMPARE(policy.startNow(), Action::BreakDue);
    // A break taken ends the row.
    QCOMPARE(policy.postponesInRow(), 0);
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 10);
    QVERIFY(policy.postpone());
}

void tst_BreakPolicy::skipRestartsTheCount()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 10, 120, only([](BreakOptions &o) {
                           o.preBreakNotice = 30;
                           o.postponeMinutes = 5;
                           o.maxPostpones = 1;
                       }));
    const Facts facts;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 10);
    QVERIFY(policy.postpone());
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 5);
    policy.skip();
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
    QCOMPARE(policy.postponesInRow(), 0);
    QCOMPARE(policy.statusText(), QStringLiteral("Next break in 10 min"));
    // The notice's end passes without a break.
    clock.advance(60000);
    QCOMPARE(policy.update(facts), Action::None);
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 10);
}

void tst_BreakPolicy::pauses()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 10, 120, BreakOptions::allOff());
    const Facts facts;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 5), -1);
    policy.pauseFor(30);
    QCOMPARE(policy.pause().text(), QByteArray("2026-12-16T08:35:00Z"));
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Paused);
    QCOMPARE(policy.statusText(), QStringLiteral("Breaks paused until 08:35"));
    QCOMPARE(ticksUntil(policy, clock, facts, Action::PauseEnded, 60), 30);
    QCOMPARE(policy.pause().kind(), BreakPause::Kind::None);
    QCOMPARE(policy.position(), 0); // a whole interval after a pause
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 20), 10);

    policy.pauseUntilResumed();
    QCOMPARE(policy.pause().text(), QByteArray("resume"));
    QCOMPARE(policy.statusText(), QStringLiteral("Breaks paused until resumed"));
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 100), -1);
    policy.resume();
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 20), 10);

    // A stored pause from before a restart still holds, and one that ran out while the
    // program was not running ends at the first look.
    BreakPolicy restarted(clock, 10, 120, BreakOptions::allOff(),
                          BreakPause::until(clock.nowUtc().addSecs(120)));
    QCOMPARE(restarted.minuteTick(facts), Action::None);
    clock.advance(Minute);
    QCOMPARE(restarted.minuteTick(facts), Action::None);
    clock.advance(Minute);
    QCOMPARE(restarted.minuteTick(facts), Action::PauseEnded);
    BreakPolicy stale(clock, 10, 120, BreakOptions::allOff(),
                      BreakPause::until(clock.nowUtc().addDays(-1)));
    QCOMPARE(stale.update(facts), Action::PauseEnded);
}

// A 30-minute pause, then the clocks move: the wall clock may be set either way, the machine
// may sleep. The pause ends at its wall-clock time or when the clock that runs through sleep
// has gone its 30 minutes, whichever comes first: a wall clock set back a day once made a
// 30-minute pause last a day longer.
void tst_BreakPolicy::pauseEndsOnEitherClock_data()
{
    QTest::addColumn<qint64>("awakeMs");
    QTest::addColumn<qint64>("suspendedMs");
    QTest::addColumn<qint64>("wallStepMs");
    QTest::addColumn<bool>("paused");

    QTest::newRow("29 min on") << 29 * Minute << qint64(0) << qint64(0) << true;
    QTest::newRow("31 min on") << 31 * Minute << qint64(0) << qint64(0) << false;
    QTest::newRow("31 min on, wall set back a day") << 31 * Minute << qint64(0) << -1440 * Minute
                                                    << false;
    QTest::newRow("31 min on, wall set back 5 min") << 31 * Minute << qint64(0) << -5 * Minute
                                                    << false;
    QTest::newRow("1 min on, wall set on an hour") << Minute << qint64(0) << 60 * Minute << false;
    QTest::newRow("slept through its end") << Minute << 40 * Minute << qint64(0) << false;
    QTest::newRow("slept 10 min of it") << Minute << 10 * Minute << qint64(0) << true;
}

void tst_BreakPolicy::pauseEndsOnEitherClock()
{
    QFETCH(qint64, awakeMs);
    QFETCH(qint64, suspendedMs);
    QFETCH(qint64, wallStepMs);
    QFETCH(bool, paused);

    FakeClock clock(Start);
    BreakPolicy policy(clock, 10, 120, BreakOptions::allOff());
    const Facts facts;
    policy.pauseFor(30);
    // The owner is woken at the pause's end.
    QCOMPARE(policy.nextDeadlineMs(), std::optional<qint64>(clock.monotonicMs() + 30 * Minute));
    clock.advance(awakeMs);
    clock.suspend(suspendedMs);
    clock.stepWall(wallStepMs);

    QCOMPARE(policy.phase() == BreakPolicy::Phase::Paused, paused);
    QCOMPARE(policy.update(facts), paused ? Action::None : Action::PauseEnded);
    QCOMPARE(policy.pause().kind(),
             paused ? BreakPause::Kind::Until : BreakPause::Kind::None);
    if (paused) {
        const std::optional<qint64> deadline = policy.nextDeadlineMs();
        QVERIFY(deadline);
        QVERIFY(*deadline > clock.monotonicMs() && *deadline <= clock.monotonicMs() + 30 * Minute);
    }
}

void tst_BreakPolicy::pauseEndShowsItsDateWhenFarOff_data()
{
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QString>("status");
    // The clock stands at Wednesday 2026-12-16 08:00 UTC.
    QTest::newRow("today") << QDateTime(QDate(2026, 12, 16), QTime(17, 30), Qt::UTC)
                           << QStringLiteral("Breaks paused until 17:30");
    QTest::newRow("tomorrow") << QDateTime(QDate(2026, 12, 17), QTime(6, 0), Qt::UTC)
                              << QStringLiteral("Breaks paused until Thu 06:00");
    QTest::newRow("in six days") << QDateTime(QDate(2026, 12, 22), QTime(23, 59), Qt::UTC)
                                 << QStringLiteral("Breaks paused until Tue 23:59");
    QTest::newRow("in seven days") << QDateTime(QDate(2026, 12, 23), QTime(9, 0), Qt::UTC)
                                   << QStringLiteral("Breaks paused until Wed 23 Dec 2026 09:00");
    QTest::newRow("five years on") << QDateTime(QDate(2031, 12, 19), QTime(23, 59), Qt::UTC)
                                   << QStringLiteral("Breaks paused until Fri 19 Dec 2031 23:59");
}

void tst_BreakPolicy::pauseEndShowsItsDateWhenFarOff()
{
    QFETCH(QDateTime, until);
    QFETCH(QString, status);
    FakeClock clock(Start);
    clock.setWall(Start);
    BreakPolicy policy(clock, 10, 120, BreakOptions::allOff(), BreakPause::until(until));
    QCOMPARE(policy.statusText(), status);
}

// A notice that cannot be shown yet (a break is still on the screen) does not run out: its
// time starts when it is shown.
void tst_BreakPolicy::noticeWaitsUntilShown()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 1, 30, only([](BreakOptions &o) { o.preBreakNotice = 20; }));
    const Facts facts;
    QCOMPARE(policy.minuteTick(facts), Action::NoticeDue);
    policy.noticeWaits();
    QVERIFY(policy.noticeWaiting());
    QCOMPARE(policy.nextDeadlineMs(), std::nullopt);
    clock.advance(5 * Minute);
    QCOMPARE(policy.update(facts), Action::None);
    QCOMPARE(policy.minuteTick(facts), Action::None);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Notice);

    policy.noticeShown();
    QVERIFY(!policy.noticeWaiting());
    QCOMPARE(policy.nextDeadlineMs(), std::optional<qint64>(clock.monotonicMs() + 20000));
    clock.advance(19999);
    QCOMPARE(policy.update(facts), Action::None);
    clock.advance(1);
    QCOMPARE(policy.update(facts), Action::BreakDue);
}

void tst_BreakPolicy::deferredBreakSurvivesARestart_data()
{
    QTest::addColumn<int>("postpones");   // postpones before the program ends (-1: a skip)
    QTest::addColumn<int>("downMinutes"); // how long the program is not running
    QTest::addColumn<bool>("restored");
    QTest::addColumn<int>("ticksToNotice"); // after the restart
    QTest::addColumn<bool>("canPostpone");  // at that notice

    QTest::newRow("postponed once") << 1 << 0 << true << 5 << true;
    QTest::newRow("postponed to the limit") << 2 << 0 << true << 5 << false;
    QTest::newRow("postponed, back 3 min later") << 1 << 3 << true << 2 << true;
    QTest::newRow("skipped") << -1 << 0 << true << 10 << true;
    QTest::newRow("skipped, back 4 min later") << -1 << 4 << true << 6 << true;
    // Gone by the time the program is back: the restart counts a fresh interval.
    QTest::newRow("postpone ran out") << 1 << 5 << false << 10 << true;
    QTest::newRow("postpone long gone") << 2 << 60 << false << 10 << true;
}

// The due time and the postpones in a row go through the stored text into a new policy, as
// they do through the file when the resident program starts again.
void tst_BreakPolicy::deferredBreakSurvivesARestart()
{
    QFETCH(int, postpones);
    QFETCH(int, downMinutes);
    QFETCH(bool, restored);
    QFETCH(int, ticksToNotice);
    QFETCH(bool, canPostpone);

    const BreakOptions options = only([](BreakOptions &o) {
        o.preBreakNotice = 30;
        o.postponeMinutes = 5;
        o.maxPostpones = 2;
    });
    const Facts facts;
    FakeClock clock(Start);
    QByteArray stored;
    {
        BreakPolicy policy(clock, 10, 120, options);
        QCOMPARE(policy.nextBreakUtc().value_or(QDateTime()), clock.nowUtc().addSecs(600));
        QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 10);
        QVERIFY(!policy.nextBreakUtc()); // due now: nothing deferred
        if (postpones < 0)
            policy.skip();
        for (int i = 0; i < postpones; ++i) {
            if (i > 0)
                QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 5);
            QVERIFY(policy.postpone());
        }
        const std::optional<QDateTime> due = policy.nextBreakUtc();
        QVERIFY(due);
        QCOMPARE(*due, clock.nowUtc().addSecs(postpones < 0 ? 600 : 300));
        stored = BreakDeferred(*due, policy.postponesInRow()).text();
    }

    clock.advance(downMinutes * Minute);
    BreakPolicy restarted(clock, 10, 120, options);
    const BreakDeferred deferred = BreakDeferred::parse(stored);
    QVERIFY(deferred.isValid());
    QCOMPARE(restarted.restoreDeferred(deferred.dueUtc(), deferred.postponesInRow()), restored);
    QCOMPARE(restarted.postponesInRow(), restored ? std::max(postpones, 0) : 0);
    QCOMPARE(ticksUntil(restarted, clock, facts, Action::NoticeDue, 12), ticksToNotice);
    QCOMPARE(restarted.canPostpone(), canPostpone);
}

void tst_BreakPolicy::deferredBreakIsBounded()
{
    FakeClock clock(Start);
    const Facts facts;
    const BreakOptions options = only([](BreakOptions &o) { o.postponeMinutes = 5; });
    // A time edited a year ahead comes no later than an interval would have put it.
    BreakPolicy farOff(clock, 10, 120, options);
    QVERIFY(farOff.restoreDeferred(clock.nowUtc().addDays(365), 1));
    QCOMPARE(farOff.nextBreakUtc().value_or(QDateTime()), clock.nowUtc().addSecs(600));
    QCOMPARE(ticksUntil(farOff, clock, facts, Action::BreakDue, 12), 10);

    // A pause that holds at start wins: there is no break to bring.
    BreakPolicy paused(clock, 10, 120, options, BreakPause::untilResumed());
    QVERIFY(!paused.restoreDeferred(clock.nowUtc().addSecs(120), 1));
    QCOMPARE(paused.postponesInRow(), 0);
    QVERIFY(!paused.nextBreakUtc());
    QVERIFY(!paused.restoreDeferred(QDateTime(), 1));
}

// "Until tomorrow" ends at DayStart local time of the next day, also across midnight and the
// daylight-saving changes; before DayStart, the night belongs to the day before.
void tst_BreakPolicy::pauseUntilTomorrow_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("dayStart");
    QTest::addColumn<QByteArray>("until");
    auto utc = [](int month, int day, int h, int m) {
        return QDateTime(QDate(2026, month, day), QTime(h, m), Qt::UTC);
    };
    // Berlin: CET +1, CEST +2 from 2026-03-29 02:00 to 2026-10-25 03:00.
    QTest::newRow("evening") << utc(12, 16, 17, 0) << QTime(6, 0) << QByteArray("2026-12-17T05:00:00Z");
    QTest::newRow("just before midnight") << utc(12, 16, 22, 59) << QTime(6, 0)
                                          << QByteArray("2026-12-17T05:00:00Z");
    QTest::newRow("after midnight, before DayStart") << utc(12, 16, 23, 30) << QTime(6, 0)
                                                     << QByteArray("2026-12-17T05:00:00Z");
    QTest::newRow("at DayStart") << utc(12, 17, 5, 0) << QTime(6, 0) << QByteArray("2026-12-18T05:00:00Z");
    QTest::newRow("into summer time") << utc(3, 28, 21, 0) << QTime(6, 0)
                                      << QByteArray("2026-03-29T04:00:00Z");
    QTest::newRow("into winter time") << utc(10, 24, 20, 0) << QTime(6, 0)
                                      << QByteArray("2026-10-25T05:00:00Z");
    QTest::newRow("DayStart in the skipped hour") << utc(3, 28, 21, 0) << QTime(2, 30)
                                                  << QByteArray("2026-03-29T01:00:00Z");
    QTest::newRow("DayStart in the doubled hour") << utc(10, 24, 20, 0) << QTime(2, 30)
                                                  << QByteArray("2026-10-25T00:30:00Z");
}

void tst_BreakPolicy::pauseUntilTomorrow()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, dayStart);
    QFETCH(QByteArray, until);
    FakeClock clock(Start);
    const QTimeZone berlin("Europe/Berlin");
    QVERIFY(berlin.isValid());
    clock.setZone(berlin);
    clock.setWall(now);
    BreakOptions o = BreakOptions::allOff();
    o.dayStart = dayStart;
    BreakPolicy policy(clock, 10, 120, o);
    policy.pauseUntilTomorrow();
    QCOMPARE(policy.pause().text(), until);
}

// Asleep counts like away: a sleep of a break's length is a break, a shorter one only a stop;
// with natural breaks off the count goes on where it was.
void tst_BreakPolicy::sleep_data()
{
    QTest::addColumn<int>("naturalBreak");
    QTest::addColumn<qint64>("reportedMs"); // -1: the wall clock says
    QTest::addColumn<int>("wallSeconds");
    QTest::addColumn<bool>("natural");
    QTest::newRow("long, reported") << 1 << qint64(3600000) << 3600 << true;
    QTest::newRow("long, from the wall clock") << 1 << qint64(-1) << 3600 << true;
    QTest::newRow("short") << 1 << qint64(60000) << 60 << false;
    QTest::newRow("long, natural breaks off") << 0 << qint64(3600000) << 3600 << false;
}

void tst_BreakPolicy::sleep()
{
    QFETCH(int, naturalBreak);
    QFETCH(qint64, reportedMs);
    QFETCH(int, wallSeconds);
    QFETCH(bool, natural);
    FakeClock clock(Start);
    BreakOptions o = BreakOptions::allOff();
    o.naturalBreak = naturalBreak;
    o.awayAfter = 60;
    BreakPolicy policy(clock, 45, 120, o);
    const Facts facts;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 20), -1);
    policy.aboutToSleep();
    clock.stepWall(wallSeconds * 1000LL); // the monotonic clock stands still asleep
    QCOMPARE(policy.resumed(reportedMs, facts), natural ? Action::NaturalBreakTaken : Action::None);
    QCOMPARE(policy.position(), natural ? 0 : 20);
}

// Without logind a sleep shows only as the gap between the boot-time and monotonic clocks, seen
// at the next minute; with logind, whichever of the two comes first counts it, and only once.
void tst_BreakPolicy::sleepSeenInTheClocks_data()
{
    QTest::addColumn<int>("announced"); // 0: no logind; 1: resumed() before the minute; 2: after
    QTest::addColumn<qint64>("sleptMs");
    QTest::addColumn<bool>("natural");
    QTest::newRow("long, no logind") << 0 << qint64(3600000) << true;
    QTest::newRow("short, no logind") << 0 << qint64(60000) << false;
    QTest::newRow("a few hundred ms of clock noise") << 0 << qint64(400) << false;
    QTest::newRow("long, logind first") << 1 << qint64(3600000) << true;
    QTest::newRow("long, logind after the minute") << 2 << qint64(3600000) << true;
    QTest::newRow("short, logind after the minute") << 2 << qint64(60000) << false;
}

void tst_BreakPolicy::sleepSeenInTheClocks()
{
    QFETCH(int, announced);
    QFETCH(qint64, sleptMs);
    QFETCH(bool, natural);
    FakeClock clock(Start);
    // Suspends before the start are none of our business; the day starts as in the others.
    clock.suspend(5 * 3600000);
    clock.setWall(Start);
    BreakOptions o = BreakOptions::allOff();
    o.naturalBreak = 1;
    o.awayAfter = 60;
    BreakPolicy policy(clock, 45, 120, o);
    const Facts facts;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::BreakDue, 20), -1);
    QCOMPARE(policy.position(), 20);

    if (announced != 0)
        policy.aboutToSleep();
    clock.suspend(sleptMs);
    if (announced == 1)
        QCOMPARE(policy.resumed(sleptMs, facts),
                 natural ? Action::NaturalBreakTaken : Action::None);
    clock.advance(Minute);
    const Action tick = policy.minuteTick(facts);
    if (announced == 1) {
        QCOMPARE(tick, Action::Counted);
        QCOMPARE(policy.position(), natural ? 1 : 21);
    } else {
        QCOMPARE(tick, natural ? Action::NaturalBreakTaken : Action::Counted);
        QCOMPARE(policy.position(), natural ? 0 : 21);
    }
    if (announced == 2) {
        const int before = policy.position();
        QCOMPARE(policy.resumed(sleptMs, facts), Action::None);
        QCOMPARE(policy.position(), before);
    }
}

// Which breaks come over a stretch of work, minute by minute: a short one every
// ShortBreakEvery minutes, none within half that of a picture break (the picture break takes
// a minute they share), and both counts from 0 after every picture break.
void tst_BreakPolicy::shortBreaksBetweenPictureBreaks_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected"); // "<minute><S|B> ..."

    QTest::newRow("off") << 45 << 0 << 90 << "45B 90B";
    QTest::newRow("one between, the next too close") << 45 << 20 << 90 << "20S 45B 65S 90B";
    QTest::newRow("two between, the third shares the picture break's minute")
        << 30 << 10 << 60 << "10S 20S 30B 40S 50S 60B";
    QTest::newRow("exactly half the interval before: left out") << 45 << 30 << 90 << "45B 90B";
    QTest::newRow("a minute more than half: it comes") << 46 << 30 << 92 << "30S 46B 76S 92B";
    QTest::newRow("longer than the picture breaks' interval: never") << 10 << 20 << 30
                                                                     << "10B 20B 30B";
}

void tst_BreakPolicy::shortBreaksBetweenPictureBreaks()
{
    QFETCH(int, interval);
    QFETCH(int, every);
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    FakeClock clock(Start);
    BreakPolicy policy(clock, interval, 120, only([](BreakOptions &) {}));
    BreakOptions options = BreakOptions::allOff();
    options.shortBreakEvery = every;
    options.shortBreakNotice = 0;
    policy.setOptions(options);
    const Facts facts;
    QStringList came;
    for (int m = 1; m <= minutes; ++m) {
        clock.advance(Minute);
        const Action a = policy.minuteTick(facts);
        if (a == Action::BreakDue)
            came << QString::number(m) + (policy.kind() == BreakPolicy::Kind::Short ? "S" : "B");
        else
            QVERIFY2(a == Action::Counted || a == Action::ShortLeftOut,
                     qPrintable(QStringLiteral("minute %1: action %2").arg(m).arg(int(a))));
    }
    QCOMPARE(came.join(QLatin1Char(' ')), expected);
}

// A short break has its own notice length and its own words, is held, postponed and skipped
// as a break is, and neither its postpone nor its skip touches the picture break's count or
// its stored time.
void tst_BreakPolicy::shortBreakGoesTheBreaksWay()
{
    FakeClock clock(Start);
    BreakOptions options = only([](BreakOptions &o) {
        o.preBreakNotice = 30;
        o.postponeMinutes = 5;
        o.maxPostpones = 1;
        o.holdFullscreen = 1;
        o.shortBreakEvery = 10;
        o.shortBreakSeconds = 20;
        o.shortBreakNotice = 10;
    });
    BreakPolicy policy(clock, 60, 120, options);
    const Facts facts;
    QCOMPARE(policy.statusText(), QStringLiteral("Next short break in 10 min"));
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 20), 10);
    QCOMPARE(policy.kind(), BreakPolicy::Kind::Short);
    QCOMPARE(policy.noticeEndMs(), clock.monotonicMs() + 10000);
    QCOMPARE(policy.statusText(), QStringLiteral("Short break in 10 s"));
    QCOMPARE(policy.seconds(BreakPolicy::Kind::Short), 20);

    // Postponed: five minutes, and nothing a restart would bring back as a picture break.
    QVERIFY(policy.postpone());
    QCOMPARE(policy.statusText(), QStringLiteral("Short break postponed: in 5 min"));
    QCOMPARE(policy.nextBreakUtc(), std::nullopt);
    clock.advance(5 * Minute);
    Facts fullscreen;
    fullscreen.fullscreen = Known::Yes;
    QCOMPARE(policy.update(fullscreen), Action::BreakHeld);
    QCOMPARE(policy.statusText(), QStringLiteral("Short break held: full-screen window"));
    QCOMPARE(policy.update(facts), Action::NoticeDue);
    QVERIFY(!policy.canPostpone()); // one in a row was allowed

    // Skipped: the short count starts again, the picture break's count goes on.
    const int position = policy.position();
    QVERIFY(position > 0);
    policy.skip();
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
    QCOMPARE(policy.position(), position);
    QCOMPARE(policy.shortCountdown().position(), 0);
    QCOMPARE(policy.statusText(), QStringLiteral("Next short break in 10 min"));

    // Taken from its notice: a short break starts, the picture break still counts on.
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 20), 10);
    QCOMPARE(policy.startNow(), Action::BreakDue);
    QCOMPARE(policy.kind(), BreakPolicy::Kind::Short);
    QCOMPARE(policy.position(), position + 10);
}

// A short break held (or in its notice) when the picture break falls due gives way to it:
// one break, the picture break, with its own notice.
void tst_BreakPolicy::pictureBreakTakesAWaitingShortOnesPlace()
{
    FakeClock clock(Start);
    BreakPolicy policy(clock, 15, 120, only([](BreakOptions &o) {
                           o.preBreakNotice = 30;
                           o.holdFullscreen = 1;
                           o.shortBreakEvery = 5;
                           o.shortBreakNotice = 10;
                       }));
    Facts fullscreen;
    fullscreen.fullscreen = Known::Yes;
    QCOMPARE(ticksUntil(policy, clock, fullscreen, Action::BreakHeld, 10), 5);
    QCOMPARE(policy.kind(), BreakPolicy::Kind::Short);
    // The picture break's minutes go on counting while the short one waits.
    QCOMPARE(ticksUntil(policy, clock, fullscreen, Action::BreakHeld, 20), 10);
    QCOMPARE(policy.kind(), BreakPolicy::Kind::Break);
    QCOMPARE(policy.statusText(), QStringLiteral("Break held: full-screen window"));
    QCOMPARE(policy.update(Facts()), Action::NoticeDue);
    QCOMPARE(policy.noticeEndMs(), clock.monotonicMs() + 30000);
    clock.advance(30000);
    QCOMPARE(policy.update(Facts()), Action::BreakDue);
    QCOMPARE(policy.kind(), BreakPolicy::Kind::Break);
    QCOMPARE(policy.shortCountdown().position(), 0);
}

// Away for at least a short break's length is one: its count starts again, and one waiting
// is done with; a shorter absence changes nothing, and only a picture break's length
// restarts the picture break's count.
void tst_BreakPolicy::absenceAsLongAsAShortBreak_data()
{
    QTest::addColumn<bool>("shortWaiting"); // away during a short break's notice
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<int>("shortPositionAfter");
    QTest::addColumn<int>("positionAfter");
    QTest::addColumn<bool>("noticeAgain");

    QTest::newRow("shorter than a short break") << false << 15 << 3 << 3 << false;
    QTest::newRow("a short break's length") << false << 20 << 0 << 3 << false;
    QTest::newRow("a picture break's length") << false << 120 << 0 << 0 << false;
    QTest::newRow("notice waiting, shorter") << true << 15 << 0 << 4 << true;
    QTest::newRow("notice waiting, a short break's length") << true << 30 << 0 << 4 << false;
}

void tst_BreakPolicy::absenceAsLongAsAShortBreak()
{
    QFETCH(bool, shortWaiting);
    QFETCH(int, awaySeconds);
    QFETCH(int, shortPositionAfter);
    QFETCH(int, positionAfter);
    QFETCH(bool, noticeAgain);
    FakeClock clock(Start);
    BreakPolicy policy(clock, 45, 120, only([](BreakOptions &o) {
                           o.naturalBreak = 1;
                           o.awayAfter = 5;
                           o.shortBreakEvery = 4;
                           o.shortBreakSeconds = 20;
                           o.shortBreakNotice = 60;
                       }));
    const Facts here;
    QCOMPARE(ticksUntil(policy, clock, here, Action::NoticeDue, shortWaiting ? 4 : 3),
             shortWaiting ? 4 : -1);
    Facts away;
    away.locked = Known::Yes;
    QCOMPARE(policy.update(away), Action::Stopped);
    clock.advance(qint64(awaySeconds) * 1000);
    policy.update(away);
    QCOMPARE(policy.update(here), noticeAgain ? Action::NoticeDue : Action::None);
    QCOMPARE(policy.shortCountdown().position(), shortPositionAfter);
    QCOMPARE(policy.position(), positionAfter);
    QCOMPARE(policy.phase(), noticeAgain ? BreakPolicy::Phase::Notice : BreakPolicy::Phase::Counting);
}

// The break on the screen may be put off once more while the postpones in a row it came with
// leave one, and then comes again as the same kind; a break asked for from the tray cannot.
void tst_BreakPolicy::startedBreakIsPostponedFromItsScreen_data()
{
    QTest::addColumn<int>("postponedBefore"); // from the notice, before it started
    QTest::addColumn<int>("maxPostpones");
    QTest::addColumn<bool>("shortBreak");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("picture break, none before") << 0 << 2 << false << true;
    QTest::newRow("picture break, one left") << 1 << 2 << false << true;
    QTest::newRow("picture break, none left") << 2 << 2 << false << false;
    QTest::newRow("no postponing at all") << 0 << 0 << false << false;
    QTest::newRow("short break") << 0 << 1 << true << true;
}

void tst_BreakPolicy::startedBreakIsPostponedFromItsScreen()
{
    QFETCH(int, postponedBefore);
    QFETCH(int, maxPostpones);
    QFETCH(bool, shortBreak);
    QFETCH(bool, allowed);
    FakeClock clock(Start);
    BreakOptions options = only([](BreakOptions &o) {
        o.preBreakNotice = 30;
        o.postponeMinutes = 5;
        o.shortBreakNotice = 10;
    });
    options.maxPostpones = maxPostpones;
    options.shortBreakEvery = shortBreak ? 10 : 0;
    BreakPolicy policy(clock, shortBreak ? 45 : 10, 120, options);
    const Facts facts;
    QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 10);
    for (int p = 0; p < postponedBefore; ++p) {
        QVERIFY(policy.postpone());
        QCOMPARE(ticksUntil(policy, clock, facts, Action::NoticeDue, 10), 5);
    }
    QVERIFY(!policy.canPostponeStarted()); // nothing has started yet
    QCOMPARE(policy.startNow(), Action::BreakDue);
    const BreakPolicy::Kind kind = policy.kind();
    QCOMPARE(kind, shortBreak ? BreakPolicy::Kind::Short : BreakPolicy::Kind::Break);
    QCOMPARE(policy.canPostponeStarted(), allowed);
    QCOMPARE(policy.postponeStarted(), allowed);
    if (!allowed) {
        QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
        return;
    }
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Postponed);
    QCOMPARE(policy.postponesInRow(), postponedBefore + 1);
    QVERIFY(!policy.canPostponeStarted()); // once per break on the screen
    clock.advance(5 * Minute);
    QCOMPARE(policy.update(facts), Action::NoticeDue);
    QCOMPARE(policy.kind(), kind);
    QCOMPARE(policy.startNow(), Action::BreakDue);
    // The tray's "Take a break now" starts a break nobody may postpone from its screen.
    policy.breakTakenNow();
    QVERIFY(!policy.canPostponeStarted());
}

QTEST_GUILESS_MAIN(tst_BreakPolicy)
#include "tst_BreakPolicy.moc"

namespace {

// A wall time in Berlin (CET +1, CEST +2 from 2026-03-29 02:00 to 2026-10-25 03:00);
// 2026-12-14 is a Monday.
QDateTime berlin(int month, int day, int h, int m)
{
    return QDateTime(QDate(2026, month, day), QTime(h, m), QTimeZone("Europe/Berlin"));
}

// A clock at `now`, reckoning days in Berlin.
void setBerlin(FakeClock &clock, const QDateTime &now)
{
    clock.setZone(QTimeZone("Europe/Berlin"));
    clock.setWall(now.toUTC());
}

BreakOptions hoursOnly(const QString &hours)
{
    BreakOptions o = BreakOptions::allOff();
    o.workingHours = hours;
    return o;
}

} // namespace

// Where the policy stands at a moment, and when it must look again: at the hours' end while
// inside, at their next start while outside (a minute's poll would be up to 60 s late), also
// across a clock change; unreadable hours count as always.
void tst_BreakPolicy::workingHoursEdges_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<int>("deadlineMinutes"); // -1: none
    QTest::addColumn<QString>("status");

    const QString week = QStringLiteral("Mon-Fri 08:00-18:00");
    QTest::newRow("at work: the end is the deadline")
        << week << berlin(12, 14, 17, 30) << false << 30 << "Next break in 10 min";
    QTest::newRow("before work") << week << berlin(12, 14, 7, 0) << true << 60
                                 << "Outside working hours until Mon 08:00";
    QTest::newRow("Friday evening") << week << berlin(12, 18, 19, 0) << true << 61 * 60
                                    << "Outside working hours until Mon 08:00";
    QTest::newRow("the night before the spring change is an hour shorter")
        << "08:00-18:00" << berlin(3, 28, 19, 0) << true << 12 * 60
        << "Outside working hours until Sun 08:00";
    QTest::newRow("the night before the autumn change is an hour longer")
        << "08:00-18:00" << berlin(10, 24, 19, 0) << true << 14 * 60
        << "Outside working hours until Sun 08:00";
    QTest::newRow("night shift after midnight")
        << "22:00-06:00" << berlin(12, 15, 1, 0) << false << 5 * 60 << "Next break in 10 min";
    QTest::newRow("unreadable hours are always")
        << "Mon-Fry 08:00-18:00" << berlin(12, 14, 7, 0) << false << -1
        << "Next break in 10 min";
    QTest::newRow("empty is always") << "" << berlin(12, 14, 7, 0) << false << -1
                                     << "Next break in 10 min";
}

void tst_BreakPolicy::workingHoursEdges()
{
    QFETCH(QString, hours);
    QFETCH(QDateTime, now);
    QFETCH(bool, outside);
    QFETCH(int, deadlineMinutes);
    QFETCH(QString, status);
    FakeClock clock(Start);
    setBerlin(clock, now);
    BreakPolicy policy(clock, 10, 120, hoursOnly(hours));
    QCOMPARE(policy.phase() == BreakPolicy::Phase::OutsideHours, outside);
    QCOMPARE(policy.statusText(), status);
    const std::optional<qint64> deadline = policy.nextDeadlineMs();
    QCOMPARE(deadline.has_value(), deadlineMinutes >= 0);
    if (deadline)
        QCOMPARE(*deadline - clock.monotonicMs(), deadlineMinutes * Minute);
    // Outside nothing is due and nothing can be brought back from a restart.
    QCOMPARE(policy.nextBreakUtc().has_value(), !outside);
    if (outside)
        QVERIFY(!policy.restoreDeferred(clock.nowUtc().addSecs(60), 0));
}

// The count stops at the hours' end, stands still through the night whatever the minutes,
// and begins afresh at the next start.
void tst_BreakPolicy::workingHoursStopTheCount()
{
    FakeClock clock(Start);
    setBerlin(clock, berlin(12, 14, 8, 50));
    BreakPolicy policy(clock, 45, 120, hoursOnly(QStringLiteral("Mon-Fri 08:00-09:00")));
    const Facts facts;
    for (int t = 0; t < 5; ++t) {
        clock.advance(Minute);
        QCOMPARE(policy.minuteTick(facts), Action::Counted);
    }
    QCOMPARE(policy.minutesLeft(), 40);
    // The deadline is the end to the millisecond.
    QCOMPARE(policy.nextDeadlineMs(), clock.monotonicMs() + 5 * Minute);
    clock.advance(5 * Minute);
    QCOMPARE(policy.update(facts), Action::HoursEnded);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::OutsideHours);
    QCOMPARE(policy.statusText(), QStringLiteral("Outside working hours until Tue 08:00"));
    QCOMPARE(policy.nextDeadlineMs(), clock.monotonicMs() + 23 * 60 * Minute);
    // A whole night of minutes counts nothing and brings no break.
    for (int t = 0; t < 23 * 60 - 1; ++t) {
        clock.advance(Minute);
        QCOMPARE(policy.minuteTick(facts), Action::None);
    }
    QCOMPARE(policy.minutesLeft(), 45);
    clock.advance(Minute);
    QCOMPARE(policy.update(facts), Action::HoursBegun);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
    QCOMPARE(policy.statusText(), QStringLiteral("Next break in 45 min"));
    clock.advance(Minute);
    QCOMPARE(policy.minuteTick(facts), Action::Counted);
    QCOMPARE(policy.minutesLeft(), 44);
}

// A break in its notice, held, or postponed when the hours end is not carried into the next
// morning: nothing comes at its old time, and the hours begin with a whole interval.
void tst_BreakPolicy::breakDueAtTheEndIsDropped_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("notice up") << "notice";
    QTest::newRow("held") << "held";
    QTest::newRow("postponed") << "postponed";
}

void tst_BreakPolicy::breakDueAtTheEndIsDropped()
{
    QFETCH(QString, state);
    FakeClock clock(Start);
    setBerlin(clock, berlin(12, 14, 8, 40));
    BreakOptions o = hoursOnly(QStringLiteral("08:00-09:00"));
    o.preBreakNotice = 20 * 60;
    o.postponeMinutes = 15;
    o.maxPostpones = 2;
    o.holdLocked = 1;
    BreakPolicy policy(clock, 10, 120, o);
    Facts facts;
    if (state == QLatin1String("held"))
        facts.locked = Known::Yes;
    QCOMPARE(ticksUntil(policy, clock, facts,
                        state == QLatin1String("held") ? Action::BreakHeld : Action::NoticeDue, 10),
             10);
    if (state == QLatin1String("postponed"))
        QVERIFY(policy.postpone());
    // 08:50: every state above would bring its break after 09:00.
    const std::optional<qint64> edge = policy.nextDeadlineMs();
    QVERIFY(edge);
    QCOMPARE(*edge - clock.monotonicMs(), 10 * Minute);
    clock.advance(10 * Minute);
    QCOMPARE(policy.update(facts), Action::HoursEnded);
    QVERIFY(!policy.canPostpone());
    QVERIFY(!policy.noticeEndMs());
    // Through the old notice end, the postpone's end and any hold cap: nothing comes.
    for (int t = 0; t < 60; ++t) {
        clock.advance(Minute);
        const Action action = policy.minuteTick(facts);
        QVERIFY2(action == Action::None, qPrintable(QString::number(int(action))));
    }
    clock.setWall(berlin(12, 15, 8, 0).toUTC());
    QCOMPARE(policy.update(facts), Action::HoursBegun);
    QCOMPARE(policy.minutesLeft(), 10);
}
