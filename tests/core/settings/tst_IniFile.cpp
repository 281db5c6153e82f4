/*
 * Checks how an INI settings file is read, edited and written, down to the byte. Several tests run
 * in two stages: first on bytes in memory through the IniText functions, then through an IniFile
 * on a real file in the scratch folder of a TestEnvironment. An IniFile reads its file when it is
 * constructed, while a write starts from what is on disk at that moment, so tests often build a
 * second IniFile to see what really arrived. The later tests put links, devices, locks, tight
 * limits or leftovers in the way of a write and check the error text, the old content and the
 * folder listing. Cases that exist on one platform alone sit behind Q_OS_WIN.
 */
#include "core/settings/IniFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <QScopeGuard>

#include <functional>
#include <limits>

#ifdef Q_OS_WIN
#include "HeldFile.h"

#include <memory>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

// Plain pointers to static functions of TestEnvironment, so that the tests can call both without
// the class name.
const auto fileBytes = &TestEnvironment::fileBytes;
const auto writeBytes = &TestEnvironment::writeBytes;

// The UTF-16 form of `text`, code unit by code unit (lone surrogates included), after a mark.
QByteArray utf16(const QString &text, bool littleEndian)
{
    // The mark is U+FEFF in the byte order of the text: FF FE for little-endian, FE FF for
    // big-endian.
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        // Each 16-bit unit is split by hand and no converter runs, so nothing gets replaced on the
        // way: U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian, and a lone D800
        // stays D800.
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

// Lists everything in the folder by name, so that a forgotten lock or half-written file shows up
// in a comparison. Hidden brings in dot files, and System brings in entries such as FIFOs and
// device nodes, which QDir leaves out otherwise. The sort goes by character code, so "Palvora.ini"
// comes before "fifo" and "mine.txt"; expected lists must be in that order.
QStringList entriesOf(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

#ifdef Q_OS_WIN
// What a write must not have changed about the entry at `path` (links not followed).
QByteArray entryState(const QString &path)
{
    // Folder or not, size, and the time of the last change to the millisecond are joined into one
    // text, so a single comparison covers all three.
    const QFileInfo info(path);
    return QByteArray::number(info.isDir()) + ' ' + QByteArray::number(info.size()) + ' '
        + info.lastModified().toString(Qt::ISODateWithMs).toLatin1();
}
#else
// Follows links, so for a linked settings file this is the mode of the target. The result includes
// the file type bits, which callers mask off with 07777. A path that cannot be examined gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Uses lstat, which looks at the link itself; stat would follow it and report the target. A
// missing path counts as no link.
bool isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The inode number is what reveals a replacement: a new file renamed over the old one has another
// inode even when mode and size agree. Since lstat is used, a link is described by its own inode,
// not by that of its target. "missing" cannot be confused with the numbers of an existing entry.
QByteArray entryState(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray("missing");
    return QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(info.st_mode) + ' '
        + QByteArray::number(qint64(info.st_size));
}
#endif

// What sits at the settings path in the tests of paths that are no settings file.
enum class Blocker { Fifo, Folder, Device, LinkToFifo, TooLarge, LinkLoop, HeldWithoutSharing };

} // namespace

// Makes Blocker usable as a column type in a test table. The macro specializes a Qt template, so
// it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Blocker)

class tst_IniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds its tests through these private slots and runs them in the order declared. A
    // slot ending in _data is no test of its own: it fills the table for the slot of the same
    // name, which then runs once per row. Renaming one of a pair without the other leaves QFETCH
    // without data.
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
    void conditionalWriteChecksOnDisk_data();
    void conditionalWriteChecksOnDisk();
    void unreadableFileIsNotOverwritten();
    void blockedLockFailsTheWrite();
    void unusableNamesSayWhich_data();
    void unusableNamesSayWhich();
    void utf16Files_data();
    void utf16Files();
    void utf16RefusesWhatItCannotHold_data();
    void utf16RefusesWhatItCannotHold();
    void decodeKeepsEveryByte();
    void noSettingsFileAtThePath_data();
    void noSettingsFileAtThePath();
#ifndef Q_OS_WIN
    // Declaration and body stand under the same condition; a slot declared without its body would
    // fail to link.
    void linkToEndlessDeviceReadsAsDefaults();
#endif
    void fileOfTheLargestSizeStillReads();
    void pathBeyondAscii();
#ifndef Q_OS_WIN
    void linksAndPermissionsAreKept_data();
    void linksAndPermissionsAreKept();
#endif
    void writeFailuresSayWhy_data();
    void writeFailuresSayWhy();
    void leftoverOfAKilledWriterIsRemoved_data();
    void leftoverOfAKilledWriterIsRemoved();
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
    // Rows with found set to false leave the expected value empty; reading() does not compare it
    // then.
    auto row = [&](const char *name, const QByteArray &content, const QByteArray &section,
                   const QByteArray &key, bool found, const QByteArray &expected) {
        QTest::newRow(name) << content << section << key << found << expected;
    };

    row("blanks around line, key and =", "[PROGRAM]\n \tkey \t= \tvalue \t\n", P, "key", true, "value");
    row("double quotes", "[PROGRAM]\nk=\"quoted\"\n", P, "k", true, "quoted");
    row("single quotes", "[PROGRAM]\nk='quoted'\n", P, "k", true, "quoted");
    row("quotes keep inner blanks", "[PROGRAM]\nk=\"  a b  \"\n", P, "k", true, "  a b  ");
    // Quotes come off only as a matching pair around the whole value. With one of them missing, or
    // with two different ones as two rows below, the value keeps its quote characters.
    row("opening quote only", "[PROGRAM]\nk=\"abc\n", P, "k", true, "\"abc");
    row("closing quote only", "[PROGRAM]\nk=abc\"\n", P, "k", true, "abc\"");
    row("different quotes", "[PROGRAM]\nk=\"abc'\n", P, "k", true, "\"abc'");
    // One character cannot be opening and closing quote at once, so it stays; the next row has two
    // and yields the empty value.
    row("one quote character", "[PROGRAM]\nk=\"\n", P, "k", true, "\"");
    row("empty quotes", "[PROGRAM]\nk=\"\"\n", P, "k", true, "");
    row("no inline comment", "[PROGRAM]\nk=v ; note\n", P, "k", true, "v ; note");
    row("semicolon comment", "[PROGRAM]\n;k=1\n", P, "k", false, "");
    row("hash comment", "[PROGRAM]\n#k=1\n", P, "k", false, "");
    row("indented comment", "[PROGRAM]\n  ;k=1\n", P, "k", false, "");
    // An empty value is found and empty, which differs from a missing key: the default must not
    // step in here.
    row("empty value is not missing", "[PROGRAM]\nk=\n", P, "k", true, "");
    row("second = belongs to value", "[PROGRAM]\nk=a=b\n", P, "k", true, "a=b");
    row("line without =", "[PROGRAM]\nk\n", P, "k", false, "");
    row("blanked section name", "[ Section ]\nk=1\n", "Section", "k", true, "1");
    row("junk after section", "[S] junk\nk=1\n", "S", "k", true, "1");
    row("unclosed section", "[S\nk=1\n", "S", "k", true, "1");
    row("ASCII case ignored", "[program]\nKEY=v\n", P, "key", true, "v");
    // C3 84 and C3 A4 are the capital and the small form of the same letter in UTF-8. Case folding
    // stops at ASCII, so the two names differ.
    row("non-ASCII case kept", "[\xC3\x84]\nk=1\n", "\xC3\xA4", "k", false, "");
    row("first of two keys wins", "[PROGRAM]\nk=1\nk=2\n", P, "k", true, "1");
    // The search ends where the first [PROGRAM] ends, at [Q]. The k in the second section of that
    // name is not looked at.
    row("only first section searched", "[PROGRAM]\na=1\n[Q]\n[PROGRAM]\nk=2\n", P, "k", false, "");
    row("key of another section", "[Q]\nk=1\n[PROGRAM]\nj=2\n", P, "k", false, "");
    row("key before any section", "k=1\n[PROGRAM]\n", P, "k", false, "");
    row("missing section", "[Q]\nk=1\n", P, "k", false, "");
    row("empty file", "", P, "k", false, "");
    row("CRLF", "[PROGRAM]\r\nk=v\r\nj=w\r\n", P, "j", true, "w");
    row("CR only", "[PROGRAM]\rk=v\rj=w", P, "j", true, "w");
    row("LF CR mixed", "[PROGRAM]\n\rk=v\n\r", P, "k", true, "v");
    row("BOM skipped", "\xEF\xBB\xBF[PROGRAM]\nk=v\n", P, "k", true, "v");
    // The three bytes count as a mark at the very start of the file and nowhere else. Here they
    // follow a line end, so the line does not begin with "[" and opens no section.
    row("BOM later is text", "\n\xEF\xBB\xBF[PROGRAM]\nk=v\n", P, "k", false, "");
    // The length is given because a QByteArray made from a plain literal would stop at the NUL: 10
    // bytes of section line, 4 of "k=ab", the NUL, 2 of "cd" and the line end make 18. Change the
    // text and the number has to follow.
    row("NUL ends the value", QByteArray("[PROGRAM]\nk=ab\0cd\n", 18), P, "k", true, "ab");
    row("NUL line is no key", QByteArray("[PROGRAM]\n\0junk\nk=v\n", 20), P, "k", true, "v");
    // FF FE is a UTF-16 mark only as the first two bytes of a file; inside a value both are
    // ordinary bytes and come back unchanged.
    row("bytes that are not UTF-8", "[PROGRAM]\nk=\xFF\xFEn\xE9\n", P, "k", true, "\xFF\xFEn\xE9");
}

