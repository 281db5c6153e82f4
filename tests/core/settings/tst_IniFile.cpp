#include "IniFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {

const auto fileBytes = &TestEnvironment::fileBytes;
const auto writeBytes = &TestEnvironment::writeBytes;

} // namespace

class tst_IniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data();
    void reading();
    void longValuesAreCut_data();
    void longValuesAreCut();
    void garbageNeverHidesLaterKeys();
    void integers_data();
    void integers();
    void editing_data();
    void editing();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void unstorableValuesAreRefused_data();
    void unstorableValuesAreRefused();
    void writeKeepsTheRestOfTheFileOnDisk();
    void writeStartsFromTheFileOnDisk();
    void writeCreatesFolderAndFile();
    void unreadableFileIsNotOverwritten();
    void blockedLockFailsTheWrite();
};

// The reference cases of how a profile file reads, plus line ends, BOM and NUL bytes.
void tst_IniFile::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray P("PROGRAM");
    auto row = [&](const char *name, const QByteArray &content, const QByteArray &section,
                   const QByteArray &key, bool found, const QByteArray &expected) {
        QTest::newRow(name) << content << section << key << found << expected;
    };

    row("blanks around line, key and =", "[PROGRAM]\n \tkey \t= \tvalue \t\n", P, "key", true, "value");
    row("double quotes", "[PROGRAM]\nk=\"quoted\"\n", P, "k", true, "quoted");
    row("single quotes", "[PROGRAM]\nk='quoted'\n", P, "k", true, "quoted");
    row("quotes keep inner blanks", "[PROGRAM]\nk=\"  a b  \"\n", P, "k", true, "  a b  ");
    row("opening quote only", "[PROGRAM]\nk=\"abc\n", P, "k", true, "\"abc");
    row("closing quote only", "[PROGRAM]\nk=abc\"\n", P, "k", true, "abc\"");
    row("different quotes", "[PROGRAM]\nk=\"abc'\n", P, "k", true, "\"abc'");
    row("one quote character", "[PROGRAM]\nk=\"\n", P, "k", true, "\"");
    row("empty quotes", "[PROGRAM]\nk=\"\"\n", P, "k", true, "");
    row("no inline comment", "[PROGRAM]\nk=v ; note\n", P, "k", true, "v ; note");
    row("semicolon comment", "[PROGRAM]\n;k=1\n", P, "k", false, "");
    row("hash comment", "[PROGRAM]\n#k=1\n", P, "k", false, "");
    row("indented comment", "[PROGRAM]\n  ;k=1\n", P, "k", false, "");
    row("empty value is not missing", "[PROGRAM]\nk=\n", P, "k", true, "");
    row("second = belongs to value", "[PROGRAM]\nk=a=b\n", P, "k", true, "a=b");
    row("line without =", "[PROGRAM]\nk\n", P, "k", false, "");
    row("blanked section name", "[ Section ]\nk=1\n", "Section", "k", true, "1");
    row("junk after section", "[S] junk\nk=1\n", "S", "k", true, "1");
    row("unclosed section", "[S\nk=1\n", "S", "k", true, "1");
    row("ASCII case ignored", "[program]\nKEY=v\n", P, "key", true, "v");
    row("non-ASCII case kept", "[\xC3\x84]\nk=1\n", "\xC3\xA4", "k", false, "");
    row("first of two keys wins", "[PROGRAM]\nk=1\nk=2\n", P, "k", true, "1");
    row("only first section searched", "[PROGRAM]\na=1\n[Q]\n[PROGRAM]\nk=2\n", P, "k", false, "");
    row("key of another section", "[Q]\nk=1\n[PROGRAM]\nj=2\n", P, "k", false, "");
    row("key before any section", "k=1\n[PROGRAM]\n", P, "k", false, "");
    row("missing section", "[Q]\nk=1\n", P, "k", false, "");
    row("empty file", "", P, "k", false, "");
    row("CRLF", "[PROGRAM]\r\nk=v\r\nj=w\r\n", P, "j", true, "w");
    row("CR only", "[PROGRAM]\rk=v\rj=w", P, "j", true, "w");
    row("LF CR mixed", "[PROGRAM]\n\rk=v\n\r", P, "k", true, "v");
    row("BOM skipped", "\xEF\xBB\xBF[PROGRAM]\nk=v\n", P, "k", true, "v");
    row("BOM later is text", "\n\xEF\xBB\xBF[PROGRAM]\nk=v\n", P, "k", false, "");
    row("NUL ends the value", QByteArray("[PROGRAM]\nk=ab\0cd\n", 18), P, "k", true, "ab");
    row("NUL line is no key", QByteArray("[PROGRAM]\n\0junk\nk=v\n", 20), P, "k", true, "v");
    row("bytes that are not UTF-8", "[PROGRAM]\nk=\xFF\xFEn\xE9\n", P, "k", true, "\xFF\xFEn\xE9");
}

