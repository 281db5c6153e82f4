/*
 * Drives AutostartEntry against real files: apply(true) and apply(false) change the entry,
 * isEnabled() reads it, and the tests then look at the bytes on disk themselves. Exec is decoded
 * in a fixed order: rawExecLine() finds the value, unescapeStringValue() undoes the string
 * escapes, and splitExec() undoes the quoting that this uncovers. Inode numbers from inodeOf()
 * tell a file that was replaced from one left alone. The tests share m_env, which init() must have
 * filled before entryPath() is used.
 */
#include "core/PalvoraError.h"
#include "DesktopValidate.h"
#include "platform/AutostartEntry.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

// A reader of our own, written from the Desktop Entry rules and not from the code under
// test: first the string-value escapes, then the Exec quoting. Returns the arguments.
QString unescapeStringValue(const QString &raw)
{
    QString out;
    for (int i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept, which also keeps the read
        // of the next character in range.
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        // An unknown escape keeps its backslash, because it may belong to the quoting layer. A
        // dollar stored as two backslashes and $ leaves here as one backslash and $, and
        // splitExec() then makes it a plain $.
        if (next == u's') out += u' ';
        else if (next == u'n') out += u'\n';
        else if (next == u't') out += u'\t';
        else if (next == u'r') out += u'\r';
        else if (next == u'\\') out += u'\\';
        else { out += u'\\'; out += next; }
    }
    return out;
}

