/*
 * Drives TqzPrjInfo against real files and compares both its getters and the exact bytes left on
 * disk. Most tests take one path: a TestEnvironment gives a scratch folder, locationIn() builds a
 * Location inside it, the ini file is written by hand or left absent, and a TqzPrjInfo is
 * constructed and exercised. A second object on the same Location then shows what a fresh start
 * would read. Methods ending in _data feed rows to the test they are named after, some of them
 * carrying whole setters as std::function values. The locate tests call the static locate()
 * instead, whose answer depends on environment variables and on a Palvora.ini beside the test
 * executable.
 */
#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#ifdef Q_OS_WIN
#include "HeldFile.h"
#else
#include <sys/stat.h>
#endif

// Makes BreakOptions usable as a column of test data. The macro specialises a Qt template, so it
// has to stay at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(BreakOptions)

namespace {

// Plain pointers to static functions, so that the tests can call the two helpers without naming
// their class.
const auto fileBytes = &TestEnvironment::fileBytes;
const auto writeBytes = &TestEnvironment::writeBytes;

// Builds the Location used by the tests that do not go through locate(). Only the ini path lies in
// the given folder; appDir and defaultDirImage are fixed texts that the tests compare but never
// open.
TqzPrjInfo::Location locationIn(const QString &dir)
{
    TqzPrjInfo::Location location;
    location.appDir = QStringLiteral("/opt/palvora/");
    // The "palvora" folder is not created here. A test that writes the file by hand must call
    // mkpath() first, and a test that skips this relies on the setter to make the folder.
    location.iniFileName = dir + QStringLiteral("/palvora/Palvora.ini");
    location.defaultDirImage = "/home/me/Pictures/";
    return location;
}

} // namespace

// Qt Test runs the slots in the order declared and calls X_data before X to fill its rows, so a
// test and its data method must be renamed together. The class holds no state: each test builds
// its own TestEnvironment and objects.
class tst_TqzPrjInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWithoutFile();
    void firstSetterCreatesFileWithOneKey();
    void settersWriteThroughAndReadBack();
    void integersFromFile_data();
    void integersFromFile();
    void emptyDirImageIsNotTheDefault();
    void fieldsAreReadOnce();
    void everySetterCallWrites();
    void settersKeepOtherWritersKeys();
    void longTextIsNeverStoredCut_data();
    void longTextIsNeverStoredCut();
    void confirmExit_data();
    void confirmExit();
    void confirmExitIsReadAtEveryCall();
    void groupedWritesAreAllOrNothing_data();
    void groupedWritesAreAllOrNothing();
    void failedWriteThrowsWithFieldChanged_data();
    void failedWriteThrowsWithFieldChanged();
    void changeIsToldOnceStored_data();
    void changeIsToldOnceStored();
    void locateWithoutPortableFile();
    void locatePortable();
    void locateConfigFolder_data();
    void locateConfigFolder();
    void unreadableFileGivesDefaultsAndWritesSayWhy();
    void breakOptionsFromFile_data();
    void breakOptionsFromFile();
    void pauseUntilFromFile_data();
    void pauseUntilFromFile();
    void breakOptionsWriteAndReadBack();
    void breakDeferredFromFile_data();
    void breakDeferredFromFile();
    void breakDeferredWriteAndClear();
};

// With no file, the periods are 45, 120 and 7, DirImage falls back to the Location's
// defaultDirImage, and the two position texts are empty.
void tst_TqzPrjInfo::defaultsWithoutFile()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    const TqzPrjInfo info(location);

    QCOMPARE(info.appDir(), QStringLiteral("/opt/palvora/"));
    QCOMPARE(info.IniFileName(), location.iniFileName);
    QCOMPARE(info.dirImage(), QByteArray("/home/me/Pictures/"));
    QCOMPARE(info.searchWork(), QByteArray());
    QCOMPARE(info.imgFileName(), QByteArray());
    QCOMPARE(info.alarmBetween(), 45);
    QCOMPARE(info.showDuration(), 120);
    QCOMPARE(info.changePicture(), 7);
    QCOMPARE(info.ReadConfirmExit(), false);
    // Reading creates nothing, not even the folder.
    QVERIFY(!QFile::exists(env.scratch() + QStringLiteral("/palvora")));
}