void tst_IniFile::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);

    const std::optional<QByteArray> value = IniText::lookup(content, section, key);
    QCOMPARE(value.has_value(), found);
    if (found)
        QCOMPARE(*value, expected);

    // The same through a file on disk, and the default only stands in for a missing key.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, content));
    const IniFile ini(path);
    QCOMPARE(ini.readString(section, key, "<default>"), found ? expected : QByteArray("<default>"));
}

void tst_IniFile::longValuesAreCut_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a2047(2047, 'a');
    QTest::newRow("3000 characters") << QByteArray(3000, 'x') << QByteArray(2047, 'x');
    QTest::newRow("exactly 2047") << a2047 << a2047;
    QTest::newRow("1 MB line") << QByteArray(1 << 20, 'x') << QByteArray(2047, 'x');
    QTest::newRow("quoted") << '"' + QByteArray(3000, 'q') + '"' << QByteArray(2047, 'q');
    // A cut never leaves half a UTF-8 sequence: it moves back to the sequence's start.
    QTest::newRow("2-byte letter across the cut")
        << QByteArray(2046, 'a') + "\xC3\xA9zzz" << QByteArray(2046, 'a');
    QTest::newRow("3-byte letter across the cut")
        << QByteArray(2045, 'a') + "\xE2\x82\xAC" + "zz" << QByteArray(2045, 'a');
    QTest::newRow("4-byte letter across the cut")
        << QByteArray(2044, 'a') + "\xF0\x9F\x98\x80" + "z" << QByteArray(2044, 'a');
    QTest::newRow("letter ending at the cut")
        << QByteArray(2045, 'a') + "\xC3\xA9zz" << QByteArray(2045, 'a') + "\xC3\xA9";
    QTest::newRow("Latin-1 bytes cut anywhere")
        << QByteArray(2046, 'a') + "\xE9\xE9\xE9" << QByteArray(2046, 'a') + "\xE9";
    QTest::newRow("stray continuation bytes")
        << QByteArray(2046, 'a') + "\x80\x80\x80" << QByteArray(2046, 'a') + "\x80";
}

void tst_IniFile::longValuesAreCut()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    const std::optional<QByteArray> read = IniText::lookup("[PROGRAM]\nk=" + value + "\n", "PROGRAM", "k");
    QVERIFY(read);
    QCOMPARE(read->size(), expected.size());
    QCOMPARE(*read, expected);
}