// Expects text that unescapeStringValue() has already treated. inArg tells an empty argument from
// none: a pair of quotes with nothing inside gives an empty argument, while a run of spaces adds
// nothing.
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ') {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == u'"') {
            inArg = true;
            // Spaces are ordinary text in here. The loop stops on the closing quote, which the
            // outer ++i then steps over; if that quote is missing, the rest of the text goes into
            // the argument.
            for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
                // Inside quotes a backslash is dropped only before a double quote, backtick,
                // dollar or backslash. Before other characters it is part of the argument.
                if (exec[i] == u'\\' && i + 1 < exec.size()
                    && QStringLiteral("\"`$\\").contains(exec[i + 1]))
                    ++i;
                else if (exec[i] == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
                    ++i;
                // After either skip above, i stands on the second character of the pair, so 100%%
                // adds 100% here.
                current += exec[i];
            }
        } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
            inArg = true;
            current += exec[++i];
        } else {
            inArg = true;
            current += c;
        }
    }
    // The last argument has no space after it to push it out.
    if (inArg)
        args << current;
    return args;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker text makes a failed open differ from an empty file in the comparisons below.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString rawExecLine(const QString &path)
{
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (const QByteArray &line : lines) {
        // Takes the first Exec line, whatever group it is in, and returns it still escaped and
        // quoted. Without such a line the result is a null string, which splitExec() turns into an
        // empty list.
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return QString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too. The folder must already exist, since opening a file
    // does not create it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

ino_t inodeOf(const QString &path)
{
    // stat() follows a symbolic link, so this is the inode of the target. 0 stands for failure,
    // and two failures would compare equal.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Ends with a newline and holds a single group, so a key appended by a test lands in the main
// group.
const QByteArray ValidEntry = "[Desktop Entry]\nType=Application\nName=Palvora\nExec=/opt/palvora/palvora\n";

} // namespace

class tst_AutostartEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultPathFollowsXdgConfigHome();
    void execQuoting_data();
    void execQuoting();
    void sameEntryIsNotRewritten();
    void otherProgramIsRewritten();
    void switchedOffEntryIsSwitchedOn();
    void uncheckedDeletesOnlyOurEntry();
    void isEnabled_data();
    void isEnabled();
    void notADesktopEntry_data();
    void notADesktopEntry();
    void unwritableLocation();
    void linkedEntryIsReplacedNotWrittenThrough();

private:
    QString entryPath() const { return m_env->configHome() + QStringLiteral("/autostart/palvora.desktop"); }
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_AutostartEntry::init()
{
    // Qt Test calls this before each test function and again for each data row, so a row does not
    // work with the previous row's environment object.
    m_env = std::make_unique<TestEnvironment>();
}

void tst_AutostartEntry::cleanup()
{
    // Runs after a failed test as well, so the environment does not outlive the test that used it.
    m_env.reset();
}

void tst_AutostartEntry::defaultPathFollowsXdgConfigHome()
{
    QCOMPARE(AutostartEntry::defaultPath(), entryPath());
    const AutostartEntry entry;
    QCOMPARE(entry.entryPath(), entryPath());
    QCOMPARE(entry.executable(), QCoreApplication::applicationFilePath());
    QVERIFY(!entry.isEnabled());

    // The autostart folder does not exist yet: the first OK creates it.
    QVERIFY(!QFileInfo::exists(QFileInfo(entryPath()).absolutePath()));
    // The program here is the test binary itself, whose path depends on the build folder and may
    // need quoting. The check below therefore decodes the line instead of comparing it raw.
    entry.apply(true);
    QVERIFY(entry.isEnabled());
    QCOMPARE(splitExec(unescapeStringValue(rawExecLine(entryPath()))),
             QStringList{QCoreApplication::applicationFilePath()});
}

void tst_AutostartEntry::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/palvora";
    QTest::newRow("space") << "/home/ann/My Programs/palvora";
    QTest::newRow("double quote") << "/home/ann/say \"hi\"/palvora";
    // One backslash in the path. In a quoted Exec it takes four in the file: the quoting doubles
    // it and the string escapes double it again. Reading back, unescapeStringValue() makes two of
    // the four and splitExec() makes one.
    QTest::newRow("backslash") << "/home/ann/back\\slash/palvora";
    QTest::newRow("two backslashes") << "/home/ann/a\\\\b/palvora";
    // The dollar, percent and backtick rows hold literal path text. Nothing in them may be
    // expanded or run, so the decoded argument must equal the path character for character.
    QTest::newRow("dollar") << "/home/ann/$HOME/palvora";
    QTest::newRow("percent") << "/home/ann/100%/palvora";
    QTest::newRow("field code lookalike") << "/home/ann/%f/palvora";
    QTest::newRow("backtick") << "/home/ann/`id`/palvora";
    QTest::newRow("non-ASCII") << QStringLiteral(u"/home/åsa/Programme/パルヴォラ/palvora");
    QTest::newRow("single quote and semicolon") << "/home/ann/it's;here/palvora";
    QTest::newRow("everything at once") << QStringLiteral(u"/home/Zoë/a \"b\" \\c $d %e `f`/palvora");
}

void tst_AutostartEntry::execQuoting()
{
    QFETCH(QString, program);
    const AutostartEntry entry(entryPath(), program);
    entry.apply(true);

    // The validator judges the form of the file and the decoding below judges its meaning: a
    // well-formed entry could still start the wrong program.
    const QString problems = desktopFileProblems(entryPath());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    const QString raw = rawExecLine(entryPath());
    QCOMPARE(splitExec(unescapeStringValue(raw)), QStringList{program});
    if (QTest::currentDataTag() == QLatin1String("plain"))
        QCOMPARE(raw, program); // quotes only where the rules ask for them
    QVERIFY(entry.isEnabled());

    const QByteArray text = readAll(entryPath());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nName=Palvora\n"));
    QVERIFY(text.contains("\nIcon=palvora\n"));
    QVERIFY(text.contains("\nComment="));

    // Read back through the entry itself: the same program is not written again.
    const ino_t before = inodeOf(entryPath());
    // For this to leave the file alone, the entry must undo its own escapes and quoting and arrive
    // at the same path in each row.
    entry.apply(true);
    QCOMPARE(inodeOf(entryPath()), before);
}

void tst_AutostartEntry::sameEntryIsNotRewritten()
{
    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/My Palvora/palvora"));
    entry.apply(true);
    // A time far in the past, so that a rewrite now cannot carry the same modification time by
    // chance.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // The inner scope closes this handle before apply(true) runs again.
        QFile file(entryPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const ino_t inode = inodeOf(entryPath());
    // Rules out inodeOf()'s failure value, with which the comparison below could pass without a
    // file.
    QVERIFY(inode != 0);

    entry.apply(true);
    // The two checks cover different ways to write: replacing the file changes its inode, writing
    // in place changes its time.
    QCOMPARE(inodeOf(entryPath()), inode);
    QCOMPARE(QFileInfo(entryPath()).lastModified().toUTC(), old);
}

void tst_AutostartEntry::otherProgramIsRewritten()
{
    AutostartEntry(entryPath(), QStringLiteral("/old/place/palvora")).apply(true);
    const ino_t inode = inodeOf(entryPath());

    const AutostartEntry moved(entryPath(), QStringLiteral("/new/place/palvora"));
    QVERIFY(moved.isEnabled()); // the box shows what exists, whatever program it starts
    moved.apply(true);
    // This path has no character that needs quoting, so the raw line can be compared directly.
    QCOMPARE(rawExecLine(entryPath()), QStringLiteral("/new/place/palvora"));
    QVERIFY(inodeOf(entryPath()) != inode); // replaced whole, never half-written

    // Letter case matters on Linux: another case is another program.
    AutostartEntry(entryPath(), QStringLiteral("/NEW/place/palvora")).apply(true);
    QCOMPARE(rawExecLine(entryPath()), QStringLiteral("/NEW/place/palvora"));
}

void tst_AutostartEntry::switchedOffEntryIsSwitchedOn()
{
    // A desktop's session settings switch an entry off instead of deleting it. Checking the
    // box again must make the program start, even though Exec is already right.
    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/palvora/palvora"));
    // writeFile() does not create folders, and apply(true), which would, has not run yet.
    QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    QVERIFY(writeFile(entryPath(), ValidEntry + "Hidden=true\n"));
    QVERIFY(!entry.isEnabled());
    entry.apply(true);
    QVERIFY(entry.isEnabled());
    QVERIFY(!readAll(entryPath()).contains("Hidden"));
}

void tst_AutostartEntry::uncheckedDeletesOnlyOurEntry()
{
    const QString dir = QFileInfo(entryPath()).absolutePath();
    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/palvora/palvora"));
    entry.apply(false); // nothing there: nothing to do, no error
    QVERIFY(!QFileInfo::exists(entryPath()));

    entry.apply(true);
    // Has to come after apply(true), which created the folder this neighbour is written into.
    QVERIFY(writeFile(dir + QStringLiteral("/other.desktop"), ValidEntry));
    entry.apply(false);
    QVERIFY(!QFileInfo::exists(entryPath()));
    QVERIFY(!entry.isEnabled());
    QCOMPARE(readAll(dir + QStringLiteral("/other.desktop")), ValidEntry);

    // A switched-off entry is still ours to remove.
    QVERIFY(writeFile(entryPath(), ValidEntry + "Hidden=true\n"));
    // Deleting cannot depend on isEnabled(), which is false for a hidden entry although the file
    // is there and has to go.
    entry.apply(false);
    QVERIFY(!QFileInfo::exists(entryPath()));
}

void tst_AutostartEntry::isEnabled_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("our entry") << ValidEntry << true;
    QTest::newRow("Hidden=true") << ValidEntry + "Hidden=true\n" << false;
    QTest::newRow("Hidden=false") << ValidEntry + "Hidden=false\n" << true;
    QTest::newRow("GNOME switched off") << ValidEntry + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("GNOME switched on") << ValidEntry + "X-GNOME-Autostart-enabled=true\n" << true;
    // A key counts only in the main group, so Hidden in an action's group leaves the entry on.
    QTest::newRow("Hidden in another group")
        << ValidEntry + "\n[Desktop Action X]\nName=X\nHidden=true\n" << true;
    QTest::newRow("comments first, CRLF")
        << QByteArray("# made by hand\r\n\r\n[Desktop Entry]\r\nExec=palvora\r\n") << true;
    // The box reports that an entry exists, not that its command works, so a missing Exec does not
    // turn it off.
    QTest::newRow("no Exec at all") << QByteArray("[Desktop Entry]\nName=Palvora\n") << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("no main group") << QByteArray("Type=Application\nExec=palvora\n") << false;
    // The main group has to be the first one in the file. Comments and blank lines may precede it,
    // as in the CRLF row, but another group may not.
    QTest::newRow("other group first")
        << QByteArray("[Something]\nA=1\n[Desktop Entry]\nExec=palvora\n") << false;
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0[Desktop Entry]\n", 20) << false;
    // The bytes ff and fe cannot occur in UTF-8, and one bad value is enough to reject the whole
    // file.
    QTest::newRow("not UTF-8") << QByteArray("[Desktop Entry]\nName=Pal\xff\xfe\n") << false;
}

void tst_AutostartEntry::isEnabled()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    QVERIFY(writeFile(entryPath(), content));
    // Some rows name a program other than the one passed here and still expect true: isEnabled()
    // does not compare programs.
    QCOMPARE(AutostartEntry(entryPath(), QStringLiteral("/opt/palvora/palvora")).isEnabled(),
             enabled);
}