void tst_TqzPrjInfo::firstSetterCreatesFileWithOneKey()
{
    TestEnvironment env;
    TqzPrjInfo info(locationIn(env.scratch()));
    // The field is empty already, yet the call must create the folder and the file: a setter does
    // not compare with the old value before it writes. Keys nobody has set stay out of the file.
    info.SetSearchWork(QByteArray());
    QCOMPARE(fileBytes(info.IniFileName()), QByteArray("[PROGRAM]\nSearchWork=\n"));
    // Hidden entries are listed too, so that a temporary or lock file left beside the ini file
    // would fail the comparison.
    QCOMPARE(QDir(env.scratch() + QStringLiteral("/palvora"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Palvora.ini")});
}

void tst_TqzPrjInfo::settersWriteThroughAndReadBack()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    TqzPrjInfo info(location);
    info.SetDirImage("/data/pics/");
    // A hex escape in C++ takes every hex digit that follows it. Here "t" and "/" end the two
    // escapes; a letter from a to f in that place would need the literal split in two.
    info.SetSearchWork("2023/\xE9t\xE9/"); // Latin-1 folder name, not UTF-8
    info.SetImgFileName("IMG_0001.jpg");
    // Neither this negative period nor the 0 given to SetChangePicture is clamped or refused: the
    // setters store the number as it comes, and a later start reads the same number back.
    info.SetAlarmBetween(-5);
    info.SetShowDuration(600);
    info.SetChangePicture(0);

    QCOMPARE(info.dirImage(), QByteArray("/data/pics/"));
    QCOMPARE(info.alarmBetween(), -5);
    // Missing keys are appended in the order of the calls. The byte E9 stands in the file as
    // given, neither escaped nor converted to UTF-8, so a folder name in any encoding comes back
    // unchanged.
    QCOMPARE(fileBytes(location.iniFileName),
             QByteArray("[PROGRAM]\nDirImage=/data/pics/\nSearchWork=2023/\xE9t\xE9/\n"
                        "ImgFileName=IMG_0001.jpg\ntmrAlarmBetween=-5\ntmrShowDuration=600\n"
                        "tmrChangePicture=0\n"));

    const TqzPrjInfo again(location);
    QCOMPARE(again.dirImage(), QByteArray("/data/pics/"));
    QCOMPARE(again.searchWork(), QByteArray("2023/\xE9t\xE9/"));
    QCOMPARE(again.imgFileName(), QByteArray("IMG_0001.jpg"));
    QCOMPARE(again.alarmBetween(), -5);
    QCOMPARE(again.showDuration(), 600);
    QCOMPARE(again.changePicture(), 0);
}

// An integer may be decimal, or hexadecimal after "0x" or "$", and may carry a minus sign. Text
// that is not a number as a whole gives the default, here 45.
void tst_TqzPrjInfo::integersFromFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint32>("expected");
    // The explicit QByteArray matters: Qt Test turns a bare string literal streamed into a row
    // into a QString, which would not match the type of the column.
    QTest::newRow("abc") << QByteArray("tmrAlarmBetween=abc") << 45;
    // Hexadecimal 3C is 3 * 16 + 12 = 60.
    QTest::newRow("0x3C") << QByteArray("tmrAlarmBetween=0x3C") << 60;
    QTest::newRow("$3c") << QByteArray("tmrAlarmBetween=$3c") << 60;
    // The number is not cut out of the text in front of it: trailing words make the whole value
    // invalid, so the result is 45 and not 60.
    QTest::newRow("60 word") << QByteArray("tmrAlarmBetween=60 word") << 45;
    // This is 2^31, one more than a qint32 can hold. It must give the default instead of wrapping
    // round to a negative period.
    QTest::newRow("2147483648") << QByteArray("tmrAlarmBetween=2147483648") << 45;
    QTest::newRow("-5") << QByteArray("tmrAlarmBetween=-5") << -5;
    QTest::newRow("empty") << QByteArray("tmrAlarmBetween=") << 45;
    // Key names are matched without regard to case.
    QTest::newRow("other case") << QByteArray("TMRALARMBETWEEN=30") << 30;
    // The only line belongs to another key, so tmrAlarmBetween counts as missing and its own
    // default applies.
    QTest::newRow("missing") << QByteArray("tmrShowDuration=30") << 45;
}

void tst_TqzPrjInfo::integersFromFile()
{
    QFETCH(QByteArray, line);
    QFETCH(qint32, expected);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\n" + line + "\n"));
    const TqzPrjInfo info(location);
    QCOMPARE(info.alarmBetween(), expected);
}

// For a text, a key with nothing after "=" is a value of its own: the folder is empty, not
// /home/me/Pictures/. Integers differ, since an empty one gives the default.
void tst_TqzPrjInfo::emptyDirImageIsNotTheDefault()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\nDirImage=\n"));
    const TqzPrjInfo info(location);
    // QByteArray treats a null and an empty array as equal, so this asks only for emptiness.
    QCOMPARE(info.dirImage(), QByteArray(""));
}

void tst_TqzPrjInfo::fieldsAreReadOnce()
{
    // Another process's later write is not seen: each process keeps what it read at start.
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\nImgFileName=a.jpg\n"));
    const TqzPrjInfo info(location);
    // The getter is first called after this second write. A field read lazily, at its first use,
    // would answer b.jpg; only reading in the constructor gives a.jpg.
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\nImgFileName=b.jpg\n"));
    QCOMPARE(info.imgFileName(), QByteArray("a.jpg"));
}

void tst_TqzPrjInfo::everySetterCallWrites()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    TqzPrjInfo info(location);
    info.SetChangePicture(9);
    // The file is changed behind the object's back while its field still holds 9. A setter that
    // skipped equal values would leave 3 in the file.
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\ntmrChangePicture=3\n"));
    info.SetChangePicture(9); // the same value as the field holds
    QCOMPARE(fileBytes(location.iniFileName), QByteArray("[PROGRAM]\ntmrChangePicture=9\n"));
}

void tst_TqzPrjInfo::settersKeepOtherWritersKeys()
{
    // The resident copy and a show copy write different keys of one file: neither undoes the
    // other's, and hand-made lines stay.
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "; mine\n[PROGRAM]\nConfirmExit=1\n"));
    TqzPrjInfo resident(location);
    TqzPrjInfo show(location);
    show.SetImgFileName("x.jpg");
    // This object read the file before x.jpg was written, so its own ImgFileName is still empty.
    // The setter must change its one key in the file as it is now; writing out all its fields
    // would wipe the image name.
    resident.SetAlarmBetween(30);
    show.SetSearchWork("a/");
    QCOMPARE(fileBytes(location.iniFileName),
             QByteArray("; mine\n[PROGRAM]\nConfirmExit=1\nImgFileName=x.jpg\ntmrAlarmBetween=30\n"
                        "SearchWork=a/\n"));
}

// The rows sit on both sides of the limit: 2047 bytes is the longest text stored, and 2048 is
// already refused.
void tst_TqzPrjInfo::longTextIsNeverStoredCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("stored");
    QTest::newRow("2047 bytes") << 2047 << true;
    QTest::newRow("2048 bytes") << 2048 << false;
    QTest::newRow("3000 bytes") << 3000 << false;
}

void tst_TqzPrjInfo::longTextIsNeverStoredCut()
{
    // A position that reads back cut would send the walk round the same folders for ever: a
    // text is stored whole or not at all, and the file keeps the last position that fits.
    QFETCH(int, length);
    QFETCH(bool, stored);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    TqzPrjInfo info(location);
    // A short position goes in first, so that a refused write has something to leave in place.
    info.SetPosition("a/", "first.jpg");
    // The closing slash counts towards the length: for the row 2047 this is 2046 letters and one
    // slash.
    const QByteArray work = QByteArray(length - 1, 'n') + '/';

    QString message;
    try {
        info.SetPosition(work, "x.jpg");
    } catch (const PalvoraError &error) {
        message = error.message();
    }
    // The message stays empty only when no exception came, so it doubles as the sign of success.
    QCOMPARE(message.isEmpty(), stored);
    // The field takes the new folder whether or not the write succeeded; only the file holds on to
    // the old one.
    QCOMPARE(info.searchWork(), work);
    const TqzPrjInfo again(location);
    QCOMPARE(again.searchWork(), stored ? work : QByteArray("a/"));
    // x.jpg is short enough to be stored by itself, but it belongs to the folder that was refused.
    // Both keys are written together or neither is.
    QCOMPARE(again.imgFileName(), stored ? QByteArray("x.jpg") : QByteArray("first.jpg"));
    if (!stored) {
        QVERIFY2(message.startsWith(QStringLiteral("Unable to write to ") + location.iniFileName + ": "),
                 qPrintable(message));
        // The refusal states the length of the text in plain digits, for example 2048.
        QVERIFY2(message.contains(QString::number(length)), qPrintable(message));
    }
}

