/*
 * Tests RunKeyAutostart on real registry keys below a randomly named key in HKEY_CURRENT_USER.
 * entry() builds the object on two of them: runKey() holds the command line, approvedKey() holds
 * the record by which Task Manager switches it on or off. The tests set up and inspect both
 * through writeValue() and readValue(), so the class is not checked by its own registry code.
 * init() only picks the name; keys appear with the first write, and cleanup() deletes the whole
 * tree.
 */
#include "core/PalvoraError.h"
#include "platform/AutostartEntry.h"

#include <QRandomGenerator>
#include <QTest>

#include <windows.h>

#include <optional>

namespace {

// The same value name is used in both keys, which is what ties a Task Manager record to its
// command line.
const QString ValueName = QStringLiteral("Palvora");
// Written with forward slashes, as Qt writes paths, while the registry text is expected with
// backslashes. The spaces make the quotes matter.
const QString Program = QStringLiteral("C:/Program Files/Palvora 1.0/palvora.exe");

// A value as the test writes or finds it, through the registry calls of its own. REG_NONE
// stands for no value at all in the tables.
struct Value
{
    DWORD type = REG_NONE;
    QByteArray data;
};

QByteArray utf16z(const QString &text)
{
    // utf16() ends with a zero unit, and the + 1 includes it, as registry text is stored with its
    // terminator. "Palvora" gives (7 + 1) * 2 = 16 bytes, an empty text 2.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
}

Value text(const QString &value, DWORD type = REG_SZ)
{
    return Value{type, utf16z(value)};
}

Value binary(const QByteArray &bytes)
{
    return Value{REG_BINARY, bytes};
}

bool writeValue(const QString &key, const QString &name, const Value &value)
{
    HKEY handle = nullptr;
    // Creates the key, with missing parents, or opens it if it exists, so tests need no set-up
    // before their first value.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.toStdWString().c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        return false;
    // The result is kept so that the handle is closed on success and failure alike.
    const LSTATUS status =
        RegSetValueExW(handle, name.toStdWString().c_str(), 0, value.type,
                       reinterpret_cast<const BYTE *>(value.data.constData()), DWORD(value.data.size()));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

// Returns nothing when the key or the value is missing, and also when the read fails for another
// reason.
std::optional<Value> readValue(const QString &key, const QString &name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.toStdWString().c_str(), 0, KEY_QUERY_VALUE, &handle)
        != ERROR_SUCCESS)
        return std::nullopt;
    Value value;
    // Goes in as the room in the buffer and comes back as the bytes stored. A value longer than
    // 4096 bytes makes the query fail and so reads as none.
    DWORD size = 4096;
    value.data.resize(int(size));
    const LSTATUS status =
        RegQueryValueExW(handle, name.toStdWString().c_str(), nullptr, &value.type,
                         reinterpret_cast<BYTE *>(value.data.data()), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // Cuts off the unused rest of the buffer, without which no comparison with utf16z() could
    // match.
    value.data.truncate(int(size));
    return value;
}

} // namespace

// Every test works below a key of its own in HKCU\Software, removed afterwards; the real Run
// key is never touched.
class tst_RunKeyAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void checkedWritesTheQuotedPath_data();
    void checkedWritesTheQuotedPath();
    void isEnabled_data();
    void isEnabled();
    void checkedMendsWhatIsThere_data();
    void checkedMendsWhatIsThere();
    void uncheckedRemovesOnlyOurs();
    void valueOfAnotherTypeIsLeftAlone();
    void registryRefusesTheWrite();

private:
    QString runKey() const { return m_root + QStringLiteral("\\Run"); }
    QString approvedKey() const { return m_root + QStringLiteral("\\StartupApproved\\Run"); }
    // Each call makes a new object, so what isEnabled() reports after apply() cannot come from
    // state kept in the object that did the writing.
    RunKeyAutostart entry(const QString &program = Program) const
    {
        return RunKeyAutostart(runKey(), approvedKey(), program);
    }

    QString m_root;
};

