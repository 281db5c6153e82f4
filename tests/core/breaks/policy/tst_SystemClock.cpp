#include "core/breaks/BreakPolicy.h"
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTest>

// The program's own clock, read for real. Every other test of the break logic runs on a fake
// clock, which cannot tell that the real one stands still: a clock that returned the moment it
// was made once passed them all while no break came after a notice.
class tst_SystemClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void monotonicTimeMovesWithTheWorld();
    void suspendedTimeNeverGoesBack();
    void wallTimeIsNow();
    void noticeOnTheRealClockEndsInABreak();
};

void tst_SystemClock::monotonicTimeMovesWithTheWorld()
{
    const Clock &clock = Clock::system();
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 first = clock.monotonicMs();
    // Two independent readings of the same stretch of time: Qt's elapsed timer and ours.
    QTRY_VERIFY_WITH_TIMEOUT(elapsed.elapsed() >= 200, 10000);
    const qint64 moved = clock.monotonicMs() - first;
    QVERIFY2(moved >= 200, qPrintable(QStringLiteral("moved %1 ms").arg(moved)));
    // And it never runs ahead of what a timer started after the first reading has seen.
    QVERIFY2(moved <= elapsed.elapsed() + 1, qPrintable(QStringLiteral("moved %1 ms").arg(moved)));
    // The boot-time clock moves with it while the machine is awake.
    const qint64 boot = clock.bootTimeMs();
    QTRY_VERIFY_WITH_TIMEOUT(clock.bootTimeMs() > boot, 10000);
}

void tst_SystemClock::suspendedTimeNeverGoesBack()
{
    const Clock &clock = Clock::system();
    qint64 last = clock.suspendedMs();
    QVERIFY(last >= 0);
    // The two system clocks are read one after the other; their difference must not wobble
    // below an earlier reading, or a sleep would be counted from noise.
    for (int i = 0; i < 100000; ++i) {
        const qint64 now = clock.suspendedMs();
        QVERIFY2(now >= last, qPrintable(QStringLiteral("%1 after %2").arg(now).arg(last)));
        last = now;
    }
}

void tst_SystemClock::wallTimeIsNow()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = Clock::system().nowUtc();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(now.timeSpec(), Qt::UTC);
    QVERIFY(before <= now && now <= after);
}

// The whole road from a notice to its break on the real clock: the policy names the moment
// the notice runs out, and once the clock has passed it the break comes.
void tst_SystemClock::noticeOnTheRealClockEndsInABreak()
{
    BreakOptions options = BreakOptions::allOff();
    options.preBreakNotice = 2;
    BreakPolicy policy(Clock::system(), 1, 30, options);
    const BreakPolicy::Facts facts;
    QCOMPARE(policy.minuteTick(facts), BreakPolicy::Action::NoticeDue);
    const std::optional<qint64> deadline = policy.nextDeadlineMs();
    QVERIFY(deadline);
    const qint64 wait = *deadline - Clock::system().monotonicMs();
    QVERIFY2(wait > 1000 && wait <= 2000, qPrintable(QStringLiteral("%1 ms").arg(wait)));
    QCOMPARE(policy.update(facts), BreakPolicy::Action::None);
    QTRY_VERIFY_WITH_TIMEOUT(Clock::system().monotonicMs() >= *deadline, 20000);
    QCOMPARE(policy.update(facts), BreakPolicy::Action::BreakDue);
    QCOMPARE(policy.phase(), BreakPolicy::Phase::Counting);
}

QTEST_GUILESS_MAIN(tst_SystemClock)
#include "tst_SystemClock.moc"
