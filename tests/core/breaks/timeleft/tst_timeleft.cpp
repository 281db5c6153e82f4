/*
 * Checks how TimeLeft::text turns a count of seconds into minutes and two-digit seconds, one table
 * row per case.
 */
#include "core/breaks/TimeLeft.h"

#include <QTest>

class TestTimeLeft : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
};

void TestTimeLeft::text_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
    QTest::newRow("seconds padded") << qint64(5) << QStringLiteral("0:05");
    QTest::newRow("minute boundary") << qint64(60) << QStringLiteral("1:00");
    QTest::newRow("just under a minute") << qint64(59) << QStringLiteral("0:59");
    QTest::newRow("default break") << qint64(120) << QStringLiteral("2:00");
    // Minutes are not carried into hours: 5400 / 60 gives 90, shown as it is.
    QTest::newRow("hours stay minutes") << qint64(5400) << QStringLiteral("90:00");
    QTest::newRow("negative is none left") << qint64(-3) << QStringLiteral("0:00");
    // 6000000000 does not fit in 32 bits, so the seconds must stay 64-bit until divided by 60,
    // which gives 100000000 minutes.
    QTest::newRow("beyond 32 bits") << qint64(6000000000) << QStringLiteral("100000000:00");
}

void TestTimeLeft::text()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(TimeLeft::text(seconds), expected);
}

QTEST_GUILESS_MAIN(TestTimeLeft)
#include "tst_timeleft.moc"