void tst_RunKeyAutostart::init()
{
    // The random part keeps runs apart, including two at the same time.
    m_root = QStringLiteral("Software\\PalvoraTest-%1").arg(QRandomGenerator::global()->generate());
}

void tst_RunKeyAutostart::cleanup()
{
    // The result is ignored on purpose: a test may have created no key, or may have deleted the
    // tree itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, m_root.toStdWString().c_str());
}

void tst_RunKeyAutostart::checkedWritesTheQuotedPath_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("stored");
    QTest::newRow("spaces in the path")
        << Program << QStringLiteral("\"C:\\Program Files\\Palvora 1.0\\palvora.exe\"");
    // The quotes are expected even where the path has no space.
    QTest::newRow("no spaces") << QStringLiteral("D:/tools/palvora.exe")
                               << QStringLiteral("\"D:\\tools\\palvora.exe\"");
    QTest::newRow("letters beyond ASCII")
        << QStringLiteral(u"C:/Users/Jürgen/Programme/팔보라/palvora.exe")
        << QStringLiteral(u"\"C:\\Users\\Jürgen\\Programme\\팔보라\\palvora.exe\"");
}

void tst_RunKeyAutostart::checkedWritesTheQuotedPath()
{
    QFETCH(QString, program);
    QFETCH(QString, stored);
    // The Run key does not exist yet, and a missing key has to read as off.
    QVERIFY(!entry(program).isEnabled());

    entry(program).apply(true);
    const std::optional<Value> value = readValue(runKey(), ValueName);
    QVERIFY(value);
    QCOMPARE(value->type, DWORD(REG_SZ));
    // Compares the terminator too: "D:\tools\palvora.exe" with its quotes is 22 characters, so 46
    // bytes are expected.
    QCOMPARE(value->data, utf16z(stored));
    QVERIFY(entry(program).isEnabled());
    // Task Manager has nothing to say about a value it has not switched.
    QVERIFY(!readValue(approvedKey(), ValueName));
}

// "Enabled" is what Windows will do at the next logon: run this program, with nothing added,
// unless Task Manager switched it off.
void tst_RunKeyAutostart::isEnabled_data()
{
    QTest::addColumn<Value>("run");
    QTest::addColumn<Value>("approved");
    QTest::addColumn<bool>("enabled");

    const Value ours = text(QStringLiteral("\"C:\\Program Files\\Palvora 1.0\\palvora.exe\""));
    QTest::newRow("nothing") << Value() << Value() << false;
    QTest::newRow("ours") << ours << Value() << true;
    // Windows paths ignore letter case, so this is the same program. The desktop entry on Linux
    // treats such a difference as another program.
    QTest::newRow("ours in other letter case")
        << text(QStringLiteral("\"c:\\program files\\PALVORA 1.0\\Palvora.EXE\""))
        << Value() << true;
    QTest::newRow("ours with forward slashes")
        << text(QStringLiteral("\"C:/Program Files/Palvora 1.0/palvora.exe\""))
        << Value() << true;
    // The path has spaces, yet without quotes the whole text still has to be recognised as this
    // program.
    QTest::newRow("ours without quotes")
        << text(QStringLiteral("C:\\Program Files\\Palvora 1.0\\palvora.exe"))
        << Value() << true;
    // Expanded with the variable that isEnabled() sets before it asks. REG_EXPAND_SZ is the type
    // that marks text for such expansion.
    QTest::newRow("ours through an environment variable")
        << text(QStringLiteral("\"%PALVORA_TEST_DIR%\\palvora.exe\""),
                                     REG_EXPAND_SZ)
        << Value() << true;
    QTest::newRow("ours with an argument")
        << text(QStringLiteral("\"C:\\Program Files\\Palvora 1.0\\palvora.exe\" ShowTime"))
        << Value() << false;
    QTest::newRow("another program")
        << text(QStringLiteral("\"C:\\Old\\palvora.exe\""))
        << Value() << false;
    QTest::newRow("empty text") << text(QString())
                                << Value() << false;
    QTest::newRow("not text") << Value{REG_DWORD, QByteArray(4, '\1')}
                              << Value() << false;
    // The length 12 has to be passed, since the text alone would end at its first zero byte and
    // leave a record of one byte. In these rows a first byte of 2 or 6 means on and 3 means off.
    QTest::newRow("Task Manager: on") << ours
                                      << binary(QByteArray("\2\0\0\0\0\0\0\0\0\0\0\0", 12))
                                      << true;
    QTest::newRow("Task Manager: on, other flag")
        << ours
        << binary(QByteArray("\6\0\0\0\0\0\0\0\0\0\0\0", 12)) << true;
    QTest::newRow("Task Manager: off")
        << ours
        << binary(QByteArray("\3\0\0\0\x10\x32\x54\x76\x98\xba\xdc\x01", 12))
        << false;
    QTest::newRow("Task Manager: off, but for another program's value")
        << text(QStringLiteral("\"C:\\Old\\palvora.exe\""))
        << binary(QByteArray("\3\0\0\0\0\0\0\0\0\0\0\0", 12)) << false;
    // The record is written here, but with no bytes. That must count as not switched off, and
    // reading its first byte without a length check would go wrong.
    QTest::newRow("Task Manager: an empty record") << ours
                                                   << binary(QByteArray())
                                                   << true;
}

