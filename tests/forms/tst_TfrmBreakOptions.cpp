/*
 * Drives the window through its controls and then looks in three places: the bytes of the settings
 * file, the options a fresh TqzPrjInfo reads from it, and those held by the TqzPrjInfo the window
 * works on. A test prepares the settings path first, since makeWindow loads from it, then changes
 * controls and presses a button. Errors land in m_errors through a callback instead of a box, so a
 * failed write does not block the run. Each test and data row gets its own TestEnvironment.
 */
#include "core/breaks/BreakOptions.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/TfrmBreakOptions.h"
#include "FormTesting.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTest>

#include <functional>
#include <memory>

// The "Break options" window against a real settings file: what OK stores, what Cancel and
// "Restore defaults" leave alone, and a write that fails.

Q_DECLARE_METATYPE(BreakOptions)

namespace {

using Change = std::function<void(BreakOptions &)>;

// Every key away from its default, so a field read from or written to the wrong key shows.
const QByteArray AllChanged = "PreBreakNotice=45\nPostponeMinutes=10\nMaxPostpones=4\n"
                              "NaturalBreak=0\nAwayAfter=300\nHoldLocked=0\nHoldFullscreen=0\n"
                              "HoldDnd=0\nHoldMeeting=0\nHoldLimit=90\nDayStart=07:30\n";

// The values of `AllChanged` as a struct; the two must be changed together. Fields that text has
// no key for, such as workingHours and quietStart, keep their defaults here too.
BreakOptions allChanged()
{
    BreakOptions o;
    o.preBreakNotice = 45;
    o.postponeMinutes = 10;
    o.maxPostpones = 4;
    o.naturalBreak = 0;
    o.awayAfter = 300;
    o.holdLocked = o.holdFullscreen = o.holdDnd = o.holdMeeting = 0;
    o.holdLimit = 90;
    o.dayStart = QTime(7, 30);
    return o;
}

// Sets a control the way a user leaves it: a number typed into a spin box, a box ticked, a
// time typed.
void setControl(QWidget *window, const QByteArray &name, const QVariant &value)
{
    // A failed check in this helper is recorded and leaves the helper, but the calling test
    // carries on to its own checks.
    QWidget *control = child<QWidget>(window, name.constData());
    QVERIFY(control);
    if (auto *time = qobject_cast<QTimeEdit *>(control)) {
        time->setTime(value.toTime());
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        // Selected first so that the digits replace the old number; otherwise they would be typed
        // in beside it.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value.toInt()));
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value.toBool());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->selectAll();
        QTest::keyClicks(edit, value.toString());
    } else {
        // A kind of control not handled above fails the test by name, rather than leaving the
        // value unset in silence.
        QFAIL(qPrintable(QStringLiteral("no way to set %1").arg(QLatin1String(name))));
    }
}

} // namespace

// One object serves all the tests, so whatever a test leaves in the members has to be renewed by
// init or emptied by cleanup.
class tst_TfrmBreakOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fieldIsStoredInItsKey_data();
    void fieldIsStoredInItsKey();
    void showsWhatIsStored();
    void cancelWritesNothing();
    void restoreDefaultsFillsControlsOnly();
    void writeErrorKeepsWindowAndValues();
    void unreadableHoursRefuseOK_data();
    void unreadableHoursRefuseOK();
    void valueBeyondRangeIsStoredAtItsEnd_data();
    void valueBeyondRangeIsStoredAtItsEnd();

private:
    // Worked out anew at each call rather than kept, because the environment changes from test to
    // test.
    QString iniPath() const { return TqzPrjInfo::locate().iniFileName; }
    void writeIni(const QByteArray &programSection);
    TfrmBreakOptions *makeWindow();
    // Reads through a new TqzPrjInfo, so it tells what reached the file, not what m_info holds in
    // memory.
    BreakOptions stored() const { return TqzPrjInfo(TqzPrjInfo::locate()).breakOptions(); }

    // Declared in order of dependence: the window works on m_info, and m_info on a file in the
    // environment. Members are destroyed in reverse, which keeps that order even without cleanup.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<TfrmBreakOptions> m_window;
    // Messages the window reported through its error callback, oldest first; empty means it
    // reported none.
    QStringList m_errors;
};

// QTest calls this before each test function and each data row.
void tst_TfrmBreakOptions::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_errors.clear();
}