// Any integer other than 0 means yes. Words such as "true" and "yes" are not integers and mean no,
// and the key counts only inside the [PROGRAM] section.
void tst_TqzPrjInfo::confirmExit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("[PROGRAM]\nConfirmExit=1\n") << true;
    QTest::newRow("2") << QByteArray("[PROGRAM]\nConfirmExit=2\n") << true;
    QTest::newRow("-1") << QByteArray("[PROGRAM]\nConfirmExit=-1\n") << true;
    // This has to be accepted as a number to give true, since a text that is not one gives false,
    // as the rows "true" and "yes" show.
    QTest::newRow("$FFFFFFFF") << QByteArray("[PROGRAM]\nConfirmExit=$FFFFFFFF\n") << true;
    QTest::newRow("0") << QByteArray("[PROGRAM]\nConfirmExit=0\n") << false;
    QTest::newRow("empty") << QByteArray("[PROGRAM]\nConfirmExit=\n") << false;
    QTest::newRow("true") << QByteArray("[PROGRAM]\nConfirmExit=true\n") << false;
    QTest::newRow("yes") << QByteArray("[PROGRAM]\nConfirmExit=yes\n") << false;
    QTest::newRow("no key") << QByteArray("[PROGRAM]\nDirImage=/\n") << false;
    QTest::newRow("other section") << QByteArray("[OTHER]\nConfirmExit=1\n") << false;
}

void tst_TqzPrjInfo::confirmExit()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, content));
    const TqzPrjInfo info(location);
    QCOMPARE(info.ReadConfirmExit(), expected);
}

// ReadConfirmExit() goes to the file each time, unlike the fields read in the constructor. One and
// the same const object answers false without a file, true after 1 is written, and false again
// after 0.
void tst_TqzPrjInfo::confirmExitIsReadAtEveryCall()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    const TqzPrjInfo info(location);
    QCOMPARE(info.ReadConfirmExit(), false);
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\nConfirmExit=1\n"));
    QCOMPARE(info.ReadConfirmExit(), true);
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\nConfirmExit=0\n"));
    QCOMPARE(info.ReadConfirmExit(), false);
}

// What `info` tells its listeners, one line per signal, until `info` goes.
static const QStringList *listen(TqzPrjInfo &info)
{
    // The list lives on the heap because the lambdas go on using it after listen() has returned.
    auto *heard = new QStringList;
    // The list is deleted together with `info`: callers must not delete it, nor read it once
    // `info` is gone.
    QObject::connect(&info, &QObject::destroyed, [heard] { delete heard; });
    // Connected without a context object, the lambdas run directly inside the emitting call, so
    // the list is complete as soon as a setter returns.
    QObject::connect(&info, &TqzPrjInfo::imageFolderChanged, [heard](const QByteArray &dir) {
        heard->append(QStringLiteral("imageFolderChanged ") + QString::fromUtf8(dir));
    });
    QObject::connect(&info, &TqzPrjInfo::periodsChanged,
                     [heard] { heard->append(QStringLiteral("periodsChanged")); });
    QObject::connect(&info, &TqzPrjInfo::breakOptionsChanged,
                     [heard] { heard->append(QStringLiteral("breakOptionsChanged")); });
    return heard;
}

using Setter = std::function<void(TqzPrjInfo &)>;
using Check = std::function<bool(const TqzPrjInfo &)>;
// Lets both function types serve as data columns: a row carries the call to make and the check to
// run, and one test body covers many setters.
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Check)

void tst_TqzPrjInfo::groupedWritesAreAllOrNothing_data()
{
    QTest::addColumn<Setter>("setter");
    // An empty text also tells the test that the setter has to throw.
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; empty: unchanged

    // Longer than the 2047 bytes that longTextIsNeverStoredCut() finds to be the limit.
    const QByteArray tooLong(3000, 'x');
    // The lambda is wrapped in Setter because a row must be given exactly the type of its column.
    // SetImageFolder() also empties SearchWork and ImgFileName, which describe a place in the old
    // folder, while the other lines keep their text and order.
    QTest::newRow("image folder") << Setter([](TqzPrjInfo &i) { i.SetImageFolder("/new/"); })
                                  << QByteArray("; mine\n[PROGRAM]\nDirImage=/new/\nSearchWork=\n"
                                                "ImgFileName=\ntmrAlarmBetween=30\n");
    QTest::newRow("periods") << Setter([](TqzPrjInfo &i) { i.SetPeriods(60, 300, 12); })
                             << QByteArray("; mine\n[PROGRAM]\nDirImage=/old/\nSearchWork=a/\n"
                                           "ImgFileName=b.jpg\ntmrAlarmBetween=60\n"
                                           "tmrShowDuration=300\ntmrChangePicture=12\n");
    // One key that cannot be stored keeps the others out too: the file never holds a new
    // folder with the old folder's position.
    QTest::newRow("image folder too long")
        << Setter([tooLong](TqzPrjInfo &i) { i.SetImageFolder(tooLong); }) << QByteArray();
    // The folder "c/" could be stored by itself. The image name cannot, because its line break
    // would split the value over two lines of the file, and so both are refused.
    QTest::newRow("position with a line break")
        << Setter([](TqzPrjInfo &i) { i.SetPosition("c/", "bad\nname.jpg"); }) << QByteArray();
}

void tst_TqzPrjInfo::groupedWritesAreAllOrNothing()
{
    QFETCH(Setter, setter);
    QFETCH(QByteArray, expected);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    // Each key a row sets has an old value here or is absent, so a write that got only part of the
    // way would show in the comparison of bytes.
    const QByteArray before("; mine\n[PROGRAM]\nDirImage=/old/\nSearchWork=a/\nImgFileName=b.jpg\n"
                            "tmrAlarmBetween=30\n");
    QVERIFY(writeBytes(location.iniFileName, before));
    TqzPrjInfo info(location);

    bool threw = false;
    try {
        setter(info);
    } catch (const PalvoraError &) {
        threw = true;
    }
    QCOMPARE(threw, expected.isEmpty());
    QCOMPARE(fileBytes(location.iniFileName), expected.isEmpty() ? before : expected);
}

