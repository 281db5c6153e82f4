/*
 * Feeds word lists to ShowRequest::parse and checks the numbers it takes and the words it leaves
 * out. Each data row gives the words, the expected seconds and minutes, and the expected
 * leftovers; the parse test runs once per row and also holds isShort, offersPostpone and
 * ignoredLine to those values. The last test pins the exact wording of the log line. Nothing is
 * shared between rows, so a new case needs only a new row.
 */
#include "show/ShowRequest.h"

#include <QTest>

// What the words after "ShowTime" ask of a break. The resident program writes them, but a
// break must come whatever they say: a word that does not read is left out and named, and
// the rest still counts.
class tst_ShowRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void ignoredLineNamesWhatWasLeftOut();
};

void tst_ShowRequest::parse_data()
{
    QTest::addColumn<QByteArrayList>("words");
    QTest::addColumn<int>("shortSeconds");
    QTest::addColumn<int>("postponeMinutes");
    // In word order; a keyword and the value refused with it form one entry, joined by a space.
    QTest::addColumn<QStringList>("ignored");

    QTest::newRow("plain break") << QByteArrayList{} << 0 << 0 << QStringList{};
    QTest::newRow("short") << QByteArrayList{"short", "20"} << 20 << 0 << QStringList{};
    QTest::newRow("postpone") << QByteArrayList{"postpone", "5"} << 0 << 5 << QStringList{};
    QTest::newRow("both") << QByteArrayList{"short", "20", "postpone", "5"} << 20 << 5
                          << QStringList{};
    QTest::newRow("longest short break") << QByteArrayList{"short", "3600"} << 3600 << 0
                                         << QStringList{};
    QTest::newRow("longest postpone") << QByteArrayList{"postpone", "720"} << 0 << 720
                                      << QStringList{};
    // What the resident program never writes: left out, never a reason for no break.
    QTest::newRow("unknown word") << QByteArrayList{"later"} << 0 << 0 << QStringList{"later"};
    QTest::newRow("unknown word between") << QByteArrayList{"short", "20", "x", "postpone", "5"}
                                          << 20 << 5 << QStringList{"x"};
    QTest::newRow("short without number") << QByteArrayList{"short"} << 0 << 0
                                          << QStringList{"short"};
    // A keyword is not taken as the missing number: "short" is left out alone, and "postpone"
    // still gets its 5.
    QTest::newRow("short, then postpone") << QByteArrayList{"short", "postpone", "5"} << 0 << 5
                                          << QStringList{"short"};
    QTest::newRow("zero seconds") << QByteArrayList{"short", "0"} << 0 << 0
                                  << QStringList{"short 0"};
    QTest::newRow("not a number") << QByteArrayList{"postpone", "five"} << 0 << 0
                                  << QStringList{"postpone five"};
    QTest::newRow("unit glued on") << QByteArrayList{"postpone", "5min"} << 0 << 0
                                   << QStringList{"postpone 5min"};
    // QByteArray::toInt would read "+20" as 20, so this row fails if parsing relies on that
    // conversion alone.
    QTest::newRow("plus sign") << QByteArrayList{"short", "+20"} << 0 << 0
                               << QStringList{"short +20"};
    // One past the longest allowed: dropped to 0, not clamped to 3600.
    QTest::newRow("too long a short break") << QByteArrayList{"short", "3601"} << 0 << 0
                                            << QStringList{"short 3601"};
    QTest::newRow("beyond any integer") << QByteArrayList{"short", "99999999999999999999"} << 0
                                        << 0 << QStringList{"short 99999999999999999999"};
    QTest::newRow("said twice: the first stands")
        << QByteArrayList{"postpone", "5", "postpone", "10"} << 0 << 5
        << QStringList{"postpone 10"};
    // "Short" is no keyword, so it claims no value and 20 becomes a leftover of its own, not
    // "Short 20".
    QTest::newRow("case matters") << QByteArrayList{"Short", "20"} << 0 << 0
                                  << QStringList{"Short", "20"};
}

void tst_ShowRequest::parse()
{
    QFETCH(QByteArrayList, words);
    QFETCH(int, shortSeconds);
    QFETCH(int, postponeMinutes);
    QFETCH(QStringList, ignored);

    const ShowRequest request = ShowRequest::parse(words);
    QCOMPARE(request.shortSeconds, shortSeconds);
    QCOMPARE(request.postponeMinutes, postponeMinutes);
    // 0 stands for not asked, so both flags follow from the numbers and need no columns.
    QCOMPARE(request.isShort(), shortSeconds > 0);
    QCOMPARE(request.offersPostpone(), postponeMinutes > 0);
    QCOMPARE(QStringList(request.ignored), ignored);
    QCOMPARE(request.ignoredLine().isEmpty(), ignored.isEmpty());
}

void tst_ShowRequest::ignoredLineNamesWhatWasLeftOut()
{
    // One line, each part quoted as it stood, so that the resident program's fault can be
    // found from the log of the break.
    const ShowRequest request = ShowRequest::parse({"short", "x", "later"});
    // "x" follows a keyword, so it is refused as its value within one pair of quotes; "later"
    // stands alone.
    QCOMPARE(request.ignoredLine(),
             QStringLiteral("Palvora: left out of this break's request: \"short x\", \"later\""));
    QVERIFY(!request.ignoredLine().contains(QLatin1Char('\n')));
}

// Only a QCoreApplication is created, so this test needs no display.
QTEST_GUILESS_MAIN(tst_ShowRequest)
#include "tst_ShowRequest.moc"