void tst_TfrmBreakOptions::cleanup()
{
    // The window holds a reference to *m_info, so it goes first; the environment goes last, when
    // nothing uses its files any more.
    m_window.reset();
    m_info.reset();
    m_env.reset();
}

// Takes only the key lines, each with its own line end, and puts the section header in front. The
// folder is made first because the file cannot be written without it. To be called before
// makeWindow, which reads the result.
void tst_TfrmBreakOptions::writeIni(const QByteArray &programSection)
{
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).absolutePath()));
    QVERIFY(TestEnvironment::writeBytes(iniPath(), "[PROGRAM]\n" + programSection));
}

// Loads the settings as they are on disk now and shows the window on them. The pointer belongs to
// m_window and is good until cleanup. Meant for one call per test, as m_info is replaced before
// the window that refers to it.
TfrmBreakOptions *tst_TfrmBreakOptions::makeWindow()
{
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_window = std::make_unique<TfrmBreakOptions>(
        *m_info, [this](QWidget *, const QString &message) { m_errors.append(message); });
    m_window->show();
    // QVERIFY returns without a value, which a function returning a pointer cannot do, so a window
    // that is not exposed gives a warning here.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the window was not exposed");
    return m_window.get();
}

void tst_TfrmBreakOptions::fieldIsStoredInItsKey_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<BreakOptions>("expected");

    // Builds `expected` from the defaults plus one change. A control wired to another field
    // therefore fails twice over: the wanted field is missing and a foreign one has moved.
    const auto row = [](const char *name, const char *control, const QVariant &value,
                        const char *line, const Change &change) {
        BreakOptions expected;
        change(expected);
        QTest::newRow(name) << QByteArray(control) << value << QByteArray(line) << expected;
    };
    row("notice", "spnPreBreakNotice", 45, "PreBreakNotice=45",
        [](BreakOptions &o) { o.preBreakNotice = 45; });
    // Zero is a value of its own for this field and must be written out, not taken for "nothing
    // set".
    row("no notice", "spnPreBreakNotice", 0, "PreBreakNotice=0",
        [](BreakOptions &o) { o.preBreakNotice = 0; });
    row("postpone", "spnPostponeMinutes", 10, "PostponeMinutes=10",
        [](BreakOptions &o) { o.postponeMinutes = 10; });
    row("postpones in a row", "spnMaxPostpones", 4, "MaxPostpones=4",
        [](BreakOptions &o) { o.maxPostpones = 4; });
    // The options hold switches as numbers, so an unticked box is expected as 0 in the file and in
    // the struct.
    row("natural break off", "chkNaturalBreak", false, "NaturalBreak=0",
        [](BreakOptions &o) { o.naturalBreak = 0; });
    row("away after", "spnAwayAfter", 300, "AwayAfter=300",
        [](BreakOptions &o) { o.awayAfter = 300; });
    row("hold locked off", "chkHoldLocked", false, "HoldLocked=0",
        [](BreakOptions &o) { o.holdLocked = 0; });
    row("hold full-screen off", "chkHoldFullscreen", false, "HoldFullscreen=0",
        [](BreakOptions &o) { o.holdFullscreen = 0; });
    row("hold Do Not Disturb off", "chkHoldDnd", false, "HoldDnd=0",
        [](BreakOptions &o) { o.holdDnd = 0; });
    row("hold meeting off", "chkHoldMeeting", false, "HoldMeeting=0",
        [](BreakOptions &o) { o.holdMeeting = 0; });
    row("hold limit", "spnHoldLimit", 90, "HoldLimit=90",
        [](BreakOptions &o) { o.holdLimit = 90; });
    row("no hold limit", "spnHoldLimit", 0, "HoldLimit=0",
        [](BreakOptions &o) { o.holdLimit = 0; });
    // The hour is written with its leading zero: 7:30 becomes 07:30.
    row("day start", "tedDayStart", QTime(7, 30), "DayStart=07:30",
        [](BreakOptions &o) { o.dayStart = QTime(7, 30); });
    // The text has to reach the file as typed, with its comma and blanks and without quotes or
    // escapes around them.
    row("working hours", "edtWorkingHours", QStringLiteral("Mon-Fri 08:00-18:00, Sat 10:00-14:00"),
        "WorkingHours=Mon-Fri 08:00-18:00, Sat 10:00-14:00", [](BreakOptions &o) {
            o.workingHours = QStringLiteral("Mon-Fri 08:00-18:00, Sat 10:00-14:00");
        });
    row("sounds off", "chkBreakSounds", false, "BreakSounds=0",
        [](BreakOptions &o) { o.breakSounds = 0; });
    row("quiet start", "spnQuietStart", 30, "QuietStart=30",
        [](BreakOptions &o) { o.quietStart = 30; });
    row("quiet start off", "spnQuietStart", 0, "QuietStart=0",
        [](BreakOptions &o) { o.quietStart = 0; });
    row("short breaks", "spnShortBreakEvery", 20, "ShortBreakEvery=20",
        [](BreakOptions &o) { o.shortBreakEvery = 20; });
    row("short break length", "spnShortBreakSeconds", 30, "ShortBreakSeconds=30",
        [](BreakOptions &o) { o.shortBreakSeconds = 30; });
    row("short break notice off", "spnShortBreakNotice", 0, "ShortBreakNotice=0",
        [](BreakOptions &o) { o.shortBreakNotice = 0; });
    row("caption off", "chkBreakCaption", false, "BreakCaption=0",
        [](BreakOptions &o) { o.breakCaption = 0; });
    row("history for a month", "spnHistoryDays", 30, "HistoryDays=30",
        [](BreakOptions &o) { o.historyDays = 30; });
    row("no history", "spnHistoryDays", 0, "HistoryDays=0",
        [](BreakOptions &o) { o.historyDays = 0; });
}