void tst_TqzPrjInfo::failedWriteThrowsWithFieldChanged_data()
{
    // False puts a file in the place of the folder, true puts a folder in the place of the ini
    // file.
    QTest::addColumn<bool>("iniIsFolder");
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<Check>("changed");

    // Root can write anywhere, so the write is made impossible by the shape of the path: a
    // file where the folder belongs, or a folder where the file belongs.
    const struct {
        const char *name;
        Setter setter;
        // Must be false before the setter runs, or the test would prove nothing. The values
        // therefore differ from the defaults, such as 99 against 45, 120 and 7.
        Check changed;
    } setters[] = {
        {"DirImage", [](TqzPrjInfo &i) { i.SetDirImage("/new/"); },
         [](const TqzPrjInfo &i) { return i.dirImage() == "/new/"; }},
        {"SearchWork", [](TqzPrjInfo &i) { i.SetSearchWork("a/"); },
         [](const TqzPrjInfo &i) { return i.searchWork() == "a/"; }},
        {"ImgFileName", [](TqzPrjInfo &i) { i.SetImgFileName("b.jpg"); },
         [](const TqzPrjInfo &i) { return i.imgFileName() == "b.jpg"; }},
        {"tmrAlarmBetween", [](TqzPrjInfo &i) { i.SetAlarmBetween(99); },
         [](const TqzPrjInfo &i) { return i.alarmBetween() == 99; }},
        {"tmrShowDuration", [](TqzPrjInfo &i) { i.SetShowDuration(99); },
         [](const TqzPrjInfo &i) { return i.showDuration() == 99; }},
        {"tmrChangePicture", [](TqzPrjInfo &i) { i.SetChangePicture(99); },
         [](const TqzPrjInfo &i) { return i.changePicture() == 99; }},
        {"position", [](TqzPrjInfo &i) { i.SetPosition("a/", "b.jpg"); },
         [](const TqzPrjInfo &i) { return i.searchWork() == "a/" && i.imgFileName() == "b.jpg"; }},
        {"image folder", [](TqzPrjInfo &i) { i.SetImageFolder("/new/"); },
         [](const TqzPrjInfo &i) {
             // The position is empty from the start, as there is no file to read it from, so the
             // new folder is the part that shows the change.
             return i.dirImage() == "/new/" && i.searchWork().isEmpty() && i.imgFileName().isEmpty();
         }},
        {"periods", [](TqzPrjInfo &i) { i.SetPeriods(31, 120, 9); },
         [](const TqzPrjInfo &i) {
             // 120 is also the default duration; 31 and 9 are what tells the new periods from 45
             // and 7.
             return i.alarmBetween() == 31 && i.showDuration() == 120 && i.changePicture() == 9;
         }},
    };
    // Nine setters with two obstacles each give 18 rows. The name goes into the row title so that
    // a failure shows which setter it was.
    for (const auto &s : setters) {
        QTest::addRow("%s, folder is a file", s.name) << false << s.setter << s.changed;
        QTest::addRow("%s, file is a folder", s.name) << true << s.setter << s.changed;
    }
}

void tst_TqzPrjInfo::failedWriteThrowsWithFieldChanged()
{
    QFETCH(bool, iniIsFolder);
    QFETCH(Setter, setter);
    QFETCH(Check, changed);

    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    // What stands in the way: Palvora.ini itself, made as a folder, or the "palvora" folder, made
    // as a file. The same path is cleared again further down.
    const QString blocker = iniIsFolder ? location.iniFileName : env.scratch() + QStringLiteral("/palvora");
    if (iniIsFolder)
        QVERIFY(QDir().mkpath(blocker));
    else
        QVERIFY(writeBytes(blocker, "not a folder"));

    // The constructor must get past either obstacle without an exception, which would end the test
    // here.
    TqzPrjInfo info(location);
    const QStringList *heard = listen(info);
    QString message;
    try {
        setter(info);
    } catch (const PalvoraError &error) {
        message = error.message();
    }
    // What is not in the file is not in force anywhere else either.
    QCOMPARE(*heard, QStringList());
    // The message names the file and says why: here that the folder is none.
    const QString start = QStringLiteral("Unable to write to ") + location.iniFileName + QStringLiteral(": ");
    // If the setter did not throw, the message is still empty and fails here, so no separate check
    // for the exception is needed.
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY2(message.size() > start.size(), qPrintable(message));
    // The object keeps the new value although nothing was stored and no signal was sent.
    QVERIFY(changed(info));

    // Nothing is stuck: once the path is usable the next call writes.
    QVERIFY(iniIsFolder ? QDir(blocker).removeRecursively() : QFile::remove(blocker));
    // The field already holds this value from the failed attempt, so the setter must write all the
    // same. It stands outside any try block: an exception now fails the test. Where the folder was
    // blocked, the call also has to create it.
    setter(info);
    const TqzPrjInfo again(location);
    QVERIFY(changed(again));
}

void tst_TqzPrjInfo::changeIsToldOnceStored_data()
{
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("told"); // the one signal sent, with its argument; empty: none

    // One field differs from the defaults, so the row stands for a real change of the options.
    BreakOptions options;
    options.holdLimit = 5;
    QTest::newRow("DirImage") << Setter([](TqzPrjInfo &i) { i.SetDirImage("/new/"); })
                              << "imageFolderChanged /new/";
    // The call writes three keys, but listeners are told once, with the new folder. SetPeriods()
    // below likewise sends one signal for its three keys.
    QTest::newRow("image folder") << Setter([](TqzPrjInfo &i) { i.SetImageFolder("/other/"); })
                                  << "imageFolderChanged /other/";
    QTest::newRow("tmrAlarmBetween") << Setter([](TqzPrjInfo &i) { i.SetAlarmBetween(7); })
                                     << "periodsChanged";
    QTest::newRow("tmrShowDuration") << Setter([](TqzPrjInfo &i) { i.SetShowDuration(90); })
                                     << "periodsChanged";
    QTest::newRow("tmrChangePicture") << Setter([](TqzPrjInfo &i) { i.SetChangePicture(4); })
                                      << "periodsChanged";
    QTest::newRow("periods") << Setter([](TqzPrjInfo &i) { i.SetPeriods(31, 120, 9); })
                             << "periodsChanged";
    // The lambda copies `options`, because it is called only after this data method has returned.
    QTest::newRow("break options")
        << Setter([options](TqzPrjInfo &i) { i.SetBreakOptions(options); })
        << "breakOptionsChanged";
    // The show's own moves and the tray's stored state concern nobody else.
    QTest::newRow("position") << Setter([](TqzPrjInfo &i) { i.SetPosition("a/", "b.jpg"); })
                              << QString();
    QTest::newRow("pause") << Setter([](TqzPrjInfo &i) { i.SetPauseUntil(BreakPause::untilResumed()); })
                           << QString();
}