void tst_IniFile::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);

    // The optional keeps "missing" apart from "empty", so presence is compared first and the value
    // is opened only where there should be one.
    const std::optional<QByteArray> value = IniText::lookup(content, section, key);
    QCOMPARE(value.has_value(), found);
    if (found)
        QCOMPARE(*value, expected);

    // The same through a file on disk, and the default only stands in for a missing key.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, content));
    const IniFile ini(path);
    // "<default>" appears in no row as an expected value, so getting it back proves that the
    // default was used.
    QCOMPARE(ini.readString(section, key, "<default>"), found ? expected : QByteArray("<default>"));
}

void tst_IniFile::longValuesAreCut_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    // 2047 bytes is the longest value a read returns. The rows below place their characters right
    // before, across and after that limit.
    const QByteArray a2047(2047, 'a');
    QTest::newRow("3000 characters") << QByteArray(3000, 'x') << QByteArray(2047, 'x');
    QTest::newRow("exactly 2047") << a2047 << a2047;
    QTest::newRow("1 MB line") << QByteArray(1 << 20, 'x') << QByteArray(2047, 'x');
    // The quotes must come off before the cut. Of 3002 bytes the pair is removed, 3000 remain, and
    // 2047 letters are returned. Cutting first would lose the closing quote, and the opening one
    // would stay in the value.
    QTest::newRow("quoted") << '"' + QByteArray(3000, 'q') + '"' << QByteArray(2047, 'q');
    // A cut never leaves half a UTF-8 sequence: it moves back to the sequence's start.
    QTest::newRow("2-byte letter across the cut")
        << QByteArray(2046, 'a') + "\xC3\xA9zzz" << QByteArray(2046, 'a');
    // 2045 letters and 3 bytes make 2048, one too many, so the whole sequence goes and 2045 bytes
    // remain. The next row does the same with 2044 + 4.
    QTest::newRow("3-byte letter across the cut")
        << QByteArray(2045, 'a') + "\xE2\x82\xAC" + "zz" << QByteArray(2045, 'a');
    QTest::newRow("4-byte letter across the cut")
        << QByteArray(2044, 'a') + "\xF0\x9F\x98\x80" + "z" << QByteArray(2044, 'a');
    // 2045 + 2 is exactly 2047: the sequence is complete at the limit and must not be dropped.
    QTest::newRow("letter ending at the cut")
        << QByteArray(2045, 'a') + "\xC3\xA9zz" << QByteArray(2045, 'a') + "\xC3\xA9";
    // E9 looks like the start of a three-byte sequence, but another E9 cannot continue it. There
    // is no sequence to protect, so the cut stays at 2047 and keeps one of the three bytes.
    QTest::newRow("Latin-1 bytes cut anywhere")
        << QByteArray(2046, 'a') + "\xE9\xE9\xE9" << QByteArray(2046, 'a') + "\xE9";
    // Continuation bytes with no start byte before them give the cut nothing to move back to;
    // going back over them regardless would lose a byte that belongs in the result.
    QTest::newRow("stray continuation bytes")
        << QByteArray(2046, 'a') + "\x80\x80\x80" << QByteArray(2046, 'a') + "\x80";
}

void tst_IniFile::longValuesAreCut()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    const std::optional<QByteArray> read = IniText::lookup("[PROGRAM]\nk=" + value + "\n", "PROGRAM", "k");
    QVERIFY(read);
    // Sizes are compared first, so a wrong cut shows up as two numbers instead of two texts of
    // some 2000 characters.
    QCOMPARE(read->size(), expected.size());
    QCOMPARE(*read, expected);
}