void tst_RunKeyAutostart::isEnabled()
{
    QFETCH(Value, run);
    QFETCH(Value, approved);
    QFETCH(bool, enabled);
    // Must be set before entry().isEnabled() below, as the expansion reads this process's
    // environment.
    qputenv("PALVORA_TEST_DIR", "C:\\Program Files\\Palvora 1.0");
    // A value of type REG_NONE is not written at all, so those rows test a value that is truly
    // absent.
    if (run.type != REG_NONE)
        QVERIFY(writeValue(runKey(), ValueName, run));
    if (approved.type != REG_NONE)
        QVERIFY(writeValue(approvedKey(), ValueName, approved));
    // Another program's switched-off record is not ours.
    QVERIFY(writeValue(approvedKey(), QStringLiteral("Other"),
                       binary(QByteArray("\3\0\0\0\0\0\0\0\0\0\0\0", 12))));
    // The record written just above means the approved key exists in each row, even where Palvora
    // has no record in it.
    QCOMPARE(entry().isEnabled(), enabled);
}

// Checking the box makes the value ours and on, whatever stood there, in one go.
void tst_RunKeyAutostart::checkedMendsWhatIsThere_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("ours, switched off in Task Manager")
        << QStringLiteral("\"C:\\Program Files\\Palvora 1.0\\palvora.exe\"") << true;
    QTest::newRow("another program") << QStringLiteral("\"C:\\Old\\palvora.exe\"") << false;
    QTest::newRow("another program, switched off")
        << QStringLiteral("\"C:\\Old\\palvora.exe\"") << true;
    QTest::newRow("ours with an argument")
        << QStringLiteral("\"C:\\Program Files\\Palvora 1.0\\palvora.exe\" --options") << false;
}

void tst_RunKeyAutostart::checkedMendsWhatIsThere()
{
    QFETCH(QString, run);
    QFETCH(bool, switchedOff);
    QVERIFY(writeValue(runKey(), ValueName, text(run)));
    if (switchedOff)
        QVERIFY(writeValue(approvedKey(), ValueName, binary(QByteArray("\3\0\0\0\1\2\3\4\5\6\7\x8", 12))));
    // Each row has to start as off, or the check after apply(true) would prove nothing.
    QVERIFY(!entry().isEnabled());

    entry().apply(true);
    QVERIFY(entry().isEnabled());
    const std::optional<Value> value = readValue(runKey(), ValueName);
    QVERIFY(value);
    // commandLine() may serve as the expected text because checkedWritesTheQuotedPath() compares
    // the stored form with literals.
    QCOMPARE(value->data, utf16z(RunKeyAutostart::commandLine(Program)));
    // The record has to be gone, not rewritten as on, which is the same state as after a first
    // apply(true).
    QVERIFY(!readValue(approvedKey(), ValueName));
}