void tst_AutostartEntry::notADesktopEntry_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a directory stands there
    QTest::newRow("directory") << QByteArray();
    // The length is 10 header bytes plus 7 for the word, 17 in all; without it the array would end
    // at the first zero byte. The literal is split after 7f because the E that follows would be
    // read as another hex digit.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0garbage", 17);
    QTest::newRow("text without the main group") << QByteArray("just some notes\n");
}

void tst_AutostartEntry::notADesktopEntry()
{
    QFETCH(QByteArray, content);
    const bool directory = content.isEmpty();
    if (directory) {
        // Makes a folder at the entry's own path. The file inside shows whether anything in it was
        // deleted or changed.
        QVERIFY(QDir().mkpath(entryPath()));
        QVERIFY(writeFile(entryPath() + QStringLiteral("/inside"), "keep me"));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
        QVERIFY(writeFile(entryPath(), content));
    }
    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/palvora/palvora"));
    QVERIFY(!entry.isEnabled());

    // QFAIL leaves the test function, so the lines after the catch are reached only once the
    // expected error was thrown. Another exception type is not caught here and fails the test.
    try {
        entry.apply(true);
        QFAIL("apply(true) over something that is not a desktop entry did not fail");
    } catch (const PalvoraError &error) {
        QCOMPARE(error.message(), QStringLiteral("Invalid data type for 'Palvora'"));
    }
    // Unchecked: it starts nothing at login, and it is not ours to delete.
    entry.apply(false);

    if (directory) {
        QVERIFY(QFileInfo(entryPath()).isDir());
        QCOMPARE(readAll(entryPath() + QStringLiteral("/inside")), QByteArray("keep me"));
    } else {
        // Covers both calls: neither the refused apply(true) nor apply(false) may have changed a
        // byte.
        QCOMPARE(readAll(entryPath()), content);
    }
}