// Comparing the whole list, not just looking for an entry, rules out a second signal and a signal
// of the wrong kind as well.
void tst_TqzPrjInfo::changeIsToldOnceStored()
{
    QFETCH(Setter, setter);
    QFETCH(QString, told);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    TqzPrjInfo info(location);
    const QStringList *heard = listen(info);
    // Holds the file as it was at the moment of the signal. If the signal came before the write,
    // this would stay empty, since no file exists until the setter makes one.
    QByteArray fileWhenTold;
    connect(&info, &TqzPrjInfo::imageFolderChanged, this,
            [&] { fileWhenTold = fileBytes(location.iniFileName); });
    connect(&info, &TqzPrjInfo::periodsChanged, this,
            [&] { fileWhenTold = fileBytes(location.iniFileName); });
    connect(&info, &TqzPrjInfo::breakOptionsChanged, this,
            [&] { fileWhenTold = fileBytes(location.iniFileName); });

    setter(info);
    QCOMPARE(*heard, told.isEmpty() ? QStringList() : QStringList{told});
    // A listener that reads the settings, or the file, finds the change there already.
    if (!told.isEmpty())
        QCOMPARE(fileWhenTold, fileBytes(location.iniFileName));
    // Holds for the silent setters too: a change that sends no signal is still written to the
    // file.
    QVERIFY(!fileBytes(location.iniFileName).isEmpty());
}

void tst_TqzPrjInfo::locateWithoutPortableFile()
{
    TestEnvironment env;
    // locate() gives the program folder with its closing slash, so the expected text needs one as
    // well.
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QFile::remove(appDir + QStringLiteral("Palvora.ini")); // left by an aborted run
    const TqzPrjInfo::Location location = TqzPrjInfo::locate();
    QCOMPARE(location.appDir, appDir);
    QCOMPARE(location.iniFileName, env.settingsFile());
#ifdef Q_OS_WIN
    // The Pictures known folder, which follows no variable a test could set.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    QCOMPARE(location.defaultDirImage, (pictures + QLatin1Char('/')).toUtf8());
#else
    // Outside Windows the default is the Pictures folder under HOME, again with a closing slash.
    QCOMPARE(location.defaultDirImage, pathBytes(env.home() + QStringLiteral("/Pictures/")));
#endif
}

void tst_TqzPrjInfo::locatePortable()
{
    TestEnvironment env;
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString portable = appDir + QStringLiteral("Palvora.ini");
    // The presence of Palvora.ini beside the program makes locate() use it instead of the user's
    // settings folder.
    QVERIFY(writeBytes(portable, "[PROGRAM]\ntmrChangePicture=11\n"));
    const TqzPrjInfo::Location location = TqzPrjInfo::locate();
    // Removed before the first check: a failing QCOMPARE returns from the test at once, and a file
    // left here would make later calls of locate() portable too.
    QFile::remove(portable);
    QCOMPARE(location.appDir, appDir);
    QCOMPARE(location.iniFileName, portable);
    // In portable use the default image folder is the program's own folder, not Pictures.
    QCOMPARE(location.defaultDirImage, pathBytes(appDir));
}

void tst_TqzPrjInfo::locateConfigFolder_data()
{
    // "<root>" stands for the test's temporary folder; a null text unsets the variable.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected"); // empty: locate() refuses

    // The rows are built before the test creates its TestEnvironment, so the real path is not
    // known yet and a marker stands in for it.
    const QString root = QStringLiteral("<root>");
#ifdef Q_OS_WIN
    // Windows: only APPDATA counts (the "xdg" column), in either kind of separator.
    QTest::newRow("APPDATA set") << QString() << root + "/roaming" << root + "/roaming/Palvora/Palvora.ini";
    // The trailing backslash must not lead to a doubled separator in the result.
    QTest::newRow("APPDATA with backslashes") << QString() << QStringLiteral("<root>\\roaming\\")
                                              << root + "/roaming/Palvora/Palvora.ini";
    QTest::newRow("APPDATA unset") << QString() << QString() << QString();
    QTest::newRow("APPDATA empty") << QString() << QStringLiteral("") << QString();
    QTest::newRow("APPDATA relative") << QString() << QStringLiteral("roaming") << QString();
#else
    // With both variables usable, XDG_CONFIG_HOME wins over HOME. Without it the settings go to
    // .config under HOME.
    QTest::newRow("XDG_CONFIG_HOME set") << root + "/home" << root + "/xdg" << root + "/xdg/palvora/Palvora.ini";
    QTest::newRow("XDG_CONFIG_HOME unset") << root + "/home" << QString() << root + "/home/.config/palvora/Palvora.ini";
    QTest::newRow("XDG_CONFIG_HOME empty") << root + "/home" << QStringLiteral("") << root + "/home/.config/palvora/Palvora.ini";
    // A relative path counts as unset: it would depend on the folder the program was started from.
    // The search then goes on to HOME.
    QTest::newRow("XDG_CONFIG_HOME relative") << root + "/home" << QStringLiteral("rel/config") << root + "/home/.config/palvora/Palvora.ini";
    QTest::newRow("only XDG_CONFIG_HOME") << QString() << root + "/xdg" << root + "/xdg/palvora/Palvora.ini";
    QTest::newRow("neither") << QString() << QString() << QString();
    // HOME has to be absolute as well, and with nothing left to fall back on locate() refuses.
    QTest::newRow("HOME relative, no XDG_CONFIG_HOME") << QStringLiteral("home") << QString() << QString();
    QTest::newRow("both empty") << QStringLiteral("") << QStringLiteral("") << QString();
#endif
}

