/*
 * Drives BreakCountdown one tick at a time and checks on which ticks it reports a launch. A table
 * covers ordinary, zero, negative and large intervals over several rounds, and a separate test
 * restarts a countdown partway through.
 */
#include "BreakCountdown.h"

#include <QTest>

class TestBreakCountdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launchesOnTheNthTick_data();
    void launchesOnTheNthTick();
    void restartCountsFromZero();
};

void TestBreakCountdown::launchesOnTheNthTick_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("launchTicks");
    QTest::addColumn<int>("maximum");

    // 95 ticks run five past the third launch, so a count that failed to start over after 30 would
    // show up.
    QTest::newRow("30 minutes") << 30 << 95 << QList<int>{30, 60, 90} << 30;
    QTest::newRow("1 minute") << 1 << 3 << QList<int>{1, 2, 3} << 1;
    QTest::newRow("0 launches every minute") << 0 << 3 << QList<int>{1, 2, 3} << 0;
    QTest::newRow("negative counts as 0") << -5 << 3 << QList<int>{1, 2, 3} << 0;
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
        // A launching tick must already have wrapped the position below the maximum. With maximum
        // 0 the bound becomes 1, so the position has to stay 0.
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
    // Had the two ticks before the restart been kept, this one would launch.
    QVERIFY(!countdown.tick());
    QVERIFY(!countdown.tick());
    QVERIFY(countdown.tick());
}

QTEST_GUILESS_MAIN(TestBreakCountdown)
#include "tst_breakcountdown.moc"
