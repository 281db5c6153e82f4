/*
 * Runs BreakCountdown minute by minute: one tick() is one minute, and true means that a break is
 * due. The position climbs from 0 and is back at 0 after the tick that brings a break, while the
 * maximum is the interval with negative values taken as 0. Besides plain running, the tests
 * restart the count and change the interval in the middle of it.
 */
#include "core/breaks/BreakCountdown.h"

#include <QTest>

class TestBreakCountdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launchesOnTheNthTick_data();
    void launchesOnTheNthTick();
    void restartCountsFromZero();
    void newIntervalKeepsTheCount_data();
    void newIntervalKeepsTheCount();
};

void TestBreakCountdown::launchesOnTheNthTick_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("launchTicks");
    QTest::addColumn<int>("maximum");

    // Five ticks past the third break show that nothing comes early after 90.
    QTest::newRow("30 minutes") << 30 << 95 << QList<int>{30, 60, 90} << 30;
    QTest::newRow("1 minute") << 1 << 3 << QList<int>{1, 2, 3} << 1;
    // Launches like an interval of 1; only the maximum, 0 instead of 1, tells the two apart.
    QTest::newRow("0 launches every minute") << 0 << 3 << QList<int>{1, 2, 3} << 0;
    QTest::newRow("negative counts as 0") << -5 << 3 << QList<int>{1, 2, 3} << 0;
    // The interval is used as stored, not cut down to a smaller limit.
    QTest::newRow("stored beyond the window's range") << 500 << 1000 << QList<int>{500, 1000} << 500;
}

void TestBreakCountdown::launchesOnTheNthTick()
{
    QFETCH(int, interval);
    QFETCH(int, ticks);
    QFETCH(QList<int>, launchTicks);
    QFETCH(int, maximum);

    BreakCountdown countdown(interval);
    QCOMPARE(countdown.maximum(), maximum);
    QCOMPARE(countdown.position(), 0);
    QList<int> launched;
    for (int t = 1; t <= ticks; ++t) {
        if (countdown.tick())
            launched.append(t);
        QVERIFY(countdown.position() >= 0);
        // The position is already reset on the tick that launches. With a maximum of 0 the bound
        // becomes 1, so the position has to stay 0.
        QVERIFY(countdown.position() < qMax(maximum, 1));
    }
    QCOMPARE(launched, launchTicks);
}

void TestBreakCountdown::restartCountsFromZero()
{
    BreakCountdown countdown(3);
    QVERIFY(!countdown.tick());
    QVERIFY(!countdown.tick());
    QCOMPARE(countdown.minutesLeft(), 1);
    countdown.restart();
    QCOMPARE(countdown.position(), 0);
    QCOMPARE(countdown.minutesLeft(), 3);
    QVERIFY(!countdown.tick());
    QVERIFY(!countdown.tick());
    // Two ticks came before the restart; had they still counted, the first tick after it would
    // have been due.
    QVERIFY(countdown.tick());
}

// Minutes counted before the settings changed still count toward the new interval; a count
// that already reached it brings the break at the next tick, never at once and never later.
void TestBreakCountdown::newIntervalKeepsTheCount_data()
{
    QTest::addColumn<int>("oldInterval");
    QTest::addColumn<int>("counted");
    QTest::addColumn<int>("newInterval");
    QTest::addColumn<int>("minutesLeft");
    QTest::addColumn<int>("dueAtTick"); // ticks after the change
    QTest::addColumn<int>("position");  // right after the change

    // 10 of 60 minutes are counted, which leaves 50.
    QTest::newRow("longer") << 45 << 10 << 60 << 50 << 50 << 10;
    QTest::newRow("shorter, not reached") << 45 << 10 << 30 << 20 << 20 << 10;
    QTest::newRow("shorter, one minute to go") << 45 << 29 << 30 << 1 << 1 << 29;
    // Here the position equals the maximum, which ticking alone never produces; it lasts until the
    // next tick.
    QTest::newRow("shorter, exactly reached") << 45 << 30 << 30 << 1 << 1 << 30;
    // The 40 counted minutes are cut to the new maximum of 30, and one minute is still left.
    QTest::newRow("shorter, passed") << 45 << 40 << 30 << 1 << 1 << 30;
    QTest::newRow("to 0") << 45 << 40 << 0 << 1 << 1 << 0;
    QTest::newRow("negative counts as 0") << 45 << 3 << -2 << 1 << 1 << 0;
    QTest::newRow("from 0") << 0 << 0 << 30 << 30 << 30 << 0;
    QTest::newRow("same") << 45 << 44 << 45 << 1 << 1 << 44;
}

void TestBreakCountdown::newIntervalKeepsTheCount()
{
    QFETCH(int, oldInterval);
    QFETCH(int, counted);
    QFETCH(int, newInterval);
    QFETCH(int, minutesLeft);
    QFETCH(int, dueAtTick);
    QFETCH(int, position);

    BreakCountdown countdown(oldInterval);
    // The old interval must not run out while counting, so a row needs `counted` below
    // `oldInterval`, as 44 is below 45.
    for (int t = 0; t < counted; ++t)
        QVERIFY(!countdown.tick());
    countdown.setInterval(newInterval);
    QCOMPARE(countdown.maximum(), qMax(newInterval, 0));
    QCOMPARE(countdown.position(), position);
    QCOMPARE(countdown.minutesLeft(), minutesLeft);

    int due = 0;
    // Stops at the first break, so one that comes early gives a smaller number and one that is
    // missing leaves 0.
    for (int t = 1; t <= dueAtTick && !due; ++t) {
        if (countdown.tick())
            due = t;
    }
    QCOMPARE(due, dueAtTick);
    // After that break, whole new intervals.
    QCOMPARE(countdown.position(), 0);
    // An interval of 0 still has one minute left, because the break comes with the next tick.
    QCOMPARE(countdown.minutesLeft(), qMax(newInterval, 1));
}

QTEST_GUILESS_MAIN(TestBreakCountdown)
#include "tst_breakcountdown.moc"
