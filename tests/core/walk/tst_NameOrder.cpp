/*
 * Pins the order NameOrder gives to file and folder names, which are raw bytes and need not be
 * valid UTF-8. Hand-picked pairs fix one rule each and run through comparison, sorting and the
 * "names after this one" query. Random names under three locales then check that these agree: the
 * sorted list is first proved strictly ascending by direct comparison, and only then serves as the
 * reference for the other queries.
 */
#include "core/walk/NameOrder.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

class tst_NameOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void sortAndAfterAgree_data();
    void sortAndAfterAgree();
};

void tst_NameOrder::compare_data()
{
    QTest::addColumn<QByteArray>("smaller");
    QTest::addColumn<QByteArray>("larger");

    QTest::newRow("numbers by value") << QByteArray("IMG_2.jpg") << QByteArray("IMG_10.jpg");
    QTest::newRow("numbers in folder names") << QByteArray("Day 9") << QByteArray("Day 10");
    QTest::newRow("case ignored, lower first") << QByteArray("a.jpg") << QByteArray("B.jpg");
    QTest::newRow("case ignored, upper first") << QByteArray("B.jpg") << QByteArray("c.jpg");
    QTest::newRow("same letters: bytes decide") << QByteArray("A.jpg") << QByteArray("a.jpg");
    QTest::newRow("prefix") << QByteArray("abc") << QByteArray("abcd");
    QTest::newRow("empty first") << QByteArray() << QByteArray("a");
    QTest::newRow("empty before an ignorable name") << QByteArray() << QByteArray("\x01");
    QTest::newRow("undecodable: bytes decide") << QByteArray("\xfe.jpg") << QByteArray("\xff.jpg");
    // Both digit runs have the value 1, so the tie falls to the bytes: '0' (0x30) comes before '1'
    // (0x31).
    QTest::newRow("same number, other digits") << QByteArray("x01") << QByteArray("x1");
}

void tst_NameOrder::compare()
{
    QFETCH(QByteArray, smaller);
    QFETCH(QByteArray, larger);

    // A fixed locale keeps the expected order independent of the settings of the machine running
    // the test.
    const NameOrder order(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(order.compare(smaller, larger), -1);
    QCOMPARE(order.compare(larger, smaller), 1);
    QCOMPARE(order.compare(smaller, smaller), 0);
    QVERIFY(order.less(smaller, larger));

    QList<QByteArray> names{larger, smaller};
    order.sort(names);
    QCOMPARE(names, (QList<QByteArray>{smaller, larger}));
    // The input is deliberately unsorted and the bound is strict: a name equal to the one given is
    // left out, so nothing follows the larger name. A limit above the number of matches just
    // returns them all.
    QCOMPARE(order.firstAfter({larger, smaller}, smaller, 5), QList<QByteArray>{larger});
    QCOMPARE(order.firstAfter({larger, smaller}, larger, 5), QList<QByteArray>{});
}

void tst_NameOrder::sortAndAfterAgree_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
    QTest::newRow("sv_SE") << QStringLiteral("sv_SE");
}

// Sorting goes by collation keys and "comes after" by direct comparison: the walk relies on
// the two being one and the same total order.
void tst_NameOrder::sortAndAfterAgree()
{
    QFETCH(QString, locale);
    const NameOrder order{QLocale(locale)};

    const QByteArray pieces[] = {"a", "A", "b", "B", "z", "\xc3\xa4", "\xc3\x84", "o", "\xc3\xb6",
                                 "1", "2", "10", "01", "_", "-", ".", " ", "\xff", "\xfe", "jpg"};
    QRandomGenerator random(20240611);
    QList<QByteArray> names;
    // Different pieces can join to the same name ("10" + "1" and "1" + "01" both give "101").
    // Duplicates are dropped because they would compare as 0 and break the strict check on
    // neighbours below.
    while (names.size() < 600) {
        QByteArray name;
        const int parts = 1 + int(random.bounded(4));
        for (int p = 0; p < parts; ++p)
            name += pieces[random.bounded(int(std::size(pieces)))];
        if (!names.contains(name))
            names.append(name);
    }

    QList<QByteArray> byKeys = names;
    order.sort(byKeys);
    for (qsizetype i = 1; i < byKeys.size(); ++i) {
        QVERIFY2(order.compare(byKeys.at(i - 1), byKeys.at(i)) < 0,
                 (byKeys.at(i - 1).toHex() + " / " + byKeys.at(i).toHex()).constData());
    }

    QList<QByteArray> byIndexes;
    // The indexes refer to the unsorted list, so looking them up there must reproduce the sorted
    // names.
    for (qsizetype i : order.sortedIndexes(names))
        byIndexes.append(names.at(i));
    QCOMPARE(byIndexes, byKeys);

    // The smallest few after any name, listed or not, are the next ones in the sorted list.
    QList<QByteArray> probes = {QByteArray(), "m", "Z", "\xc3\xa4", "10", "zzzzzz"};
    for (int i = 0; i < 40; ++i)
        probes.append(names.at(random.bounded(int(names.size()))));
    for (const QByteArray &after : probes) {
        QList<QByteArray> expected;
        for (const QByteArray &name : byKeys) {
            // Filtering the sorted list gives the reference answer. For the empty probe all 600
            // names qualify and the first 101 are kept; a probe past the last name leaves the list
            // empty.
            if (order.compare(name, after) > 0 && expected.size() < 101)
                expected.append(name);
        }
        QCOMPARE(order.firstAfter(names, after, 101), expected);
        QCOMPARE(order.firstAfter(names, after, 3), expected.mid(0, 3));
    }
}

QTEST_GUILESS_MAIN(tst_NameOrder)
#include "tst_NameOrder.moc"