void tst_IniFile::garbageNeverHidesLaterKeys()
{
    // Random bytes (NUL, CR, LF, brackets and "=" among them) before a section: the section
    // after them still reads. A fixed seed keeps the run repeatable.
    QRandomGenerator random(20240515);
    for (int round = 0; round < 50; ++round) {
        QByteArray garbage(4096, '\0');
        for (char &c : garbage)
            c = char(random.bounded(256));
        garbage.replace("PROGRAM", "program_"); // no second copy of the section by chance
        const QByteArray content = garbage + "\n[PROGRAM]\nk=v\n" + garbage;
        const std::optional<QByteArray> value = IniText::lookup(content, "PROGRAM", "k");
        QVERIFY2(value, qPrintable(QString::number(round)));
        QCOMPARE(*value, QByteArray("v"));
        // A write into such a file keeps the garbage byte for byte.
        const std::optional<QByteArray> edited = IniText::withValue(content, "PROGRAM", "k", "w");
        QVERIFY(edited);
        QVERIFY(edited->startsWith(garbage + "\n[PROGRAM]\nk=w\n"));
        QVERIFY(edited->endsWith("\nk=w\n" + garbage));
    }
}

void tst_IniFile::integers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("expected");

    const qint32 max = std::numeric_limits<qint32>::max();
    const qint32 min = std::numeric_limits<qint32>::min();
    auto ok = [](const char *text, qint32 v) {
        QTest::addRow("<%s>", text) << QByteArray(text) << true << v;
    };
    auto bad = [](const char *text) {
        QTest::addRow("<%s>", text) << QByteArray(text) << false << 0;
    };

    ok("60", 60);
    ok("-5", -5);
    ok("+7", 7);
    ok("007", 7);
    ok("0", 0);
    ok("-0", 0);
    ok("  42", 42);
    ok("\t42", 42);
    ok("2147483647", max);
    ok("-2147483648", min);
    ok("0x3C", 60);
    ok("0X3c", 60);
    ok("$3c", 60);
    ok("x3C", 60);
    ok("X3c", 60);
    ok("  $10", 16);
    ok("$FFFFFFFF", -1);
    ok("$80000000", min);
    ok("$7fffffff", max);
    ok("$000000001", 1); // leading zeros are no bits
    bad("");
    bad("   ");
    bad("abc");
    bad("60 word");
    bad("60 ");
    bad("1e3");
    bad("2147483648");
    bad("-2147483649");
    bad("99999999999999999999999");
    bad("-");
    bad("+");
    bad("- 5");
    bad("$");
    bad("0x");
    bad("$100000000");
    bad("-$5");
    bad("$-5");
    bad("0x3G");
    bad("true");
    bad("yes");
    bad("\xD9\xA3"); // ARABIC-INDIC DIGIT THREE
}

void tst_IniFile::integers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint32, expected);

    const std::optional<qint32> value = IniText::parseInteger(text);
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);

    // Through a file, quoted so that blanks at the ends reach the number reader.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, "[PROGRAM]\nn=\"" + text + "\"\n"));
    const IniFile ini(path);
    QCOMPARE(ini.readInteger("PROGRAM", "n", 45), valid ? expected : 45);
    QCOMPARE(ini.readBool("PROGRAM", "n", false), valid && expected != 0);
    QCOMPARE(ini.readInteger("PROGRAM", "missing", 45), 45);
}