void tst_TqzPrjInfo::locateConfigFolder()
{
    // Without a usable folder, Qt would answer "/.config": the settings would land in the
    // root folder. locate() says what is missing instead, and the entry prints it.
    QFETCH(QString, home);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    TestEnvironment env;
    // A portable file would take precedence, and the variables under test would have no effect.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Palvora.ini"));
    // Tests for null and not for empty, so that a variable that is missing and one set to an empty
    // text stay two different cases. The value is copied because replace() changes the string it
    // is called on.
    auto set = [&](const char *name, const QString &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, pathBytes(QString(value).replace(QStringLiteral("<root>"), env.root())));
    };
#ifdef Q_OS_WIN
    set("APPDATA", xdg);
    const QString refusal = QStringLiteral("APPDATA is not set to an absolute path; cannot find the "
                                           "settings folder");
#else
    set("HOME", home);
    set("XDG_CONFIG_HOME", xdg);
    const QString refusal = QStringLiteral("neither HOME nor XDG_CONFIG_HOME is set to an absolute "
                                           "path; cannot find the settings folder");
#endif

    QString message;
    TqzPrjInfo::Location location;
    try {
        location = TqzPrjInfo::locate();
    } catch (const PalvoraError &error) {
        message = error.message();
    }
    // A refusal is compared as a whole text, so a change of wording in locate() has to be made
    // here too.
    if (expected.isEmpty()) {
        QCOMPARE(message, refusal);
    } else {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(location.iniFileName, expected.replace(QStringLiteral("<root>"), env.root()));
    }
}

void tst_TqzPrjInfo::unreadableFileGivesDefaultsAndWritesSayWhy()
{
    // A FIFO where the file belongs (Windows: a file another program holds open without
    // sharing): the start neither hangs nor reads garbage, and a change is refused with the
    // cause instead of replacing what is there.
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
#ifdef Q_OS_WIN
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\ntmrAlarmBetween=20\n"));
    // Opened only after the content is written, because from here on nobody else can open the
    // file, the test included.
    HeldFile held(location.iniFileName, HeldFile::Sharing::Nothing);
    QVERIFY(held.isHeld());
    const QString reason = QStringLiteral("cannot open %1: another program has the file open");
#else
    // Opening a FIFO for reading normally blocks until some process opens it for writing. A
    // constructor that simply opened the path would hang here.
    QCOMPARE(::mkfifo(pathBytes(location.iniFileName).constData(), 0600), 0);
    const QString reason = QStringLiteral("%1 is not a regular file");
#endif

    TqzPrjInfo info(location);
    // An unreadable file counts like a missing one when read: the defaults apply and no exception
    // comes. Only the write below complains.
    QCOMPARE(info.alarmBetween(), 45);
    QCOMPARE(info.dirImage(), QByteArray("/home/me/Pictures/"));
    QCOMPARE(info.ReadConfirmExit(), false);
    QString message;
    try {
        info.SetAlarmBetween(30);
    } catch (const PalvoraError &error) {
        message = error.message();
    }
    // The %1 in `reason` is joined on before arg() runs, and arg() replaces both places with the
    // path in one go.
    QCOMPARE(message, (QStringLiteral("Unable to write to %1: ") + reason).arg(location.iniFileName));
#ifdef Q_OS_WIN
    // The test has to let go of the file before it can read the content back.
    held.release();
    QCOMPARE(fileBytes(location.iniFileName), QByteArray("[PROGRAM]\ntmrAlarmBetween=20\n"));
#else
    struct stat info2;
    // Writing a new file and renaming it over the path would have left a regular file here, so the
    // type shows that nothing was replaced.
    QCOMPARE(::stat(pathBytes(location.iniFileName).constData(), &info2), 0);
    QVERIFY(S_ISFIFO(info2.st_mode));
#endif
}

void tst_TqzPrjInfo::breakOptionsFromFile_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<BreakOptions>("expected");
    // Expected values start from the struct's own defaults, so a row states only what its lines
    // change.
    const BreakOptions defaults;
    QTest::newRow("no keys") << QByteArray() << defaults;
    BreakOptions off = BreakOptions::allOff();
    QTest::newRow("all off")
        << QByteArray("PreBreakNotice=0\nPostponeMinutes=0\nMaxPostpones=0\nNaturalBreak=0\n"
                      "AwayAfter=0\nHoldLocked=0\nHoldFullscreen=0\nHoldDnd=0\nHoldMeeting=0\n"
                      "HoldLimit=0\n")
        << off;
    // 0x3C is 60 and $2d is 2 * 16 + 13 = 45. "-3" is kept as a negative number, "holdlimit"
    // matches in lower case, and "5 min" is not a number, so PostponeMinutes keeps its default.
    BreakOptions read = defaults;
    read.preBreakNotice = 60;
    read.maxPostpones = 45;
    read.awayAfter = -3;
    read.holdLimit = 90;
    read.dayStart = QTime(23, 59);
    QTest::newRow("integers like the others, DayStart 23:59")
        << QByteArray("PreBreakNotice=0x3C\nMaxPostpones=$2d\nAwayAfter=-3\nholdlimit=90\n"
                      "PostponeMinutes=5 min\nDayStart=23:59\n")
        << read;
    // Midnight is a valid start of the day and must not be mistaken for a missing time.
    BreakOptions early = defaults;
    early.dayStart = QTime(0, 0);
    QTest::newRow("DayStart 00:00") << QByteArray("DayStart=00:00\n") << early;
    // DayStart takes exactly two digits, a colon and two digits, within 00:00 to 23:59. Near
    // misses such as "6:00" or "07:00:00" are not repaired but give the default.
    for (const char *bad : {"6:00", "24:00", "07:60", "07:00:00", "0700", "07-00", "", " 7:00", "ab:cd"})
        QTest::newRow(qPrintable(QStringLiteral("DayStart '%1'").arg(QLatin1String(bad))))
            << (QByteArray("DayStart=") + bad + "\n") << defaults;
}