void tst_RunKeyAutostart::uncheckedRemovesOnlyOurs()
{
    const Value other = text(QStringLiteral("\"C:\\Other\\other.exe\""));
    QVERIFY(writeValue(runKey(), QStringLiteral("Other"), other));
    QVERIFY(writeValue(approvedKey(), QStringLiteral("Other"), binary(QByteArray(12, '\3'))));
    // Has to come before the record below is written, because apply(true) removes Palvora's
    // record.
    entry().apply(true);
    QVERIFY(writeValue(approvedKey(), ValueName, binary(QByteArray("\3\0\0\0\0\0\0\0\0\0\0\0", 12))));

    entry().apply(false);
    QVERIFY(!entry().isEnabled());
    QVERIFY(!readValue(runKey(), ValueName));
    QVERIFY(!readValue(approvedKey(), ValueName));
    QCOMPARE(readValue(runKey(), QStringLiteral("Other"))->data, other.data);
    // Neighbours in both keys must survive, so apply(false) may delete values but not the keys
    // that hold them.
    QVERIFY(readValue(approvedKey(), QStringLiteral("Other")));

    // Nothing there any more, and no key at all: nothing to do, no error.
    entry().apply(false);
    // Takes the neighbours and both keys away, so the next call meets missing keys rather than
    // missing values.
    RegDeleteTreeW(HKEY_CURRENT_USER, m_root.toStdWString().c_str());
    entry().apply(false);
    QVERIFY(!entry().isEnabled());
}

// A value of ours that is not text starts nothing at logon; it is not Palvora's to change.
void tst_RunKeyAutostart::valueOfAnotherTypeIsLeftAlone()
{
    const Value odd{REG_DWORD, QByteArray("\1\2\3\4", 4)};
    QVERIFY(writeValue(runKey(), ValueName, odd));
    try {
        // Unlike another program's command line, which apply(true) overwrites, a value of another
        // type is refused.
        entry().apply(true);
        QFAIL("no error");
    } catch (const PalvoraError &error) {
        QCOMPARE(error.message(), QStringLiteral("Invalid data type for 'Palvora'"));
    }
    // Must return without an error, although the value it finds stays where it is.
    entry().apply(false);
    const std::optional<Value> value = readValue(runKey(), ValueName);
    QVERIFY(value);
    QCOMPARE(value->type, DWORD(REG_DWORD));
    QCOMPARE(value->data, odd.data);
}

void tst_RunKeyAutostart::registryRefusesTheWrite()
{
    // Below a volatile key only volatile keys may be made: the Run key cannot be.
    HKEY volatileKey = nullptr;
    const QString parent = m_root + QStringLiteral("\\Volatile");
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, parent.toStdWString().c_str(), 0, nullptr,
                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
             LSTATUS(ERROR_SUCCESS));
    // Closing the handle does not delete the key. It lies below m_root, so cleanup() removes it.
    RegCloseKey(volatileKey);

    // Only the Run key lies below the volatile parent. The approved key is an ordinary one, so the
    // error comes from the command line's key.
    const RunKeyAutostart refused(parent + QStringLiteral("\\Run"), approvedKey(), Program);
    try {
        refused.apply(true);
        QFAIL("no error");
    } catch (const PalvoraError &error) {
        QCOMPARE(error.message(), QStringLiteral("Failed to set data for 'Palvora'"));
    }
    // The refused key was not created, so this also checks that a failed apply(true) leaves
    // nothing that reads as on.
    QVERIFY(!refused.isEnabled());
}

QTEST_GUILESS_MAIN(tst_RunKeyAutostart)
#include "tst_RunKeyAutostart.moc"