void tst_TfrmBreakOptions::fieldIsStoredInItsKey()
{
    QFETCH(QByteArray, control);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, line);
    QFETCH(BreakOptions, expected);

    // A file the person keeps notes in: the write leaves them where they are.
    writeIni("; my notes\ntmrAlarmBetween=30\n");
    TfrmBreakOptions *window = makeWindow();
    // Watches from after loading, so the count below covers the change and the click on OK.
    QSignalSpy saved(m_info.get(), &TqzPrjInfo::breakOptionsChanged);
    setControl(window, control, value);
    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);

    QVERIFY(m_errors.isEmpty());
    // One signal for the whole save, however many keys it writes.
    QCOMPARE(saved.count(), 1);
    QVERIFY(!window->isVisible());
    const QByteArray bytes = TestEnvironment::fileBytes(iniPath());
    // Searched with a line end on both sides so that a longer value cannot pass: "HoldLimit=90"
    // alone would also be found in "HoldLimit=900".
    QVERIFY2(bytes.contains('\n' + line + '\n'), bytes.constData());
    // The header, the note and a key this window has no control for must stay at the top in their
    // old order, so what is written has to follow them.
    QVERIFY(bytes.startsWith("[PROGRAM]\n; my notes\ntmrAlarmBetween=30\n"));
    // Only the one field moved, the other keys hold their defaults.
    QCOMPARE(stored(), expected);
    // The file was checked above; the object the window shares with its caller must have taken the
    // same values.
    QCOMPARE(m_info->breakOptions(), expected);
}

void tst_TfrmBreakOptions::showsWhatIsStored()
{
    // Values away from the defaults show that the window really loads the file: one that opened
    // with its defaults would fail the comparison below.
    writeIni(AllChanged);
    TfrmBreakOptions *window = makeWindow();
    QCOMPARE(window->options(), allChanged());
    QCOMPARE(child<QSpinBox>(window, "spnHoldLimit")->value(), 90);
    QVERIFY(!child<QCheckBox>(window, "chkHoldDnd")->isChecked());
    QCOMPARE(child<QTimeEdit>(window, "tedDayStart")->time(), QTime(7, 30));
    // Natural breaks off: how long until "away" has nothing to act on.
    QVERIFY(!child<QSpinBox>(window, "spnAwayAfter")->isEnabled());

    // OK without a change stores the same values.
    window->btnOKClick();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(stored(), allChanged());
}