void tst_IniFile::garbageNeverHidesLaterKeys()
{
    // Random bytes (NUL, CR, LF, brackets and "=" among them) before a section: the section
    // after them still reads. A fixed seed keeps the run repeatable.
    QRandomGenerator random(20240515);
    for (int round = 0; round < 50; ++round) {
        // Filled with an explicit length; the loop then overwrites all 4096 bytes through the
        // reference.
        QByteArray garbage(4096, '\0');
        for (char &c : garbage)
            c = char(random.bounded(256));
        // The underscore is what makes the new name differ, since section names match without
        // regard to ASCII case. The replacement is one byte longer, so garbage may grow past 4096
        // bytes; the checks below use the changed array.
        garbage.replace("PROGRAM", "program_"); // no second copy of the section by chance
        // The line end after the first garbage is needed: without it "[PROGRAM]" could be the tail
        // of a garbage line and open no section. The second copy checks that nothing after the key
        // changes what is read.
        const QByteArray content = garbage + "\n[PROGRAM]\nk=v\n" + garbage;
        const std::optional<QByteArray> value = IniText::lookup(content, "PROGRAM", "k");
        QVERIFY2(value, qPrintable(QString::number(round)));
        QCOMPARE(*value, QByteArray("v"));
        // A write into such a file keeps the garbage byte for byte.
        const std::optional<QByteArray> edited = IniText::withValue(content, "PROGRAM", "k", "w");
        QVERIFY(edited);
        // This check and the next overlap on the new k=w line, so one covers everything up to the
        // edit and the other everything after it.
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
    // The row name puts the text in angle brackets, which keeps leading and trailing blanks
    // visible in the test output.
    auto ok = [](const char *text, qint32 v) {
        QTest::addRow("<%s>", text) << QByteArray(text) << true << v;
    };
    // The 0 is a filler: for an invalid text integers() expects no number at all, and the caller's
    // default from a file.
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
    // The smallest value has no positive counterpart in 32 bits, so a reader that parses
    // 2147483648 first and negates it afterwards needs a wider type.
    ok("-2147483648", min);
    ok("0x3C", 60);
    ok("0X3c", 60);
    ok("$3c", 60);
    ok("x3C", 60);
    ok("X3c", 60);
    ok("  $10", 16);
    // Hexadecimal text gives the 32 bits of the number, not its magnitude: eight F digits are all
    // bits set, which is -1 as a signed value, and $80000000 is the minimum. Decimal text is held
    // to the signed range instead, so 2147483648 is refused further down.
    ok("$FFFFFFFF", -1);
    ok("$80000000", min);
    ok("$7fffffff", max);
    ok("$000000001", 1); // leading zeros are no bits
    bad("");
    bad("   ");
    bad("abc");
    bad("60 word");
    // Blanks are skipped before the number but not after it. Through a file this matters for
    // quoted values, since unquoted ones lose their outer blanks anyway.
    bad("60 ");
    bad("1e3");
    // One above the maximum, and in the next row one below the minimum: out-of-range text is
    // refused, neither wrapped nor clamped.
    bad("2147483648");
    bad("-2147483649");
    bad("99999999999999999999999");
    bad("-");
    bad("+");
    bad("- 5");
    bad("$");
    bad("0x");
    // Nine digits with a leading 1 need 33 bits. Compare $000000001 above, which has as many
    // digits and is accepted.
    bad("$100000000");
    // A sign and a hexadecimal prefix do not go together, whichever comes first.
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
    // No row expects 45, so a 45 read here can only be the default.
    QCOMPARE(ini.readInteger("PROGRAM", "n", 45), valid ? expected : 45);
    // Any number except 0 is true, negative ones included. Text that is no number gives the
    // default, which is false here.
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

    // With no line end to copy from the file, a new one is written with LF.
    row("new file", "", "v", "[PROGRAM]\nk=v\n");
    // The k lines in [A] and [B] are decoys: the edit has to touch the one inside [PROGRAM] and
    // leave its neighbours, the comment among them, in place.
    row("replace among others",
        "; top\n[A]\nk=1\n[PROGRAM]\n#x\nother=1\nk=old\nz=2\n[B]\nk=3\n", "v",
        "; top\n[A]\nk=1\n[PROGRAM]\n#x\nother=1\nk=v\nz=2\n[B]\nk=3\n");
    // The new line goes behind the last key of the section, not in front of the next header. So
    // the blank line and the comment about B stay together with [B].
    row("append after last key of section", "[PROGRAM]\na=1\n\n; about B\n[B]\nx=1\n", "v",
        "[PROGRAM]\na=1\nk=v\n\n; about B\n[B]\nx=1\n");
    // Without a key to follow, the line goes directly under the header. The ";k=1" is a comment,
    // so it is not taken for the key.
    row("section without keys", "[PROGRAM]\n;k=1\n[B]\n", "v", "[PROGRAM]\nk=v\n;k=1\n[B]\n");
    row("append section", "[A]\nx=1\n", "v", "[A]\nx=1\n[PROGRAM]\nk=v\n");
    // The last line has to be closed first, otherwise the header would become part of "x=1". The
    // added section ends with a line end of its own.
    row("append section, no final line end", "[A]\nx=1", "v", "[A]\nx=1\n[PROGRAM]\nk=v\n");
    // A key appended to an unfinished last line takes over its state: the line end goes between
    // the two, and the file again ends without one.
    row("append key, no final line end", "[PROGRAM]\na=1", "v", "[PROGRAM]\na=1\nk=v");
    row("replace key, no final line end", "[PROGRAM]\nk=1", "v", "[PROGRAM]\nk=v");
    // Added and replaced lines use the line end the file already has. This row and the next three
    // cover CR LF and CR alone.
    row("CRLF replace", "[PROGRAM]\r\nk=1\r\nz=2\r\n", "v", "[PROGRAM]\r\nk=v\r\nz=2\r\n");
    row("CRLF append key", "[PROGRAM]\r\na=1\r\n[B]\r\n", "v", "[PROGRAM]\r\na=1\r\nk=v\r\n[B]\r\n");
    row("CRLF append section", "[A]\r\nx=1\r\n", "v", "[A]\r\nx=1\r\n[PROGRAM]\r\nk=v\r\n");
    row("CR append key", "[PROGRAM]\ra=1\r", "v", "[PROGRAM]\ra=1\rk=v\r");
    row("BOM kept", "\xEF\xBB\xBF[PROGRAM]\nk=1\n", "v", "\xEF\xBB\xBF[PROGRAM]\nk=v\n");
    row("BOM only", "\xEF\xBB\xBF", "v", "\xEF\xBB\xBF[PROGRAM]\nk=v\n");
    // The matched header stays as it was, but the key line is written anew with the name the
    // caller passed, so K becomes k.
    row("names in other case", "[program]\nK=1\n", "v", "[program]\nk=v\n");
    // The whole line is replaced, so indentation and blanks around "=" are lost on the edited
    // line; other lines keep theirs.
    row("indented key line", "[PROGRAM]\n  k = 1  \n", "v", "[PROGRAM]\nk=v\n");
    // Reading returns the first of two equal keys, so the write must change that one. Changing the
    // second would leave the old value in force.
    row("first of duplicate keys", "[PROGRAM]\nk=1\nk=2\n", "v", "[PROGRAM]\nk=v\nk=2\n");
    // Same rule for sections: a lookup stops after the first [PROGRAM], so the key is added there
    // although a later section of that name has one.
    row("key in a later duplicate section", "[PROGRAM]\na=1\n[B]\n[PROGRAM]\nk=old\n", "v",
        "[PROGRAM]\na=1\nk=v\n[B]\n[PROGRAM]\nk=old\n");
    row("key before any section", "k=1\n[PROGRAM]\n", "v", "k=1\n[PROGRAM]\nk=v\n");
    row("bytes that are not UTF-8", "\xE9\xFF\n[PROGRAM]\nk=\xE9\n", "\xFC", "\xE9\xFF\n[PROGRAM]\nk=\xFC\n");
    row("empty value keeps the line", "[PROGRAM]\nk=1\n", "", "[PROGRAM]\nk=\n");
    // A reader trims blanks around a value, so one that starts or ends with a blank is stored in
    // quotes to survive.
    row("leading blank is quoted", "", " a.jpg", "[PROGRAM]\nk=\" a.jpg\"\n");
    row("trailing blank is quoted", "", "a ", "[PROGRAM]\nk=\"a \"\n");
    // Without the outer pair the reader would strip the inner quotes and return a for 'a'.
    row("quoted value is quoted again", "", "'a'", "[PROGRAM]\nk=\"'a'\"\n");
    // A single quote character is not stripped on reading, so this value needs no protection and
    // is stored as it is.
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
    // Closes the circle: whatever quoting the edit chose, a lookup must return the caller's value
    // and not its stored form.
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
    // Comment marks count at the start of a line, and the first "=" ends the key. Behind "k=" all
    // of these characters are plain text.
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
    // The writing object must show its own change at once; the next line asks a new object, which
    // has nothing but the file to go by.
    QCOMPARE(writer.readString("PROGRAM", "k", "<default>"), value);
    QCOMPARE(IniFile(path).readString("PROGRAM", "k", "<default>"), value);
}

void tst_IniFile::unstorableValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("value");
    // Stored as it stands, this value would end at "a" and leave "b=c" behind as a line and key of
    // its own.
    QTest::newRow("LF") << QByteArray("a\nb=c");
    QTest::newRow("CR") << QByteArray("a\rb");
    // Built with a length, since the literal would otherwise stop at the NUL and the row would
    // test a harmless "a".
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
    // The refusal has to come before anything is written: the old value is still on disk, byte for
    // byte.
    QCOMPARE(fileBytes(path), content);
    QVERIFY(!IniText::withValue(content, "PROGRAM", "k", value));
}