void tst_AutostartEntry::unwritableLocation()
{
    // A regular file where the autostart folder belongs: no one can write there, root neither.
    const QString dir = QFileInfo(entryPath()).absolutePath();
    QVERIFY(writeFile(dir, "not a folder"));
    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/palvora/palvora"));
    // A path that runs through a regular file cannot be opened, and that has to read as off rather
    // than throw.
    QVERIFY(!entry.isEnabled());
    try {
        entry.apply(true);
        QFAIL("apply(true) into an unwritable place did not fail");
    } catch (const PalvoraError &error) {
        // A different message from the one in notADesktopEntry(): there the existing content is
        // refused, here the write itself fails.
        QCOMPARE(error.message(), QStringLiteral("Failed to set data for 'Palvora'"));
    }
    entry.apply(false); // nothing to delete: OK goes on
    QCOMPARE(readAll(dir), QByteArray("not a folder"));
}

void tst_AutostartEntry::linkedEntryIsReplacedNotWrittenThrough()
{
    // A common hand-made autostart: a link to the menu's desktop file. Checking the box must
    // not rewrite the menu's file through the link.
    const QString target = m_env->scratch() + QStringLiteral("/menu-palvora.desktop");
    // Exec differs from the program given to the entry below, so apply(true) has a reason to
    // write.
    const QByteArray menuEntry = "[Desktop Entry]\nType=Application\nName=Palvora\nExec=palvora\n";
    QVERIFY(writeFile(target, menuEntry));
    QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    QVERIFY(QFile::link(target, entryPath()));

    const AutostartEntry entry(entryPath(), QStringLiteral("/opt/palvora/palvora"));
    // Reading follows the link, so the menu's entry counts as an autostart entry.
    QVERIFY(entry.isEnabled());
    entry.apply(true);
    QCOMPARE(readAll(target), menuEntry);
    QVERIFY(!QFileInfo(entryPath()).isSymLink());
    QCOMPARE(rawExecLine(entryPath()), QStringLiteral("/opt/palvora/palvora"));

    // Unchecking removes a link, never what it points to.
    QVERIFY(QFile::remove(entryPath()));
    // link() does not overwrite, so the regular file left by the first half had to be removed
    // first.
    QVERIFY(QFile::link(target, entryPath()));
    entry.apply(false);
    // isSymLink() looks at the link itself, so a link left behind would be noticed here.
    QVERIFY(!QFileInfo(entryPath()).isSymLink());
    QCOMPARE(readAll(target), menuEntry);
}

// Creates the QCoreApplication that applicationFilePath() needs.
QTEST_GUILESS_MAIN(tst_AutostartEntry)
#include "tst_AutostartEntry.moc"