void tst_TfrmBreakOptions::cancelWritesNothing()
{
    writeIni(AllChanged);
    // Taken before the window exists, so a write made merely by opening it would show as well.
    const QByteArray before = TestEnvironment::fileBytes(iniPath());
    TfrmBreakOptions *window = makeWindow();
    QSignalSpy saved(m_info.get(), &TqzPrjInfo::breakOptionsChanged);
    // One control of each of three kinds is moved away from the file's value: the notice from 45
    // to 120, the meeting switch from off to on, the day start from 07:30 to 05:00.
    setControl(window, "spnPreBreakNotice", 120);
    setControl(window, "chkHoldMeeting", true);
    setControl(window, "tedDayStart", QTime(5, 0));

    QTest::mouseClick(child<QPushButton>(window, "btnCancel"), Qt::LeftButton);

    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Rejected));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(TestEnvironment::fileBytes(iniPath()), before);
    // The shared object must not have picked up the abandoned changes either, or a later save
    // could write them.
    QCOMPARE(m_info->breakOptions(), allChanged());
}

void tst_TfrmBreakOptions::restoreDefaultsFillsControlsOnly()
{
    writeIni(AllChanged);
    const QByteArray before = TestEnvironment::fileBytes(iniPath());
    TfrmBreakOptions *window = makeWindow();

    QTest::mouseClick(child<QPushButton>(window, "btnRestoreDefaults"), Qt::LeftButton);

    QVERIFY(window->isVisible());
    // Compared with a default-constructed BreakOptions, so the expectation follows when a default
    // changes.
    QCOMPARE(window->options(), BreakOptions());
    // The file has NaturalBreak=0, which greys this field out; restoring the defaults has to bring
    // it back along with the switch it depends on.
    QVERIFY(child<QSpinBox>(window, "spnAwayAfter")->isEnabled());
    // Still the old bytes: the defaults sit in the controls alone until OK, so Cancel could yet
    // drop them.
    QCOMPARE(TestEnvironment::fileBytes(iniPath()), before);

    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);
    QVERIFY(m_errors.isEmpty());
    // Now they are stored, and every key that `AllChanged` had moved reads as its default again.
    QCOMPARE(stored(), BreakOptions());
}

void tst_TfrmBreakOptions::writeErrorKeepsWindowAndValues()
{
    // A folder where the file should be: no write can succeed (also for root).
    QVERIFY(QDir().mkpath(iniPath()));
    TfrmBreakOptions *window = makeWindow();
    // Must stay at zero, since listeners would otherwise take up options that were not saved.
    QSignalSpy saved(m_info.get(), &TqzPrjInfo::breakOptionsChanged);
    setControl(window, "spnHoldLimit", 15);
    setControl(window, "chkHoldFullscreen", false);

    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);

    // The message names the file and says why the write failed.
    QCOMPARE(m_errors.size(), 1);
    // Only the start is compared: the path and the colon are fixed, the reason after them is left
    // open.
    QVERIFY2(m_errors.first().startsWith(QStringLiteral("Unable to write to %1: ").arg(iniPath())),
             qPrintable(m_errors.first()));
    // OK normally closes the window; after a failed write it has to stay, or the choices would be
    // lost with it.
    QVERIFY(window->isVisible());
    QCOMPARE(saved.count(), 0);
    // What the user chose is still there to try again.
    QCOMPARE(child<QSpinBox>(window, "spnHoldLimit")->value(), 15);
    QVERIFY(!child<QCheckBox>(window, "chkHoldFullscreen")->isChecked());
}

// Hours that do not read are refused on OK, typed or found in the file, with the part the
// person has to mend; nothing is stored, and the text stays to be mended.
void tst_TfrmBreakOptions::unreadableHoursRefuseOK_data()
{
    QTest::addColumn<QByteArray>("inFile");
    QTest::addColumn<QString>("typed"); // empty: the file's text is left as it is
    QTest::addColumn<QString>("badPart");

    // The expected part includes its quotation marks, and only the piece at fault is quoted: here
    // the days, not the hours behind them, which read well.
    QTest::newRow("misspelt day typed") << QByteArray() << "Mon-Fry 08:00-18:00" << "\"Mon-Fry\"";
    // The first range is sound and the second is not, so the message must name "10-14" and leave
    // the Monday to Friday part out of the quotation.
    QTest::newRow("hours without minutes typed")
        << QByteArray() << "Mon-Fri 08:00-12:00, Sat 10-14" << "\"10-14\"";
    // Nothing is typed in this row: the text is loaded from the file and refused on a plain OK.
    QTest::newRow("typo in the file") << QByteArray("WorkingHours=Mon-Fri 08:00-1800\n") << ""
                                      << "\"08:00-1800\"";
}