void tst_IniFile::writeKeepsTheRestOfTheFileOnDisk()
{
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    // Everything a careless rewrite would lose is in here: the mark, CR LF line ends, comments, an
    // unknown key with its blanks, a blank line, a second section and a last line without an end.
    const QByteArray before("\xEF\xBB\xBF; hand-written\r\n[PROGRAM]\r\nDirImage=/p/\r\n"
                            "unknown = kept \r\n\r\n[Other]\r\nSearchWork=x\r\n# end");
    QVERIFY(writeBytes(path, before));

    IniFile ini(path);
    // SearchWork exists in [Other] alone, so this has to add a line to [PROGRAM], behind
    // "unknown", and leave the other one at x.
    QVERIFY(ini.writeString("PROGRAM", "SearchWork", "a/b/"));
    QVERIFY(ini.writeInteger("PROGRAM", "DirImage", -5));
    QCOMPARE(fileBytes(path),
             QByteArray("\xEF\xBB\xBF; hand-written\r\n[PROGRAM]\r\nDirImage=-5\r\n"
                        "unknown = kept \r\nSearchWork=a/b/\r\n\r\n[Other]\r\nSearchWork=x\r\n# end"));
    // Neither a lock file nor a half-finished new file may stay beside the settings.
    QCOMPARE(QDir(env.scratch()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Palvora.ini")});
}

void tst_IniFile::writeStartsFromTheFileOnDisk()
{
    // Two objects on one file (as two processes have): neither loses the other's key.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    // Both objects are made while there is no file, so neither has seen any key the other writes
    // later.
    IniFile first(path);
    IniFile second(path);
    QVERIFY(first.writeString("PROGRAM", "a", "1"));
    QVERIFY(second.writeString("PROGRAM", "b", "2"));
    // The object's last contact with the file was before b was added. Writing out its own snapshot
    // would drop b; the result below shows that the write starts from the disk.
    QVERIFY(first.writeString("PROGRAM", "c", "3"));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\na=1\nb=2\nc=3\n"));
}

void tst_IniFile::conditionalWriteChecksOnDisk_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("written");

    // The test asks for a change on the condition that DirImage is /a/, with /a/ also as its
    // default. The column says whether the write should go ahead for the given file.
    QTest::newRow("the key holds the value") << QByteArray("[PROGRAM]\nDirImage=/a/\n") << true;
    QTest::newRow("another value") << QByteArray("[PROGRAM]\nDirImage=/b/\n") << false;
    QTest::newRow("missing key counts as its default") << QByteArray("[PROGRAM]\n") << true;
    // An empty array means that no file is created at all, so the object finds nothing on disk
    // when it writes.
    QTest::newRow("no file: the default") << QByteArray() << true;
    QTest::newRow("quoted value reads the same") << QByteArray("[PROGRAM]\nDirImage=\"/a/\"\n") << true;
    // An empty value is a value: it is compared as it is and does not fall back to the default, so
    // the condition fails.
    QTest::newRow("empty value is no default") << QByteArray("[PROGRAM]\nDirImage=\n") << false;
}

void tst_IniFile::conditionalWriteChecksOnDisk()
{
    // The condition is read from the file under the lock, not from the object's snapshot: a
    // write that waited while another process changed the key must see that change.
    QFETCH(QByteArray, before);
    QFETCH(bool, written);
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    IniFile early(path); // read before the file got its content
    if (!before.isEmpty())
        QVERIFY(writeBytes(path, before));

    // Starts out as the wrong answer, so the test also fails if the call leaves the variable
    // untouched.
    bool wasWritten = !written;
    // A condition that does not hold is no error: the call returns true in every row, and
    // wasWritten alone tells whether anything was stored.
    QVERIFY2(early.writeStringsIf("PROGRAM", {"DirImage", "/a/", "/a/"}, {{"SearchWork", "x/"}},
                                  &wasWritten),
             qPrintable(early.errorString()));
    QCOMPARE(wasWritten, written);
    QCOMPARE(IniFile(path).value("PROGRAM", "SearchWork").has_value(), written);
    // The rows that expect no write all have content on disk, so there is a file to compare; it
    // must not have been touched.
    if (!written)
        QCOMPARE(fileBytes(path), before);
}

void tst_IniFile::writeCreatesFolderAndFile()
{
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/deep/er/Palvora.ini");
    IniFile ini(path);
    // Constructing an object creates nothing, and neither does the read below. The folder appears
    // with the first write, so merely starting with defaults leaves no trace on disk.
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
    // The folder sits at the settings path itself and has a folder inside it, so anything that
    // cleared the path away would show at the end.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    IniFile ini(path);
    // Reading stays usable with the defaults although the path cannot be read; it is the write
    // that must report failure.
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
    // Limits the wait for a lock that will not come free, so the test ends soon.
    ini.setLockTimeout(200);
    QVERIFY(!ini.writeString("PROGRAM", "k", "v"));
    QVERIFY(!ini.errorString().isEmpty());
    // No settings file may appear: a failed lock stops the write before it creates one.
    QVERIFY(!QFile::exists(path));
}

void tst_IniFile::unusableNamesSayWhich_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // The start of the message. The tests compare with startsWith, so further detail may follow
    // it.
    QTest::addColumn<QString>("reason");

    const QByteArray P("PROGRAM");
    const QString valueBreak = QStringLiteral("a value with a line break or NUL");
    // Four inputs can be at fault in different ways, and each row breaks one of them while the
    // others stay valid. That way the message cannot be right by accident.
    QTest::newRow("value with LF") << P << QByteArray("k") << QByteArray("a\nb") << valueBreak;
    QTest::newRow("key with LF") << P << QByteArray("k\n") << QByteArray("v") << QStringLiteral("a key name with a line break");
    QTest::newRow("empty key") << P << QByteArray() << QByteArray("v") << QStringLiteral("an empty key name");
    QTest::newRow("key with =") << P << QByteArray("a=b") << QByteArray("v") << QStringLiteral("a key name with \"=\"");
    QTest::newRow("key like a comment") << P << QByteArray(";k") << QByteArray("v") << QStringLiteral("a key name that starts with");
    // Blanks around a key are trimmed on reading, so a key stored as "k " would be found as "k"
    // and not under its own name.
    QTest::newRow("key with a blank at its end") << P << QByteArray("k ") << QByteArray("v") << QStringLiteral("a key name that starts or ends with a blank");
    QTest::newRow("section with ]") << QByteArray("A]B") << QByteArray("k") << QByteArray("v") << QStringLiteral("a section name with \"]\"");
    QTest::newRow("section with NUL") << QByteArray("A\0B", 3) << QByteArray("k") << QByteArray("v") << QStringLiteral("a section name with a line break or NUL");
    QTest::newRow("empty section") << QByteArray() << QByteArray("k") << QByteArray("v") << QStringLiteral("an empty section name");
    // One byte more than the 2047 a read returns. Storing it would succeed and then read back
    // shorter, so it is refused up front.
    QTest::newRow("value too long") << P << QByteArray("k") << QByteArray(2048, 'v') << QStringLiteral("a value of 2048 bytes cannot be stored");
}

void tst_IniFile::unusableNamesSayWhich()
{
    // Each refusal names what is wrong: a bad key name must not read as a bad value.
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, reason);

    QString why;
    // The reason comes back through the last argument, while the empty optional signals the
    // refusal itself.
    QVERIFY(!IniText::withValue("[PROGRAM]\nk=1\n", section, key, value, &why));
    QVERIFY2(why.startsWith(reason), qPrintable(why));

    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    IniFile ini(path);
    QVERIFY(!ini.writeString(section, key, value));
    QVERIFY2(ini.errorString().startsWith(reason), qPrintable(ini.errorString()));
    // The names are at fault before the disk is involved, so no file may have been created for
    // them.
    QVERIFY(!QFile::exists(path));
}

