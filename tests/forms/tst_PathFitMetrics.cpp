/*
 * Checks FitPathToWidth on one path at two font sizes, with limits taken from the font's own
 * measure of the text, so no pixel width is written down here.
 */
#include "forms/PathFitMetrics.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

// The font overload must measure with the font it is given: a label's text fits the label.
class tst_PathFitMetrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measuresWithTheFont_data();
    void measuresWithTheFont();
};

void tst_PathFitMetrics::measuresWithTheFont_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("24 pt") << 24;
}

void tst_PathFitMetrics::measuresWithTheFont()
{
    QFETCH(int, pointSize);
    QFont font = QGuiApplication::font();
    font.setPointSize(pointSize);
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/home/ann/Photos/Trips/Summer/");
    const QString whole = QStringLiteral("/home/ann/Photos/Trips/Summer");
    const int wide = metrics.horizontalAdvance(whole);
    QVERIFY(wide > 0);

    // The limit is exclusive: a text as wide as `wide` fits in wide + 1 but not in `wide` itself,
    // where "/.../" stands in for folders. The trailing slash goes even when the rest fits whole.
    QCOMPARE(FitPathToWidth(path, metrics, wide + 1), whole);
    const QString shortened = FitPathToWidth(path, metrics, wide);
    QVERIFY2(shortened.contains(QStringLiteral("/.../")), qPrintable(shortened));
    QVERIFY(metrics.horizontalAdvance(shortened) < wide);
}

QTEST_MAIN(tst_PathFitMetrics)
#include "tst_PathFitMetrics.moc"