// A write changes one line (or adds one) and leaves every other byte as it was.
void tst_IniFile::editing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    auto row = [](const char *name, const QByteArray &before, const QByteArray &value,
                  const QByteArray &after) { QTest::newRow(name) << before << value << after; };

    row("new file", "", "v", "[PROGRAM]\nk=v\n");
    row("replace among others",
        "; top\n[A]\nk=1\n[PROGRAM]\n#x\nother=1\nk=old\nz=2\n[B]\nk=3\n", "v",
        "; top\n[A]\nk=1\n[PROGRAM]\n#x\nother=1\nk=v\nz=2\n[B]\nk=3\n");
    row("append after last key of section", "[PROGRAM]\na=1\n\n; about B\n[B]\nx=1\n", "v",
        "[PROGRAM]\na=1\nk=v\n\n; about B\n[B]\nx=1\n");
    row("section without keys", "[PROGRAM]\n;k=1\n[B]\n", "v", "[PROGRAM]\nk=v\n;k=1\n[B]\n");
    row("append section", "[A]\nx=1\n", "v", "[A]\nx=1\n[PROGRAM]\nk=v\n");
    row("append section, no final line end", "[A]\nx=1", "v", "[A]\nx=1\n[PROGRAM]\nk=v\n");
    row("append key, no final line end", "[PROGRAM]\na=1", "v", "[PROGRAM]\na=1\nk=v");
    row("replace key, no final line end", "[PROGRAM]\nk=1", "v", "[PROGRAM]\nk=v");
    row("CRLF replace", "[PROGRAM]\r\nk=1\r\nz=2\r\n", "v", "[PROGRAM]\r\nk=v\r\nz=2\r\n");
    row("CRLF append key", "[PROGRAM]\r\na=1\r\n[B]\r\n", "v", "[PROGRAM]\r\na=1\r\nk=v\r\n[B]\r\n");
    row("CRLF append section", "[A]\r\nx=1\r\n", "v", "[A]\r\nx=1\r\n[PROGRAM]\r\nk=v\r\n");
    row("CR append key", "[PROGRAM]\ra=1\r", "v", "[PROGRAM]\ra=1\rk=v\r");
    row("BOM kept", "\xEF\xBB\xBF[PROGRAM]\nk=1\n", "v", "\xEF\xBB\xBF[PROGRAM]\nk=v\n");
    row("BOM only", "\xEF\xBB\xBF", "v", "\xEF\xBB\xBF[PROGRAM]\nk=v\n");
    row("names in other case", "[program]\nK=1\n", "v", "[program]\nk=v\n");
    row("indented key line", "[PROGRAM]\n  k = 1  \n", "v", "[PROGRAM]\nk=v\n");
    row("first of duplicate keys", "[PROGRAM]\nk=1\nk=2\n", "v", "[PROGRAM]\nk=v\nk=2\n");
    row("key in a later duplicate section", "[PROGRAM]\na=1\n[B]\n[PROGRAM]\nk=old\n", "v",
        "[PROGRAM]\na=1\nk=v\n[B]\n[PROGRAM]\nk=old\n");
    row("key before any section", "k=1\n[PROGRAM]\n", "v", "k=1\n[PROGRAM]\nk=v\n");
    row("bytes that are not UTF-8", "\xE9\xFF\n[PROGRAM]\nk=\xE9\n", "\xFC", "\xE9\xFF\n[PROGRAM]\nk=\xFC\n");
    row("empty value keeps the line", "[PROGRAM]\nk=1\n", "", "[PROGRAM]\nk=\n");
    row("leading blank is quoted", "", " a.jpg", "[PROGRAM]\nk=\" a.jpg\"\n");
    row("trailing blank is quoted", "", "a ", "[PROGRAM]\nk=\"a \"\n");
    row("quoted value is quoted again", "", "'a'", "[PROGRAM]\nk=\"'a'\"\n");
    row("lone quote is not quoted", "", "a\"", "[PROGRAM]\nk=a\"\n");
}

void tst_IniFile::editing()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    const std::optional<QByteArray> edited = IniText::withValue(before, "PROGRAM", "k", value);
    QVERIFY(edited);
    QCOMPARE(*edited, after);
    QCOMPARE(IniText::lookup(*edited, "PROGRAM", "k"), std::optional<QByteArray>(value));
}

void tst_IniFile::valuesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("/home/me/Pictures/");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("leading blank") << QByteArray(" holiday/");
    QTest::newRow("trailing tab") << QByteArray("a\t");
    QTest::newRow("double quoted") << QByteArray("\"q\"");
    QTest::newRow("single quoted") << QByteArray("'q'");
    QTest::newRow("only quotes") << QByteArray("\"\"");
    QTest::newRow("equals and comment marks") << QByteArray(";a=b#c");
    QTest::newRow("brackets") << QByteArray("[PROGRAM]");
    QTest::newRow("not UTF-8") << QByteArray("\xFF\xFE\x80name.jpg");
    QTest::newRow("backslash and comma") << QByteArray("C:\\dir\\x.jpg, b");
}