// A UTF-16 file reads like its UTF-8 form and is written back in UTF-16 with its mark; every
// code unit of every other line stays, lone surrogates and a last odd byte included.
void tst_IniFile::utf16Files_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QByteArray>("oddByte");

    const QString lone = QString(QChar(0xD800));
    // Values go in and come out as UTF-8 whatever the file's encoding is. This one has a two-byte
    // letter and a four-byte character, U+1F30A, which takes the two units D83C DF0A in UTF-16.
    const QByteArray wave = "Ferien/K\xC3\xBCste \xF0\x9F\x8C\x8A/";
    // Text is held as QString and encoded by utf16() in the test, so one row serves both byte
    // orders. oddByte is appended after encoding, because half a code unit has no place in a
    // QString. In the last row the text starts with a second mark behind the one utf16() adds: it
    // stays in the output, and [PROGRAM] behind it is still found, as k is replaced in place and
    // no section is added.
    const struct {
        const char *name;
        QString before;
        QByteArray value;
        QString after;
        QByteArray oddByte;
    } rows[] = {
        {"replace, CRLF", QStringLiteral("[PROGRAM]\r\nk=1\r\nz=2\r\n"), "v",
         QStringLiteral("[PROGRAM]\r\nk=v\r\nz=2\r\n"), {}},
        {"append key", QStringLiteral("[PROGRAM]\na=1\n[B]\n"), "v",
         QStringLiteral("[PROGRAM]\na=1\nk=v\n[B]\n"), {}},
        {"mark only", QString(), "v", QStringLiteral("[PROGRAM]\nk=v\n"), {}},
        {"letters beyond ASCII in the value", QStringLiteral("[PROGRAM]\nk=1\n"), wave,
         QStringLiteral("[PROGRAM]\nk=") + QString::fromUtf8(wave) + QStringLiteral("\n"), {}},
        {"other lines beyond ASCII", QStringLiteral("; Gr\u00F6\u00DFe \U0001F600\n[PROGRAM]\nk=1\n"), "v",
         QStringLiteral("; Gr\u00F6\u00DFe \U0001F600\n[PROGRAM]\nk=v\n"), {}},
        {"lone surrogate in a comment", QStringLiteral("; ") + lone + QStringLiteral("\n[PROGRAM]\nk=1\n"), "v",
         QStringLiteral("; ") + lone + QStringLiteral("\n[PROGRAM]\nk=v\n"), {}},
        {"lone low surrogate before the key", QString(QChar(0xDC00)) + QStringLiteral("\n[PROGRAM]\n"), "v",
         QString(QChar(0xDC00)) + QStringLiteral("\n[PROGRAM]\nk=v\n"), {}},
        {"odd last byte", QStringLiteral("[PROGRAM]\nk=1\n"), "v", QStringLiteral("[PROGRAM]\nk=v\n"), "X"},
        {"second mark is text", QStringLiteral("\uFEFF[PROGRAM]\nk=1\n"), "v",
         QStringLiteral("\uFEFF[PROGRAM]\nk=v\n"), {}},
    };
    for (const auto &row : rows) {
        QTest::addRow("LE, %s", row.name) << true << row.before << row.value << row.after << row.oddByte;
        QTest::addRow("BE, %s", row.name) << false << row.before << row.value << row.after << row.oddByte;
    }
}

void tst_IniFile::utf16Files()
{
    QFETCH(bool, littleEndian);
    QFETCH(QString, before);
    QFETCH(QByteArray, value);
    QFETCH(QString, after);
    QFETCH(QByteArray, oddByte);

    const QByteArray raw = utf16(before, littleEndian) + oddByte;
    const QByteArray expected = utf16(after, littleEndian) + oddByte;
    // Decoding followed by encoding must give back the input exactly. Edits work on the decoded
    // text, so any loss here would spread to lines nobody touched.
    QCOMPARE(IniText::encode(IniText::decode(raw)), raw);

    QString why;
    const std::optional<QByteArray> edited = IniText::withValue(raw, "PROGRAM", "k", value, &why);
    QVERIFY2(edited, qPrintable(why));
    QCOMPARE(*edited, expected);
    // The lookup gets the raw UTF-16 bytes, recognizes them by the mark and answers in UTF-8,
    // ready to compare with the value passed in.
    QCOMPARE(IniText::lookup(*edited, "PROGRAM", "k"), std::optional<QByteArray>(value));

    // The same through the file on disk.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, raw));
    IniFile ini(path);
    // UTF-16 content is no reason for a read error; a file in this form is fully usable.
    QVERIFY(ini.readError().isEmpty());
    QVERIFY2(ini.writeString("PROGRAM", "k", value), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), expected);
    QCOMPARE(IniFile(path).readString("PROGRAM", "k", "<default>"), value);
}

void tst_IniFile::utf16RefusesWhatItCannotHold_data()
{
    QTest::addColumn<QByteArray>("value");
    // E9 would need two continuation bytes, but a "t" follows the first one and a "/" the second.
    QTest::newRow("Latin-1") << QByteArray("\xE9t\xE9/");
    // These three bytes spell U+D800. A lone surrogate that is already in the file survives an
    // edit of another line, but a new value may not bring one in.
    QTest::newRow("surrogate in UTF-8 form") << QByteArray("\xED\xA0\x80");
    // A two-byte spelling of "/", which has a valid form of one byte. Strict UTF-8 forbids the
    // longer one.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    // Decodes to U+110000, one past the last code point, for which a surrogate pair has no room.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    // C3 announces one more byte, and the value ends there.
    QTest::newRow("cut sequence") << QByteArray("a\xC3");
}

void tst_IniFile::utf16RefusesWhatItCannotHold()
{
    // A name that is no UTF-8 has no UTF-16 form: refused, never written as raw bytes into
    // the UTF-16 text. A UTF-8 file takes the same bytes as they are.
    QFETCH(QByteArray, value);
    for (const bool littleEndian : {true, false}) {
        const QByteArray raw = utf16(QStringLiteral("[PROGRAM]\nk=1\n"), littleEndian);
        QString why;
        QVERIFY(!IniText::withValue(raw, "PROGRAM", "k", value, &why));
        // The message must mention UTF-16, since the same value is fine in a file of the other
        // kind, as the end of this test shows.
        QVERIFY2(why.contains(QStringLiteral("UTF-16")), qPrintable(why));

        TestEnvironment env;
        const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
        QVERIFY(writeBytes(path, raw));
        IniFile ini(path);
        QVERIFY(!ini.writeString("PROGRAM", "k", value));
        QVERIFY2(ini.errorString().contains(QStringLiteral("UTF-16")), qPrintable(ini.errorString()));
        QCOMPARE(fileBytes(path), raw);
    }
    const std::optional<QByteArray> utf8 = IniText::withValue("[PROGRAM]\nk=1\n", "PROGRAM", "k", value);
    QVERIFY(utf8);
    QCOMPARE(IniText::lookup(*utf8, "PROGRAM", "k"), std::optional<QByteArray>(value));
}