void tst_TqzPrjInfo::breakOptionsFromFile()
{
    QFETCH(QByteArray, lines);
    QFETCH(BreakOptions, expected);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    QVERIFY(writeBytes(location.iniFileName, "[PROGRAM]\n" + lines));
    const TqzPrjInfo info(location);
    // The fields are compared one at a time first, so that a failure names the field. The
    // comparison of the whole struct at the end would only say that something differs.
    QCOMPARE(info.preBreakNotice(), expected.preBreakNotice);
    QCOMPARE(info.postponeMinutes(), expected.postponeMinutes);
    QCOMPARE(info.maxPostpones(), expected.maxPostpones);
    QCOMPARE(info.naturalBreak(), expected.naturalBreak);
    QCOMPARE(info.awayAfter(), expected.awayAfter);
    QCOMPARE(info.holdLocked(), expected.holdLocked);
    QCOMPARE(info.holdFullscreen(), expected.holdFullscreen);
    QCOMPARE(info.holdDnd(), expected.holdDnd);
    QCOMPARE(info.holdMeeting(), expected.holdMeeting);
    QCOMPARE(info.holdLimit(), expected.holdLimit);
    QCOMPARE(info.dayStart(), expected.dayStart);
    QVERIFY(info.breakOptions() == expected);
}

// One form of time is accepted: date, "T", hours, minutes and seconds, then a capital "Z". The
// word "resume" is the only other value, and anything else means no pause.
void tst_TqzPrjInfo::pauseUntilFromFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("until");
    // The kinds travel as int, so that the enum needs no declaration as a column type.
    const int none = int(BreakPause::Kind::None);
    const int until = int(BreakPause::Kind::Until);
    const QDateTime noTime;
    QTest::newRow("UTC") << QByteArray("2026-12-16T14:30:00Z") << until
                         << QDateTime(QDate(2026, 12, 16), QTime(14, 30), Qt::UTC);
    // 2028 is a leap year, so the date exists; the row "Feb 30" is its opposite and gives no
    // pause.
    QTest::newRow("leap day") << QByteArray("2028-02-29T00:00:59Z") << until
                              << QDateTime(QDate(2028, 2, 29), QTime(0, 0, 59), Qt::UTC);
    // A pair of quotes round the value is dropped before it is read.
    QTest::newRow("quoted") << QByteArray("\"2026-12-16T14:30:00Z\"") << until
                            << QDateTime(QDate(2026, 12, 16), QTime(14, 30), Qt::UTC);
    QTest::newRow("resume") << QByteArray("resume") << int(BreakPause::Kind::UntilResumed) << noTime;
    QTest::newRow("empty") << QByteArray() << none << noTime;
    QTest::newRow("Resume") << QByteArray("Resume") << none << noTime;
    // Without the "Z" the moment would depend on the time zone of the machine, so the text is
    // refused instead of being read as local time.
    QTest::newRow("no Z (local time)") << QByteArray("2026-12-16T14:30:00") << none << noTime;
    // The text names a real moment, 13:30 UTC, but an offset is not accepted in the file.
    QTest::newRow("offset") << QByteArray("2026-12-16T14:30:00+01:00") << none << noTime;
    QTest::newRow("fraction") << QByteArray("2026-12-16T14:30:00.5Z") << none << noTime;
    QTest::newRow("no seconds") << QByteArray("2026-12-16T14:30Z") << none << noTime;
    QTest::newRow("space for T") << QByteArray("2026-12-16 14:30:00Z") << none << noTime;
    QTest::newRow("lower z") << QByteArray("2026-12-16T14:30:00z") << none << noTime;
    QTest::newRow("Feb 30") << QByteArray("2026-02-30T14:30:00Z") << none << noTime;
    QTest::newRow("hour 24") << QByteArray("2026-12-16T24:00:00Z") << none << noTime;
    QTest::newRow("tomorrow") << QByteArray("tomorrow") << none << noTime;
}

// A text that is no pause stays in the file as written: the next write of another key leaves it.
void tst_TqzPrjInfo::pauseUntilFromFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(QDateTime, until);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    const QByteArray file = "[PROGRAM]\nPauseUntil=" + text + "\n";
    QVERIFY(writeBytes(location.iniFileName, file));
    TqzPrjInfo info(location);
    QCOMPARE(int(info.pauseUntil().kind()), kind);
    QCOMPARE(info.pauseUntil().untilUtc(), until);
    // Rewrites the file for another key. The check after it wants the PauseUntil line byte for
    // byte as it was, including its quotes and any invalid text.
    info.SetChangePicture(9);
    QCOMPARE(fileBytes(location.iniFileName), file + "tmrChangePicture=9\n");
}

void tst_TqzPrjInfo::breakOptionsWriteAndReadBack()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    // HoldDnd already has a line, so SetBreakOptions() must change it where it stands, while the
    // keys without a line are appended at the end.
    QVERIFY(writeBytes(location.iniFileName, "; mine\n[PROGRAM]\nHoldDnd=1\ntmrAlarmBetween=30\n"));
    TqzPrjInfo info(location);
    BreakOptions options = BreakOptions::allOff();
    options.holdLimit = 15;
    options.dayStart = QTime(7, 5, 30); // seconds are not stored
    info.SetBreakOptions(options);
    // allOff() leaves BreakSounds at 1. The 30 seconds of the given time are gone from DayStart,
    // and HoldDnd is missing from the appended lines because it was updated above them.
    QCOMPARE(fileBytes(location.iniFileName),
             QByteArray("; mine\n[PROGRAM]\nHoldDnd=0\ntmrAlarmBetween=30\nPreBreakNotice=0\n"
                        "PostponeMinutes=0\nMaxPostpones=0\nNaturalBreak=0\nAwayAfter=0\n"
                        "HoldLocked=0\nHoldFullscreen=0\nHoldMeeting=0\nHoldLimit=15\n"
                        "BreakSounds=1\nDayStart=07:05\n"));
    // 15:30 at an offset of 3600 seconds is 14:30 UTC, the text expected further down when the
    // pause is read back.
    info.SetPauseUntil(BreakPause::until(QDateTime(QDate(2026, 12, 16), QTime(15, 30),
                                                   Qt::OffsetFromUTC, 3600)));
    // An invalid time is stored as the default, and the field says so at once.
    options.dayStart = QTime();
    options.preBreakNotice = 45;
    info.SetBreakOptions(options);
    // From here `options` is the expected result: the invalid time has become 06:00.
    options.dayStart = QTime(6, 0);
    QVERIFY(info.breakOptions() == options);
    // The line breaks at both ends make the search match a whole line, not part of a longer key or
    // number.
    QVERIFY(fileBytes(location.iniFileName).contains("\nPreBreakNotice=45\n"));
    QVERIFY(fileBytes(location.iniFileName).contains("\nDayStart=06:00\n"));
    const TqzPrjInfo again(location);
    QVERIFY(again.breakOptions() == options);
    QCOMPARE(again.pauseUntil().text(), QByteArray("2026-12-16T14:30:00Z"));
    info.SetPauseUntil(BreakPause::untilResumed());
    QCOMPARE(TqzPrjInfo(location).pauseUntil().kind(), BreakPause::Kind::UntilResumed);
    info.SetPauseUntil(BreakPause());
    // Ending a pause empties the value but keeps the key in the file; an empty value reads back as
    // no pause.
    QVERIFY(fileBytes(location.iniFileName).contains("\nPauseUntil=\n"));
    QCOMPARE(TqzPrjInfo(location).pauseUntil().kind(), BreakPause::Kind::None);
}