void tst_IniFile::valuesRoundTrip()
{
    QFETCH(QByteArray, value);
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    IniFile writer(path);
    QVERIFY2(writer.writeString("PROGRAM", "k", value), qPrintable(writer.errorString()));
    QCOMPARE(writer.readString("PROGRAM", "k", "<default>"), value);
    QCOMPARE(IniFile(path).readString("PROGRAM", "k", "<default>"), value);
}

void tst_IniFile::unstorableValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("LF") << QByteArray("a\nb=c");
    QTest::newRow("CR") << QByteArray("a\rb");
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
}

void tst_IniFile::unstorableValuesAreRefused()
{
    // Such a value would read back as something else (or smuggle in a key of its own).
    QFETCH(QByteArray, value);
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    const QByteArray content("[PROGRAM]\nk=old\n");
    QVERIFY(writeBytes(path, content));

    IniFile ini(path);
    QVERIFY(!ini.writeString("PROGRAM", "k", value));
    QVERIFY(!ini.errorString().isEmpty());
    QCOMPARE(fileBytes(path), content);
    QVERIFY(!IniText::withValue(content, "PROGRAM", "k", value));
}

void tst_IniFile::writeKeepsTheRestOfTheFileOnDisk()
{
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    const QByteArray before("\xEF\xBB\xBF; hand-written\r\n[PROGRAM]\r\nDirImage=/p/\r\n"
                            "unknown = kept \r\n\r\n[Other]\r\nSearchWork=x\r\n# end");
    QVERIFY(writeBytes(path, before));

    IniFile ini(path);
    QVERIFY(ini.writeString("PROGRAM", "SearchWork", "a/b/"));
    QVERIFY(ini.writeInteger("PROGRAM", "DirImage", -5));
    QCOMPARE(fileBytes(path),
             QByteArray("\xEF\xBB\xBF; hand-written\r\n[PROGRAM]\r\nDirImage=-5\r\n"
                        "unknown = kept \r\nSearchWork=a/b/\r\n\r\n[Other]\r\nSearchWork=x\r\n# end"));
    QCOMPARE(QDir(env.scratch()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Palvora.ini")});
}

void tst_IniFile::writeStartsFromTheFileOnDisk()
{
    // Two objects on one file (as two processes have): neither loses the other's key.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    IniFile first(path);
    IniFile second(path);
    QVERIFY(first.writeString("PROGRAM", "a", "1"));
    QVERIFY(second.writeString("PROGRAM", "b", "2"));
    QVERIFY(first.writeString("PROGRAM", "c", "3"));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\na=1\nb=2\nc=3\n"));
}

void tst_IniFile::writeCreatesFolderAndFile()
{
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/deep/er/Palvora.ini");
    IniFile ini(path);
    QVERIFY(!QFile::exists(env.scratch() + QStringLiteral("/deep")));
    QCOMPARE(ini.readString("PROGRAM", "k", "d"), QByteArray("d"));
    QVERIFY(!QFile::exists(env.scratch() + QStringLiteral("/deep")));
    QVERIFY2(ini.writeString("PROGRAM", "k", "v"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nk=v\n"));
}

void tst_IniFile::unreadableFileIsNotOverwritten()
{
    // A file that exists but cannot be read must not be replaced by one holding our key alone.
    // A folder in its place fails for root as well.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    IniFile ini(path);
    QCOMPARE(ini.readInteger("PROGRAM", "k", 7), 7);
    QVERIFY(!ini.writeString("PROGRAM", "k", "v"));
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

void tst_IniFile::blockedLockFailsTheWrite()
{
    // A lock that can never be taken (a folder sits where the lock file goes) ends in a failed
    // write once the wait is over, not in a write without the lock.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(QDir().mkpath(path + QStringLiteral(".lock")));
    IniFile ini(path);
    ini.setLockTimeout(200);
    QVERIFY(!ini.writeString("PROGRAM", "k", "v"));
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_IniFile.moc"