void tst_IniFile::decodeKeepsEveryByte()
{
    // Whatever follows a UTF-16 mark (pairs, lone halves, odd lengths) comes back byte for
    // byte, and an edit changes nothing outside its line. A fixed seed keeps it repeatable.
    QRandomGenerator random(777);
    for (int round = 0; round < 200; ++round) {
        // Odd rounds are little-endian, even ones big-endian.
        QByteArray raw = round % 2 ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        // From 0 to 63 bytes after the mark. Odd lengths leave half a code unit at the end, and 0
        // leaves the mark alone.
        const int length = random.bounded(64);
        for (int i = 0; i < length; ++i) {
            // Mostly surrogate halves, line breaks and ASCII, so that the odd cases are common.
            static const char picks[] = {'\xD8', '\xDB', '\xDC', '\xDF', '\x00', '\n', '\r', 'a', '[', '='};
            // Two of three draws come from the table; the third may be any byte. Line breaks and
            // brackets fall on either half of a unit, so code that looked for them byte by byte
            // would be caught.
            raw += random.bounded(3) ? picks[random.bounded(int(sizeof picks))] : char(random.bounded(256));
        }
        const IniText::Decoded decoded = IniText::decode(raw);
        QCOMPARE(IniText::encode(decoded), raw);
        const std::optional<QByteArray> edited = IniText::withValue(raw, "S", "k", "v");
        QVERIFY(edited);
        // The edited file keeps its mark, and with it its byte order; the next line then finds the
        // new value by decoding it again.
        QVERIFY(edited->startsWith(raw.first(2)));
        QCOMPARE(IniText::lookup(*edited, "S", "k"), std::optional<QByteArray>("v"));
    }
}

void tst_IniFile::noSettingsFileAtThePath_data()
{
    QTest::addColumn<Blocker>("blocker");
    QTest::addColumn<QString>("reason"); // %1: the path
    const QString notRegular = QStringLiteral("%1 is not a regular file");
    QTest::newRow("folder") << Blocker::Folder << notRegular;
    QTest::newRow("file of 1 MiB + 1 byte") << Blocker::TooLarge
                                           << QStringLiteral("%1 is larger than 1048576 bytes; that is no settings file");
#ifdef Q_OS_WIN
    // Asked again for a moment, then given up with a reason rather than waited for.
    QTest::newRow("held open without sharing") << Blocker::HeldWithoutSharing
                                               << QStringLiteral("cannot open %1: another program has the file open");
#else
    QTest::newRow("FIFO") << Blocker::Fifo << notRegular;
    QTest::newRow("device") << Blocker::Device << notRegular;
    QTest::newRow("link to a FIFO") << Blocker::LinkToFifo << notRegular;
    // Empty because the wording is not fixed for this case. The test then asks for some read
    // error, and for the word "loop" in the error of the write.
    QTest::newRow("loop of links") << Blocker::LinkLoop << QString();
#endif
}

void tst_IniFile::noSettingsFileAtThePath()
{
    // Reading must neither hang (a FIFO without a writer) nor eat memory; the reads give the
    // defaults and readError() says why. A write never replaces what sits there.
    QFETCH(Blocker, blocker);
    QFETCH(QString, reason);
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QString shown = path; // the path a write names: the one links lead to
#ifdef Q_OS_WIN
    // Declared outside the switch so that the file stays held until the test ends; inside a case
    // it would be released before anything is read.
    std::unique_ptr<HeldFile> held;
#else
    const QByteArray native = QFile::encodeName(path);
    const QString fifo = env.scratch() + QStringLiteral("/fifo");
#endif
    switch (blocker) {
#ifdef Q_OS_WIN
    case Blocker::HeldWithoutSharing:
        QVERIFY(writeBytes(path, "[PROGRAM]\nk=1\n"));
        held = std::make_unique<HeldFile>(path, HeldFile::Sharing::Nothing);
        QVERIFY(held->isHeld());
        break;
    case Blocker::Fifo:
    case Blocker::Device:
    case Blocker::LinkToFifo:
    case Blocker::LinkLoop:
        QFAIL("no such thing on Windows");
        break;
#else
    case Blocker::HeldWithoutSharing:
        QFAIL("no such thing on Linux");
        break;
    case Blocker::Fifo:
        // Opening a FIFO for reading normally waits until somebody opens it for writing, and
        // nobody does here. A reader that opens the path carelessly would hang the test.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        break;
    case Blocker::Device:
        // The zero device, made in our own folder so that nothing in /dev is ever at stake.
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("cannot make a device node here");
        break;
    case Blocker::LinkToFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The link text is relative and so counts from the folder the link is in.
        QVERIFY(QFile::link(QStringLiteral("fifo"), path));
        // Reading names the path it was given, but a write follows the link first and names the
        // FIFO, so the two messages differ in this case.
        shown = fifo;
        break;
    case Blocker::LinkLoop:
        // The link names itself, so following it never arrives at a file.
        QVERIFY(QFile::link(QStringLiteral("Palvora.ini"), path));
        break;
#endif
    case Blocker::Folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Blocker::TooLarge: {
        QVERIFY(writeBytes(path, "[PROGRAM]\nk=1\n"));
        // The content is a valid settings file that is merely stretched past the limit by one
        // byte, so size is the one reason to refuse it. The default of 45 read below shows that
        // k=1 was not used.
        QVERIFY(QFile::resize(path, IniFile::MaxFileSize + 1));
        break;
    }
    }
    // Taken after the obstacle is in place and before any IniFile exists, so it covers the read as
    // well as the write.
    const QByteArray before = entryState(path);

    const IniFile ini(path);
    QVERIFY(!ini.readError().isEmpty());
    // Reading must give some reason in every case; its exact wording is compared where the row
    // states one.
    if (!reason.isEmpty())
        QCOMPARE(ini.readError(), reason.arg(path));
    QCOMPARE(ini.readInteger("PROGRAM", "k", 45), 45);

    IniFile writer(path);
    writer.setLockTimeout(5000);
    QVERIFY(!writer.writeString("PROGRAM", "k", "2"));
    // Compared by its start alone, as a write may add more to the reason than a read does.
    if (!reason.isEmpty())
        QVERIFY2(writer.errorString().startsWith(reason.arg(shown)), qPrintable(writer.errorString()));
    else
        QVERIFY2(writer.errorString().contains(QStringLiteral("loop")), qPrintable(writer.errorString()));
    QCOMPARE(entryState(path), before);
    QStringList expected{QStringLiteral("Palvora.ini")};
    if (blocker == Blocker::LinkToFifo)
        expected.prepend(QStringLiteral("fifo"));
    // The FIFO is put in front above, but capitals sort before small letters, so the list is
    // sorted as entriesOf() sorts its own.
    expected.sort();
    QCOMPARE(entriesOf(env.scratch()), expected);
}

#ifndef Q_OS_WIN
void tst_IniFile::linkToEndlessDeviceReadsAsDefaults()
{
    // Only read here: the link points into /dev, and a write test there is not worth a slip.
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    const IniFile ini(path);
    // The message names the link and not /dev/zero: reading reports the path the caller knows.
    QCOMPARE(ini.readError(), QStringLiteral("%1 is not a regular file").arg(path));
    QCOMPARE(ini.readString("PROGRAM", "k", "<default>"), QByteArray("<default>"));
}
#endif

void tst_IniFile::fileOfTheLargestSizeStillReads()
{
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    // The filler that follows belongs to a comment line, so it brings the file to size without
    // becoming part of a key or value.
    QByteArray content = "[PROGRAM]\nk=1\n;";
    // Fills up to exactly the limit: the text so far is 15 bytes, and the rest is x. One byte more
    // is the TooLarge case above.
    content += QByteArray(IniFile::MaxFileSize - content.size(), 'x');
    QVERIFY(writeBytes(path, content));
    IniFile ini(path);
    QVERIFY2(ini.readError().isEmpty(), qPrintable(ini.readError()));
    QCOMPARE(ini.readInteger("PROGRAM", "k", 45), 1);
    // A write that grows it past the limit would give a file no later start could read.
    QVERIFY(ini.writeString("PROGRAM", "k", "2"));
    QCOMPARE(IniFile(path).readInteger("PROGRAM", "k", 45), 2);
}

