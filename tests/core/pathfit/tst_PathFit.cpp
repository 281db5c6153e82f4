/*
 * Checks the two path functions with tables of input and expected output. One removes a single
 * slash from the end of a path; the other picks the longest form of a path that is narrower than a
 * limit, putting "..." in place of middle folders. Qt Test runs each _data slot first, then the
 * slot of the same name once per row. The fitting test also records which texts were measured, so
 * the order of the search is checked along with its result.
 */
#include "core/PathFit.h"

#include <QStringList>
#include <QTest>

class tst_PathFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trimTrailingDelimiter_data();
    void trimTrailingDelimiter();
    void fit_data();
    void fit();
};

void tst_PathFit::trimTrailingDelimiter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    // The root gets no exception here and becomes empty; the fit rows for "/" expect the slash to
    // stay.
    QTest::newRow("root") << "/" << "";
    QTest::newRow("directory") << "/home/ann/" << "/home/ann";
    QTest::newRow("no delimiter at the end") << "/home/ann" << "/home/ann";
    QTest::newRow("two at the end: only one goes") << "/home/ann//" << "/home/ann/";
    QTest::newRow("double root") << "//" << "/";
    QTest::newRow("colon is no delimiter") << "disk:" << "disk:";
    QTest::newRow("backslash is no delimiter") << "dir\\" << "dir\\";
}

void tst_PathFit::trimTrailingDelimiter()
{
    // QFETCH looks a column up by the variable's name and type, so both must match the addColumn
    // call.
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(TrimTrailingDelimiter(path), expected);
}

// The width of a text is its length in characters, so a table row can say exactly which
// candidate is the first to fit: maxWidth = length + 1.
void tst_PathFit::fit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QString>("expected");
    // The exact texts passed to the width function, in order. A row fails if the search goes on
    // after a fit or measures a text twice.
    QTest::addColumn<QStringList>("measured");

    const QString summer = QStringLiteral("/home/ann/Photos/Trips/Summer/");
    // Longest first. A row whose nth candidate fits expects all.mid(0, n), since the search stops
    // there.
    const QStringList all = {
        "/home/ann/Photos/Trips/Summer", // 29
        "/home/ann/Photos/.../Summer",   // 27
        "/home/ann/.../Summer",          // 20
        "/home/.../Summer",              // 16
    };
    QTest::newRow("nothing fits") << summer << 5 << "Summer" << all;
    QTest::newRow("whole path fits") << summer << 30 << "/home/ann/Photos/Trips/Summer"
                                     << all.mid(0, 1);
    QTest::newRow("exactly as wide does not fit") << summer << 29 << "/home/ann/Photos/.../Summer"
                                                  << all.mid(0, 2);
    QTest::newRow("first shortening") << summer << 28 << "/home/ann/Photos/.../Summer"
                                      << all.mid(0, 2);
    QTest::newRow("second shortening") << summer << 21 << "/home/ann/.../Summer" << all.mid(0, 3);
    QTest::newRow("third shortening") << summer << 17 << "/home/.../Summer" << all;
    // "Summer" has 6 characters and would fit below 7, yet it is not in the measured list: the
    // bare name is the last resort, returned without measuring.
    QTest::newRow("only the name would fit") << summer << 7 << "Summer" << all;
    QTest::newRow("width zero") << summer << 0 << "Summer" << all;
    QTest::newRow("negative width") << summer << -10 << "Summer" << all;

    // Even with room to spare, an empty path returns before the width function is called.
    QTest::newRow("empty path measures nothing") << "" << 100 << "" << QStringList();
    QTest::newRow("empty path, width zero") << "" << 0 << "" << QStringList();
    QTest::newRow("file path without trailing slash") << "/home/ann/Photos/x" << 100
                                                      << "/home/ann/Photos/x"
                                                      << QStringList{"/home/ann/Photos/x"};
    QTest::newRow("name without slash does not fit")
        << "Photos" << 3 << "Photos" << QStringList{"Photos"};
    QTest::newRow("name without slash fits") << "Photos" << 7 << "Photos" << QStringList{"Photos"};
    QTest::newRow("relative path") << "ann/Photos/Trips/" << 3 << "Trips"
                                   << QStringList{"ann/Photos/Trips", "ann/.../Trips"};
    QTest::newRow("relative, one level more") << "a/b/c/d/" << 2 << "d"
                                              << QStringList{"a/b/c/d", "a/b/.../d", "a/.../d"};
    QTest::newRow("folder right below the root") << "/home/" << 2 << "home"
                                                 << QStringList{"/home"};
    // With only two parts there is no middle folder to replace, so the bare name follows at once.
    QTest::newRow("two below the root") << "/home/ann/" << 2 << "ann" << QStringList{"/home/ann"};
    QTest::newRow("three below the root") << "/home/ann/Photos/" << 2 << "Photos"
                                          << QStringList{"/home/ann/Photos", "/home/.../Photos"};

    // The root stays visible: an empty label would look like no folder at all.
    QTest::newRow("root fits") << "/" << 100 << "/" << QStringList{"/"};
    QTest::newRow("root does not fit") << "/" << 0 << "/" << QStringList{"/"};
    QTest::newRow("root chosen twice") << "//" << 100 << "/" << QStringList{"/"};
    QTest::newRow("trailing double slash fits") << "/home/ann//" << 100 << "/home/ann"
                                                << QStringList{"/home/ann"};
    // Both slashes go here, although TrimTrailingDelimiter removes just one per call.
    QTest::newRow("trailing double slash shortened")
        << "/home/ann/Photos/Trips//" << 2 << "Trips"
        << QStringList{"/home/ann/Photos/Trips", "/home/ann/.../Trips", "/home/.../Trips"};
}

void tst_PathFit::fit()
{
    QFETCH(QString, path);
    QFETCH(int, maxWidth);
    QFETCH(QString, expected);
    QFETCH(QStringList, measured);

    QStringList seen;
    // Captures seen by reference so that the calls made inside FitPathToWidth are still there for
    // the comparison below.
    const auto width = [&seen](const QString &text) {
        seen << text;
        return int(text.size());
    };
    QCOMPARE(FitPathToWidth(path, width, maxWidth), expected);
    QCOMPARE(seen, measured);
}

// No GUI application is needed, because widths come from character counts and not from fonts.
QTEST_GUILESS_MAIN(tst_PathFit)
#include "tst_PathFit.moc"