void tst_TfrmBreakOptions::unreadableHoursRefuseOK()
{
    QFETCH(QByteArray, inFile);
    QFETCH(QString, typed);
    QFETCH(QString, badPart);
    writeIni(inFile);
    // With the typed rows the file holds just the section header, so these bytes also show that no
    // key was added.
    const QByteArray before = TestEnvironment::fileBytes(iniPath());
    TfrmBreakOptions *window = makeWindow();
    QSignalSpy saved(m_info.get(), &TqzPrjInfo::breakOptionsChanged);
    if (!typed.isEmpty())
        setControl(window, "edtWorkingHours", typed);
    // Read back before OK, so the last check compares the field with what it really held, be it
    // typed or loaded.
    const QString shown = child<QLineEdit>(window, "edtWorkingHours")->text();

    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);

    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(QStringLiteral("Working hours cannot be read: ")),
             qPrintable(m_errors.first()));
    // Finding the bad part in the message also shows that the field was not empty, including when
    // the text came from the file.
    QVERIFY2(m_errors.first().contains(badPart), qPrintable(m_errors.first()));
    QVERIFY(window->isVisible());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(TestEnvironment::fileBytes(iniPath()), before);
    QCOMPARE(child<QLineEdit>(window, "edtWorkingHours")->text(), shown);
}

void tst_TfrmBreakOptions::valueBeyondRangeIsStoredAtItsEnd_data()
{
    QTest::addColumn<QByteArray>("key");
    // The column type has to match what the rows stream in, and a maximum plus one is an int, the
    // same type as qint32.
    QTest::addColumn<qint32>("inFile");
    QTest::addColumn<qint32>("shown"); // and stored on OK

    // The ends README promises: a notice up to an hour, a hold limit up to a day, away after
    // up to two hours. A hand-typed value beyond them must neither be refused nor kept.
    const struct {
        const char *key;
        qint32 maximum;
    } ends[] = {{"PreBreakNotice", 3600}, {"PostponeMinutes", 720}, {"MaxPostpones", 99},
                {"AwayAfter", 7200}, {"HoldLimit", 1440}, {"QuietStart", 600},
                {"ShortBreakEvery", 180}, {"ShortBreakNotice", 600}};
    // Four rows for each key. For HoldLimit, whose end is 1440: 1441 and 2147483647, the largest
    // qint32, come down to 1440, 1440 stays, and -1 rises to 0.
    for (const auto &end : ends) {
        QTest::addRow("%s above", end.key) << QByteArray(end.key) << end.maximum + 1 << end.maximum;
        QTest::addRow("%s far above", end.key) << QByteArray(end.key) << 2147483647 << end.maximum;
        QTest::addRow("%s at the end", end.key) << QByteArray(end.key) << end.maximum << end.maximum;
        QTest::addRow("%s below 0", end.key) << QByteArray(end.key) << -1 << 0;
    }
}

void tst_TfrmBreakOptions::valueBeyondRangeIsStoredAtItsEnd()
{
    QFETCH(QByteArray, key);
    QFETCH(qint32, inFile);
    QFETCH(qint32, shown);

    // The value goes straight into the file, as a spin box would not let it be typed.
    writeIni(key + '=' + QByteArray::number(inFile) + '\n');
    TfrmBreakOptions *window = makeWindow();
    // The control's name is made from the key, "HoldLimit" giving "spnHoldLimit", so the table can
    // only take keys whose spin box is named that way.
    const QSpinBox *spin = child<QSpinBox>(window, ("spn" + key).constData());
    QVERIFY(spin);
    // Already within range on loading, before OK is pressed.
    QCOMPARE(spin->value(), shown);
    window->btnOKClick();
    QVERIFY(m_errors.isEmpty());
    const QByteArray bytes = TestEnvironment::fileBytes(iniPath());
    // The corrected number replaces the one in the file although no control was touched; the line
    // ends around it keep 1440 from matching inside a longer number.
    QVERIFY2(bytes.contains('\n' + key + '=' + QByteArray::number(shown) + '\n'), bytes.constData());
}

QTEST_MAIN(tst_TfrmBreakOptions)
#include "tst_TfrmBreakOptions.moc"