void tst_IniFile::pathBeyondAscii()
{
    // The settings folder of a person named Åsa, or one whose folders are named in Japanese:
    // the file is found, written in place and read back under that name.
    TestEnvironment env;
    const QString dir = env.scratch() + QStringLiteral("/\u00C5sa \u65E5\u672C");
    const QString path = dir + QStringLiteral("/Palvora.ini");
    IniFile ini(path);
    // The first write has to create the folder as well; the one after it replaces a file that
    // already exists under that name. Both go through the non-ASCII path.
    QVERIFY2(ini.writeString("PROGRAM", "DirImage", "C:/Bilder/\xC3\x85sa/"), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeString("PROGRAM", "k", "2"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nDirImage=C:/Bilder/\xC3\x85sa/\nk=2\n"));
    const IniFile again(path);
    QVERIFY(again.readError().isEmpty());
    QCOMPARE(again.readString("PROGRAM", "DirImage", ""), QByteArray("C:/Bilder/\xC3\x85sa/"));
    // A name converted wrongly for the lock or the new file would leave a second entry here.
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("Palvora.ini")});
}

#ifndef Q_OS_WIN
void tst_IniFile::linksAndPermissionsAreKept_data()
{
    QTest::addColumn<QString>("link");   // what Palvora.ini links to; empty: no link
    QTest::addColumn<QString>("target"); // the file written, relative to the scratch folder
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("plain file 0600") << QString() << QStringLiteral("config/Palvora.ini") << 0600 << true;
    QTest::newRow("plain file 0644") << QString() << QStringLiteral("config/Palvora.ini") << 0644 << true;
    // Bits the umask would take from a new file (a file shared with a group) stay too.
    QTest::newRow("plain file 0666") << QString() << QStringLiteral("config/Palvora.ini") << 0666 << true;
    // Nobody may write to this file, yet the write succeeds: on Linux, replacing a file by a
    // rename depends on the permissions of its folder. The new file must again be 0444. Windows
    // differs; there a read-only file is refused, as writeFailuresSayWhy() checks.
    QTest::newRow("plain file 0444") << QString() << QStringLiteral("config/Palvora.ini") << 0444 << true;
    QTest::newRow("relative link") << QStringLiteral("../dotfiles/palvora.ini")
                                   << QStringLiteral("dotfiles/palvora.ini") << 0640 << true;
    // Palvora.ini leads to dotfiles/hop, which leads to palvora.ini beside it. Stopping after one
    // step would replace hop by a file.
    QTest::newRow("link to a link") << QStringLiteral("chain")
                                    << QStringLiteral("dotfiles/palvora.ini") << 0600 << true;
    // "linked/.." is the parent of where "linked" leads, not the folder that holds "linked".
    QTest::newRow("link through a linked folder") << QStringLiteral("../linked/../palvora.ini")
                                                  << QStringLiteral("dotfiles/palvora.ini") << 0600 << true;
    // There is no file whose mode could be kept, so the 0 is not used; the test expects the mode
    // of a newly made file instead.
    QTest::newRow("link to a file not there yet") << QStringLiteral("../dotfiles/palvora.ini")
                                                 << QStringLiteral("dotfiles/palvora.ini") << 0 << false;
}

void tst_IniFile::linksAndPermissionsAreKept()
{
    // A dotfile manager links Palvora.ini to its own copy: the write goes to that copy, the
    // link stays a link, the copy keeps its permissions, and nothing is left beside either.
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(int, mode);
    QFETCH(bool, targetExists);

    TestEnvironment env;
    const QString dir = env.scratch() + QStringLiteral("/config");
    const QString path = dir + QStringLiteral("/Palvora.ini");
    const QString targetPath = env.scratch() + QLatin1Char('/') + target;
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/dotfiles")));
    QVERIFY(QDir().mkpath(env.scratch() + QStringLiteral("/dotfiles/sub")));
    // "linked" leads to dotfiles/sub, so "linked/.." is dotfiles. Shortening the path as text
    // would give the scratch folder, and the file would be written in the wrong place.
    QVERIFY(QFile::link(QStringLiteral("dotfiles/sub"), env.scratch() + QStringLiteral("/linked")));
    if (link == QStringLiteral("chain")) {
        QVERIFY(QFile::link(QStringLiteral("../dotfiles/hop"), path));
        QVERIFY(QFile::link(QStringLiteral("palvora.ini"), env.scratch() + QStringLiteral("/dotfiles/hop")));
    } else if (!link.isEmpty()) {
        QVERIFY(QFile::link(link, path));
    } else {
        // Guards the table: a row without a link must name Palvora.ini itself as its target.
        QCOMPARE(targetPath, path);
    }
    if (targetExists) {
        QVERIFY(writeBytes(targetPath, "; mine\n[PROGRAM]\nk=1\n"));
        // Set after the content is written, since 0444 would otherwise keep an ordinary user from
        // writing it.
        QCOMPARE(::chmod(QFile::encodeName(targetPath).constData(), mode_t(mode)), 0);
    }

    // A known mask makes the result predictable: a new file asked for with 0666 ends up as 0644.
    // So the 0666 row passes only if the old mode is set explicitly.
    const mode_t savedMask = ::umask(022);
    // The mask belongs to the whole process, and a failed QVERIFY returns early. The guard puts
    // the mask back on either way out.
    auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    IniFile ini(path);
    QVERIFY2(ini.writeString("PROGRAM", "k", "2"), qPrintable(ini.errorString()));
    // A second write meets the state the first one left. In the row without a target it is the
    // first that finds an existing file behind the link.
    QVERIFY2(ini.writeString("PROGRAM", "j", "3"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(targetPath), targetExists ? QByteArray("; mine\n[PROGRAM]\nk=2\nj=3\n")
                                                 : QByteArray("[PROGRAM]\nk=2\nj=3\n"));
    QCOMPARE(isLink(path), !link.isEmpty());
    if (targetExists)
        QCOMPARE(int(modeOf(targetPath) & 07777), mode);
    else
        QCOMPARE(int(modeOf(targetPath) & 07777), 0644); // 0666 less the umask
    QStringList expected{QStringLiteral("Palvora.ini")};
    QCOMPARE(entriesOf(dir), expected);
    if (!link.isEmpty()) {
        // The target's folder is checked too, because that is where a new file is made before it
        // takes the place of the old one. "sub" comes from the setup above.
        expected = QStringList{QStringLiteral("palvora.ini"), QStringLiteral("sub")};
        if (link == QStringLiteral("chain"))
            expected << QStringLiteral("hop");
        expected.sort();
        QCOMPARE(entriesOf(env.scratch() + QStringLiteral("/dotfiles")), expected);
    }
}
#endif

void tst_IniFile::writeFailuresSayWhy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // Here %1 stands for the settings path and %2 for the folder it is in. Both are filled in by
    // the test, after it has chosen the path.
    QTest::newRow("parent is a file") << QStringLiteral("parent is a file") << QStringLiteral("cannot create the folder %2: %2 is not a folder");
    QTest::newRow("file is a folder") << QStringLiteral("file is a folder") << QStringLiteral("%1 is not a regular file");
#ifdef Q_OS_WIN
    QTest::newRow("read-only file") << QStringLiteral("read-only file") << QStringLiteral("cannot replace %1: the file is read-only");
    // Another program's handle that lets nobody else read, or that only lets others read:
    // the write asks again for a moment and then says so, rather than waiting on.
    QTest::newRow("held open without sharing") << QStringLiteral("held open without sharing")
                                               << QStringLiteral("cannot open %1: another program has the file open");
    QTest::newRow("held open, shared for reading") << QStringLiteral("held open, shared for reading")
                                                   << QStringLiteral("cannot replace %1: another program has the file open");
#else
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder") << QStringLiteral("cannot create the lock file %1.lock: ");
    // "File too large" is the system's text for EFBIG, the error of a write beyond the file size
    // limit.
    QTest::newRow("disk too small") << QStringLiteral("disk too small") << QStringLiteral("cannot write the new file in %2: File too large");
#endif
}