// The value is a UTC time as in PauseUntil, one space and a count of digits. If either half is
// wrong the whole value is dropped, so a good time with a bad count gives no deferred break and a
// count of 0.
void tst_TqzPrjInfo::breakDeferredFromFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("due"); // invalid: no deferred break
    QTest::addColumn<int>("postpones");
    const QDateTime at(QDate(2026, 12, 16), QTime(14, 30), Qt::UTC);
    const QDateTime none;
    QTest::newRow("postponed once") << QByteArray("2026-12-16T14:30:00Z 1") << at << 1;
    // A count of 0 is valid with a time: the break is deferred without having been postponed.
    QTest::newRow("skipped") << QByteArray("2026-12-16T14:30:00Z 0") << at << 0;
    QTest::newRow("quoted") << QByteArray("\"2026-12-16T14:30:00Z 2\"") << at << 2;
    QTest::newRow("two digits") << QByteArray("2026-12-16T14:30:00Z 12") << at << 12;
    QTest::newRow("no count") << QByteArray("2026-12-16T14:30:00Z") << none << 0;
    QTest::newRow("no count after space") << QByteArray("2026-12-16T14:30:00Z ") << none << 0;
    QTest::newRow("two spaces") << QByteArray("2026-12-16T14:30:00Z  1") << none << 0;
    QTest::newRow("negative") << QByteArray("2026-12-16T14:30:00Z -1") << none << 0;
    QTest::newRow("word") << QByteArray("2026-12-16T14:30:00Z one") << none << 0;
    // Digits alone are not enough: a count of five digits is refused, where the row above accepts
    // 12.
    QTest::newRow("count too long") << QByteArray("2026-12-16T14:30:00Z 99999") << none << 0;
    QTest::newRow("offset") << QByteArray("2026-12-16T14:30:00+01:00 1") << none << 0;
    QTest::newRow("local time") << QByteArray("2026-12-16T14:30:00 1") << none << 0;
    QTest::newRow("Feb 30") << QByteArray("2026-02-30T14:30:00Z 1") << none << 0;
    QTest::newRow("resume") << QByteArray("resume") << none << 0;
}

// An unreadable value is no deferred break, but the program still learns that the key holds
// text, to clear it; like PauseUntil, a read alone never rewrites it.
void tst_TqzPrjInfo::breakDeferredFromFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, due);
    QFETCH(int, postpones);
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/palvora")));
    const QByteArray file = "[PROGRAM]\nBreakDeferred=" + text + "\n";
    QVERIFY(writeBytes(location.iniFileName, file));
    TqzPrjInfo info(location);
    // True for every row, the invalid ones included, because it asks whether the key holds text
    // and not whether that text can be read.
    QVERIFY(info.breakDeferredStored());
    QCOMPARE(info.breakDeferred().isValid(), due.isValid());
    // For the invalid rows both sides are invalid times, which QDateTime treats as equal.
    QCOMPARE(info.breakDeferred().dueUtc(), due);
    QCOMPARE(info.breakDeferred().postponesInRow(), postpones);
    info.SetChangePicture(9);
    QCOMPARE(fileBytes(location.iniFileName), file + "tmrChangePicture=9\n");
}

void tst_TqzPrjInfo::breakDeferredWriteAndClear()
{
    TestEnvironment env;
    const TqzPrjInfo::Location location = locationIn(env.scratch());
    TqzPrjInfo info(location);
    // Without a file there is neither stored text nor a deferred break.
    QVERIFY(!info.breakDeferredStored());
    QVERIFY(!info.breakDeferred().isValid());
    // Milliseconds and an offset are not kept: the stored form is whole seconds in UTC.
    const QDateTime due(QDate(2026, 12, 16), QTime(15, 30, 10, 750), Qt::OffsetFromUTC, 3600);
    // 15:30:10.750 at one hour ahead of UTC is stored as 14:30:10. The fraction is cut off, as
    // rounding would give 11 seconds.
    info.SetBreakDeferred(BreakDeferred(due, 2));
    QCOMPARE(fileBytes(location.iniFileName),
             QByteArray("[PROGRAM]\nBreakDeferred=2026-12-16T14:30:10Z 2\n"));
    const TqzPrjInfo again(location);
    QVERIFY(again.breakDeferredStored());
    // The value in memory must equal the one read back, although it was made from a time with
    // milliseconds and an offset.
    QVERIFY(again.breakDeferred() == info.breakDeferred());
    QCOMPARE(again.breakDeferred().dueUtc(), QDateTime(QDate(2026, 12, 16), QTime(14, 30, 10), Qt::UTC));

    // Clearing leaves the key with an empty value, and an empty value counts as nothing stored,
    // both in this object at once and in one built afterwards.
    info.SetBreakDeferred(BreakDeferred());
    QVERIFY(!info.breakDeferredStored());
    QCOMPARE(fileBytes(location.iniFileName), QByteArray("[PROGRAM]\nBreakDeferred=\n"));
    const TqzPrjInfo cleared(location);
    QVERIFY(!cleared.breakDeferredStored());
    QVERIFY(!cleared.breakDeferred().isValid());
}

// Starts a QCoreApplication, which applicationDirPath() needs, without requiring a display.
QTEST_GUILESS_MAIN(tst_TqzPrjInfo)
#include "tst_TqzPrjInfo.moc"