void tst_IniFile::writeFailuresSayWhy()
{
    // The error names the cause, the file keeps what it held, and nothing is left behind.
    QFETCH(QString, how);
    QFETCH(QString, reason);
    TestEnvironment env;
    QString dir = env.scratch() + QStringLiteral("/palvora");
    QVERIFY(QDir().mkpath(dir));
    QString path = dir + QStringLiteral("/Palvora.ini");
    const QByteArray content("[PROGRAM]\nk=1\n");
    QVERIFY(writeBytes(path, content));

    // Holds whatever takes the obstacle away again. It starts as an empty action, so it can be
    // called for the cases that need no cleaning up.
    std::function<void()> undo = [] {};
    if (how == QStringLiteral("parent is a file")) {
        // Puts the settings path below the existing file, so the folder to be created is
        // Palvora.ini, which is a file already.
        path = dir + QStringLiteral("/Palvora.ini/Palvora.ini");
    } else if (how == QStringLiteral("file is a folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    }
#ifdef Q_OS_WIN
    else if (how == QStringLiteral("read-only file")) {
        // Without write permission Qt marks the file read-only.
        const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadUser;
        QVERIFY(QFile::setPermissions(path, readable));
        undo = [path, readable] {
            QFile::setPermissions(path, readable | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        };
    } else if (how.startsWith(QStringLiteral("held open"))) {
        const auto sharing = how.endsWith(QStringLiteral("reading")) ? HeldFile::Sharing::Reading
                                                                     : HeldFile::Sharing::Nothing;
        // Shared, because a std::function must be copyable and a captured unique_ptr would make
        // the lambda move-only.
        const auto held = std::make_shared<HeldFile>(path, sharing);
        QVERIFY(held->isHeld());
        undo = [held] { held->release(); };
    }
#else
    else if (how == QStringLiteral("read-only folder")) {
        const QByteArray nativeDir = QFile::encodeName(dir);
        QCOMPARE(::chmod(nativeDir.constData(), 0555), 0);
        undo = [nativeDir] { ::chmod(nativeDir.constData(), 0755); };
        // Mode bits do not stop root, so access() still grants writing after the chmod. In that
        // case the folder needs a stronger lock.
        if (::access(nativeDir.constData(), W_OK) == 0) {
            // Root writes into any folder; an immutable one refuses root as well.
            const int fd = ::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            // Not every file system has these flags. The descriptor is checked first, so that it
            // is closed only if it was opened.
            if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
                if (fd >= 0)
                    ::close(fd);
                // The guard that calls undo comes further down, and QSKIP leaves the function at
                // once. So each exit in this block restores the folder itself; a folder left at
                // 0555 could not be emptied.
                undo();
                QSKIP("no way to make a folder read-only for this user here");
            }
            // Added to the flags that were there, so that the saved value can be put back as a
            // whole.
            const int immutable = flags | FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
                ::close(fd);
                undo();
                QSKIP("no way to make a folder read-only for this user here");
            }
            // Replaces the simple undo. The flag has to go first, as an immutable folder refuses a
            // change of its mode too, and the descriptor stays open until then because the flag is
            // set through it.
            undo = [fd, flags, nativeDir] {
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                ::close(fd);
                ::chmod(nativeDir.constData(), 0755);
            };
        }
    } else if (how == QStringLiteral("disk too small")) {
        // No room for more than a few bytes, as on a full disk: the new file cannot be
        // written whole. (A file size limit stands in for a full file system.)
        struct rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit changes. The hard one stays, so an ordinary process may raise the
        // soft limit back afterwards.
        struct rlimit small = saved;
        small.rlim_cur = 512; // room for the lock file, not for the value below
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // leaves the write to fail with EFBIG, and that is the error under test. This has to
        // happen before the limit drops.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        undo = [saved, previous] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        };
    }
#endif
    // Captures undo by reference, so it runs whatever the variable holds when the test is left,
    // not what it held here.
    auto restore = qScopeGuard([&] { undo(); });

    IniFile ini(path);
    ini.setLockTimeout(2000);
    // 1000 bytes are within the 2047 a value may have, so the value itself is not at fault, but
    // they exceed the limit of 512 in the small disk case.
    const bool written = ini.writeString("PROGRAM", "k", QByteArray(1000, 'v'));
    // Takes the obstacle away before the checks, which have to read the file and list the folder.
    // On Windows a held file could not even be opened for that.
    undo();
    // Cleared so that the guard does not undo a second time; with the immutable folder that would
    // use a descriptor already closed.
    undo = [] {};
    QVERIFY(!written);
    // Replaced by name and not with arg(), which fills the lowest number present: the reason that
    // has %2 but no %1 would get the file path in place of the folder.
    reason.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), QFileInfo(path).absolutePath());
    QVERIFY2(ini.errorString().startsWith(reason), qPrintable(ini.errorString()));
    if (how != QStringLiteral("file is a folder"))
        QCOMPARE(fileBytes(dir + QStringLiteral("/Palvora.ini")), content);
    QCOMPARE(entriesOf(dir), QStringList{QStringLiteral("Palvora.ini")});
}

void tst_IniFile::leftoverOfAKilledWriterIsRemoved_data()
{
    QTest::addColumn<bool>("asLink");
    QTest::newRow("file") << false;
#ifndef Q_OS_WIN
    QTest::newRow("link to a file of the user's") << true;
#endif
}

void tst_IniFile::leftoverOfAKilledWriterIsRemoved()
{
    // A writer killed between naming its new file and the rename leaves the private name. The
    // next write removes that name (never what a link there points to) and writes afresh.
    QFETCH(bool, asLink);
    TestEnvironment env;
    const QString path = env.scratch() + QStringLiteral("/Palvora.ini");
    // The name a writer gives its new file before the rename. It can be worked out from the
    // settings path, which is how the next writer finds a leftover.
    const QString leftover = IniFile::writingName(path);
    // The name must be in the same folder as the settings file: a rename cannot cross from one
    // file system to another.
    QCOMPARE(QFileInfo(leftover).absolutePath(), env.scratch());
    QVERIFY(writeBytes(path, "[PROGRAM]\nk=1\n"));
    const QString mine = env.scratch() + QStringLiteral("/mine.txt");
    QVERIFY(writeBytes(mine, "mine"));
    if (asLink)
        QVERIFY(QFile::link(QStringLiteral("mine.txt"), leftover));
    else
        QVERIFY(writeBytes(leftover, "[PROGRAM]\nk=half"));

    IniFile ini(path);
    QVERIFY2(ini.writeString("PROGRAM", "k", "2"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nk=2\n"));
    // Unchanged, so the link itself was removed and its target was left alone.
    QCOMPARE(fileBytes(mine), QByteArray("mine"));
    // The extra parentheses keep the macro from splitting the list at its comma. The leftover name
    // must be gone from the folder, while mine.txt stays.
    QCOMPARE(entriesOf(env.scratch()), (QStringList{QStringLiteral("Palvora.ini"), QStringLiteral("mine.txt")}));
}

// Provides main() with a QCoreApplication, so the tests run without a display. The include after
// it is needed because the Q_OBJECT class is defined in this .cpp: its meta-object code has to be
// compiled where the class is visible.
QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_IniFile.moc"
