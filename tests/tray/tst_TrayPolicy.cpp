/*
 * Runs a real TrayController against a fake session and a hand-moved clock, and checks when breaks
 * launch, wait, are skipped or pause. A test writes its settings file, builds the controller with
 * makeTray(), then plays time by calling scheduler slots and sets session facts by name. Results
 * are read back from the launch counter, the status text in the tray menu, the tray icon and the
 * settings file on disk. The settings have to be written before makeTray(), because the controller
 * takes them up as it starts. A restart is played by dropping the controller and building another
 * on the same session, clock and file.
 */
#include "core/breaks/BreakPolicy.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/TfrmBreakOptions.h"
#include "forms/TfrmMain.h"
#include "platform/MainIcon.h"
#include "SchedulerTesting.h"
#include "session/SessionState.h"
#include "SessionFakes.h"
#include "TestEnvironment.h"
#include "tray/TrayController.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTest>

#include <memory>

// The resident program's breaks as the session shapes them: the tray controller fed by a
// session whose facts the test sets, on a clock the test moves.

namespace {


} // namespace

// Qt Test calls init() and cleanup() around each test slot, and around each row of a slot with a
// matching _data function, so a row starts with a fresh session, clock and counters.
class tst_TrayPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void heldBreakWaitsForTheFact_data();
    void heldBreakWaitsForTheFact();
    void holdComesAtTheCap();
    void idleInhibitorKeepsThePersonThere_data();
    void idleInhibitorKeepsThePersonThere();
    void endedPauseIsCleared();
    void sleepLongerThanABreakCountsAsOne();
    void savedHoldOffLetsTheHeldBreakCome();
    void menuSaysTheBreaksAreStrict();
    void savedAwayAfterReachesTheSession_data();
    void savedAwayAfterReachesTheSession();
    void breakOptionsWindowIsOne();
    void historyEntryOnlyWithItsHook_data();
    void historyEntryOnlyWithItsHook();

    void pauseFromTheMenu_data();
    void pauseFromTheMenu();
    void timedPauseEndsWithTheNormalIcon();
    void pauseThatCannotBeStoredStillHolds();
    void postponeCountSurvivesARestart();
    void skipSurvivesARestart();
    void staleDeferredBreakIsCleared_data();
    void staleDeferredBreakIsCleared();
    void settingsBarSaysWhatHoldsTheBreak();

private:
    // Call it after the settings are written and m_showHistory is set, since both are taken up
    // here. For a restart, reset m_tray first: this replaces m_info before it replaces m_tray, and
    // the old controller was built on the old m_info.
    void makeTray();
    QString statusLine() const;
    // A visible entry of the tray menu or of one of its submenus, by its text.
    QAction *menuEntry(const QString &text) const;
    QByteArray storedKey(const QByteArray &key) const;
    QImage trayImage() const;
    TfrmBreakOptions *openBreakOptions();

    // The fake session and clock the controller is built on. It outlives a played restart, so
    // facts set before the restart still hold after it.
    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<TrayController> m_tray;
    // Calls of the launchShow hook since init(). makeTray() leaves it alone, so it counts across
    // restarts within one test.
    int m_launches = 0;
    // Messages that came through the reportError hook, in order; no message box opens.
    QStringList m_errors;
    // The program's "Break history" window, where the test gives one.
    std::function<void(QWidget *parent)> m_showHistory;
};

// The counters and the history hook are cleared here and not in makeTray(), so that a test may
// rebuild its controller without losing them. The hook has to go between tests because it can hold
// a reference to a local variable of the test that set it.
void tst_TrayPolicy::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_launches = 0;
    m_errors.clear();
    m_showHistory = nullptr;
}

// Takes things down in the reverse of their building order: the controller was given references to
// the store, the session and the clock, so it goes before them.
void tst_TrayPolicy::cleanup()
{
    m_tray.reset();
    m_info.reset();
    m_ground.reset();
}

// Builds the controller with hooks that keep the desktop out of the test. No break is ever
// reported as running, and launchShow counts the call and reports success, so a due break shows up
// as a higher m_launches and the scheduler goes on to the next interval.
void tst_TrayPolicy::makeTray()
{
    ProgramServices hooks;
    hooks.trayAvailable = [] { return true; };
    hooks.autostartEnabled = [] { return false; };
    hooks.applyAutostart = [](bool) {};
    hooks.launchShow = [this](const QStringList &) {
        ++m_launches;
        return true;
    };
    hooks.breakRunning = [] { return false; };
    hooks.bringBreakForward = [] { return false; };
    hooks.endBreak = [] { return false; };
    hooks.trayMessage = [](const QString &, const QString &, QSystemTrayIcon::MessageIcon) {};
    hooks.reportError = [this](QWidget *, const QString &message) { m_errors.append(message); };
    hooks.showHistory = m_showHistory;
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_tray = std::make_unique<TrayController>(*m_info, m_ground->session, hooks.withDefaults(),
                                              m_ground->clock);
    // Minutes are ticked by hand.
    m_tray->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
}

QString tst_TrayPolicy::statusLine() const
{
    return m_tray->trayIcon()->contextMenu()->actions().constFirst()->text();
}

// Searches breadth first from the tray menu down through its submenus and returns the first
// visible match, or null. Tests use the null result to show that an entry is hidden, so an action
// found here is one the user could reach.
QAction *tst_TrayPolicy::menuEntry(const QString &text) const
{
    QList<QMenu *> menus{m_tray->trayIcon()->contextMenu()};
    while (!menus.isEmpty()) {
        QMenu *menu = menus.takeFirst();
        for (QAction *action : menu->actions()) {
            // Skipped before its submenu is queued: entries below a hidden submenu count as hidden
            // too, even if their own flag says visible.
            if (!action->isVisible())
                continue;
            // The submenu waits in the queue while its own title is still compared below, which is
            // how "Pause breaks" can be found by name.
            if (action->menu())
                menus.append(action->menu());
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Reads the file itself instead of asking m_info, so a value that was changed in memory but not
// written is noticed. The first matching line wins, whatever section it is in.
QByteArray tst_TrayPolicy::storedKey(const QByteArray &key) const
{
    const QByteArray file = TestEnvironment::fileBytes(TqzPrjInfo::locate().iniFileName);
    for (const QByteArray &line : file.split('\n')) {
        // The equals sign is part of the match, so a longer key with the same beginning does not
        // match. For "PauseUntil=resume" the key has 10 characters and the value starts at 11.
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return "<none>";
}

// A fixed size and a pixel ratio of 1.0 make two images comparable whatever the screen's scaling,
// so a changed icon shows as a plain inequality.
QImage tst_TrayPolicy::trayImage() const
{
    return m_tray->trayIcon()->icon().pixmap(QSize(16, 16), 1.0).toImage();
}

void tst_TrayPolicy::heldBreakWaitsForTheFact_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("fact");
    // Empty where the break must not be held; the test then expects the launch at once and stops
    // there.
    QTest::addColumn<QString>("heldLine");

    // A locked screen also counts as away; natural breaks off, so the hold alone shows.
    QTest::newRow("locked") << QByteArray("NaturalBreak=0\n") << QByteArray("locked")
                            << QStringLiteral("Break held: screen locked");
    QTest::newRow("full-screen") << QByteArray() << QByteArray("fullscreen")
                                 << QStringLiteral("Break held: full-screen window");
    QTest::newRow("do not disturb") << QByteArray() << QByteArray("dnd")
                                    << QStringLiteral("Break held: Do Not Disturb");
    // Camera and microphone are separate facts to the session but lead to the same words in the
    // menu.
    QTest::newRow("camera") << QByteArray() << QByteArray("camera")
                            << QStringLiteral("Break held: meeting");
    QTest::newRow("microphone") << QByteArray() << QByteArray("microphone")
                                << QStringLiteral("Break held: meeting");
    // The key at 0: the fact changes nothing.
    QTest::newRow("full-screen, hold off") << QByteArray("HoldFullscreen=0\n")
                                           << QByteArray("fullscreen") << QString();
    QTest::newRow("meeting, hold off") << QByteArray("HoldMeeting=0\n") << QByteArray("camera")
                                       << QString();
}

// With an interval of 2 the first tick leaves one minute and the second makes the break due. A
// holding fact keeps it waiting through further ticks, and the moment the fact goes away it
// launches, once.
void tst_TrayPolicy::heldBreakWaitsForTheFact()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, fact);
    QFETCH(QString, heldLine);

    SchedulerTesting::writeSettings("tmrAlarmBetween=2\ntmrShowDuration=120\n" + ini);
    makeTray();
    // The fact is there before the first tick, yet the count still runs: a hold touches a break
    // that is due, not the minutes leading up to it.
    m_ground->session.set(fact, SessionState::Known::Yes);

    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    m_tray->scheduler().tmrCenterTimer();
    // Not held: the second tick launches and the count starts again at the full interval of 2.
    if (heldLine.isEmpty()) {
        QCOMPARE(m_launches, 1);
        QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
        return;
    }
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), heldLine);
    // Minutes go on passing; the break keeps waiting, the count does not run on.
    m_ground->clock.advance(60000);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), heldLine);

    // No tick follows the change. The session's own notice has to let the break go, so the launch
    // must already be counted on the next line.
    m_ground->session.set(fact, SessionState::Known::No);
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
    // The interval began afresh at the release, so this is minute 1 of 2 and must not launch a
    // second time.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 1);
}

// A film playing (an idle inhibitor) is someone there without input: the count runs on and
// the break comes. It holds nothing either.
void tst_TrayPolicy::idleInhibitorKeepsThePersonThere_data()
{
    QTest::addColumn<bool>("inhibited");
    QTest::newRow("no inhibitor: away, a natural break") << false;
    QTest::newRow("inhibited: there, the break comes") << true;
}

// Interval 3, break 120 seconds. After one tick the person has been without input for ten minutes.
// With the inhibitor the next two ticks bring the count to 3 and the break comes; without it they
// are not counted and the position stays at 1.
void tst_TrayPolicy::idleInhibitorKeepsThePersonThere()
{
    QFETCH(bool, inhibited);
    SchedulerTesting::writeSettings("tmrAlarmBetween=3\ntmrShowDuration=120\n");
    makeTray();
    // The other row sets an explicit No, so it does not lean on whatever the session says when
    // nobody has told it anything.
    m_ground->session.set("inhibited", inhibited ? SessionState::Known::Yes : SessionState::Known::No);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_tray->countdown().position(), 1);
    // Ten minutes without input, far past a break's length.
    m_ground->session.setIdleSince(m_ground->clock.monotonicMs() - 600000);
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    if (inhibited) {
        QCOMPARE(m_launches, 1);
    } else {
        // The count stood still while away, and starts afresh on return.
        QCOMPARE(m_launches, 0);
        QCOMPARE(m_tray->countdown().position(), 1);
        // An empty value means input is there again. The absence was longer than a break and so
        // counts as one, which puts the position back from 1 to 0.
        m_ground->session.setIdleSince(std::nullopt);
        QCOMPARE(m_tray->countdown().position(), 0);
    }
}

// HoldLimit is in minutes and caps how long a fact may hold a break. The break falls due at the
// first tick, and 2 minutes later it comes although the full-screen window is still there.
void tst_TrayPolicy::holdComesAtTheCap()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=1\nHoldLimit=2\n");
    makeTray();
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    // The deadline is a real timer, while the policy reads the fake clock. The test checks that it
    // was armed for 120000 ms, then moves the clock and calls the slot itself instead of waiting.
    auto *deadline = m_tray->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(deadline);
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 2 * 60000);

    // The timer fires when the cap is there; the full-screen window is still up.
    m_ground->clock.advance(2 * 60000);
    m_tray->scheduler().policyDeadline();
    QCOMPARE(m_launches, 1);
    // Once the break is out nothing waits for a deadline, and a timer left running would call the
    // policy again for nothing.
    QVERIFY(!deadline->isActive());
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
}

void tst_TrayPolicy::endedPauseIsCleared()
{
    // The fake clock starts at 09:00 UTC.
    SchedulerTesting::writeSettings("tmrAlarmBetween=1\nPauseUntil=2026-03-02T09:30:00Z\n");
    makeTray();
    QVERIFY(statusLine().startsWith(QStringLiteral("Breaks paused until ")));
    // A tick during the pause. With an interval of 1 it would launch a break if paused minutes
    // were counted.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 0);

    m_ground->clock.advance(31 * 60000);
    // The tick that finds the pause over ends it and is not counted itself. Otherwise, at an
    // interval of 1, a break would jump out the instant the pause ends.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    // The end time must be gone from the file as well, or the next start would read the old pause
    // again. The fresh store below confirms that it reads as no pause.
    QVERIFY(!TestEnvironment::fileBytes(TqzPrjInfo::locate().iniFileName)
                 .contains("2026-03-02T09:30:00Z"));
    QCOMPARE(TqzPrjInfo(TqzPrjInfo::locate()).pauseUntil().kind(), BreakPause::Kind::None);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 1);
}

// Sleep lengths arrive in milliseconds and are held against the break's 120 seconds. 30000 ms is
// too short and leaves the count at 2; 120000 ms is exactly a break's length and already counts as
// one, so the position returns to 0 without a launch.
void tst_TrayPolicy::sleepLongerThanABreakCountsAsOne()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=3\ntmrShowDuration=120\n");
    makeTray();
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_tray->countdown().position(), 2);

    Q_EMIT m_ground->session.aboutToSleep();
    Q_EMIT m_ground->session.resumed(30000); // shorter than the break: the count stands
    QCOMPARE(m_tray->countdown().position(), 2);
    Q_EMIT m_ground->session.aboutToSleep();
    Q_EMIT m_ground->session.resumed(120000);
    QCOMPARE(m_tray->countdown().position(), 0);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 3 min"));
    QCOMPARE(m_launches, 0);
}

// The history window exists only where the build keeps a history: without the hook the menu
// must not offer an entry that does nothing; with it, the entry beside "Break options…" opens
// the window, once a choice.
void tst_TrayPolicy::historyEntryOnlyWithItsHook_data()
{
    QTest::addColumn<bool>("hook");
    QTest::newRow("build with a history") << true;
    QTest::newRow("build without one") << false;
}

void tst_TrayPolicy::historyEntryOnlyWithItsHook()
{
    QFETCH(bool, hook);
    int opened = 0;
    // Has to happen before makeTray(), which copies the hook into the controller's services. In
    // the other row it stays empty from init().
    if (hook)
        m_showHistory = [&opened](QWidget *) { ++opened; };
    makeTray();
    // Kept in a local list because the iterators below point into it; actions() returns a new list
    // at each call.
    const QList<QAction *> actions = m_tray->trayIcon()->contextMenu()->actions();
    const auto entry = std::find_if(actions.begin(), actions.end(), [](QAction *action) {
        return action->text() == QStringLiteral("Break history…");
    });
    QCOMPARE(entry != actions.end(), hook);
    if (!hook)
        return;
    // Guards the step back to the neighbour on the next line, which would leave the list if the
    // entry stood first.
    QVERIFY(entry != actions.begin());
    QCOMPARE((*(entry - 1))->text(), QStringLiteral("Break options…"));
    QVERIFY((*entry)->isEnabled());
    (*entry)->trigger();
    QCOMPARE(opened, 1);
    (*entry)->trigger();
    QCOMPARE(opened, 2);
}

// The timed choices add to the clock, so 30 minutes from 09:16:40 gives 09:46:40. "Until tomorrow"
// ends at the next day's DayStart, which the test sets to 07:30, and the open pause is stored as
// the word "resume" instead of a time.
void tst_TrayPolicy::pauseFromTheMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("stored");

    // The fake clock stands at 2026-03-02 09:16:40 UTC; the zone is UTC.
    QTest::newRow("30 min") << "30 min" << QByteArray("2026-03-02T09:46:40Z");
    QTest::newRow("1 hour") << "1 hour" << QByteArray("2026-03-02T10:16:40Z");
    QTest::newRow("2 hours") << "2 hours" << QByteArray("2026-03-02T11:16:40Z");
    QTest::newRow("until tomorrow") << "Until tomorrow" << QByteArray("2026-03-03T07:30:00Z");
    QTest::newRow("until resumed") << "Until I resume" << QByteArray("resume");
}

// Follows one pause through its whole life: choice, stored value, changed menu and icon, minutes
// without a break, then resuming by hand with everything back as it was.
void tst_TrayPolicy::pauseFromTheMenu()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, stored);

    SchedulerTesting::writeSettings("tmrAlarmBetween=2\nDayStart=07:30\n");
    makeTray();
    // Taken before the pause as the picture to compare with. The null check matters because two
    // null images are equal, and the comparison at the end would then prove nothing.
    const QImage normal = trayImage();
    QVERIFY(!normal.isNull());
    QVERIFY(!menuEntry(QStringLiteral("Resume breaks")));
    QAction *choice = menuEntry(entry);
    QVERIFY(choice);
    choice->trigger();

    // Checked twice on purpose: the raw bytes fix the format in the file, and the fresh store
    // shows that the same text can be read back into a pause.
    QCOMPARE(storedKey("PauseUntil"), stored);
    QCOMPARE(TqzPrjInfo(TqzPrjInfo::locate()).pauseUntil().text(), stored);
    // The prefix also fits the open pause, whose full text is "Breaks paused until resumed".
    QVERIFY2(statusLine().startsWith(QStringLiteral("Breaks paused until ")), qPrintable(statusLine()));
    // The submenu makes way for the way back.
    QVERIFY(!menuEntry(QStringLiteral("Pause breaks")));
    QVERIFY(menuEntry(QStringLiteral("Resume breaks")));
    QVERIFY(trayImage() != normal);
    QCOMPARE(m_tray->trayIcon()->toolTip(), TqzPrjInfo::TitleText());
    // Minutes pass, no break comes.
    for (int minute = 0; minute < 5; ++minute) {
        m_ground->clock.advance(60000);
        m_tray->scheduler().tmrCenterTimer();
    }
    QCOMPARE(m_launches, 0);

    menuEntry(QStringLiteral("Resume breaks"))->trigger();
    QCOMPARE(storedKey("PauseUntil"), QByteArray());
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
    QVERIFY(menuEntry(QStringLiteral("Pause breaks")));
    QVERIFY(!menuEntry(QStringLiteral("Resume breaks")));
    QCOMPARE(trayImage(), normal);
    // Resuming starts a full interval, so the break comes at the second tick. The minutes that
    // passed during the pause are not made up for.
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 1);
}

void tst_TrayPolicy::timedPauseEndsWithTheNormalIcon()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=2\n");
    makeTray();
    const QImage normal = trayImage();
    menuEntry(QStringLiteral("30 min"))->trigger();
    QVERIFY(trayImage() != normal);

    // Exactly the length of the pause. The end instant already counts as over, so the very next
    // tick brings back icon, menu and a full interval.
    m_ground->clock.advance(30 * 60000);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(storedKey("PauseUntil"), QByteArray());
    QCOMPARE(trayImage(), normal);
    QVERIFY(menuEntry(QStringLiteral("Pause breaks")));
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));

    // A pause stored by an earlier run shows from the start.
    SchedulerTesting::writeSettings("tmrAlarmBetween=2\nPauseUntil=resume\n");
    // The old controller goes first because makeTray() replaces the store it was built on.
    m_tray.reset();
    makeTray();
    QVERIFY(trayImage() != normal);
    QVERIFY(menuEntry(QStringLiteral("Resume breaks")));
}

// Storing the pause and keeping it are separate matters. The failed write is reported once, with
// the path and a word on what will be forgotten, while the pause itself holds for this run.
void tst_TrayPolicy::pauseThatCannotBeStoredStillHolds()
{
    // A folder where the file should be: no write can succeed (also for root).
    QVERIFY(QDir().mkpath(TqzPrjInfo::locate().iniFileName));
    makeTray();
    menuEntry(QStringLiteral("1 hour"))->trigger();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.constFirst().startsWith(
                 QStringLiteral("Unable to write to %1: ").arg(TqzPrjInfo::locate().iniFileName)),
             qPrintable(m_errors.constFirst()));
    QVERIFY2(m_errors.constFirst().contains(QStringLiteral("will not remember the pause")),
             qPrintable(m_errors.constFirst()));
    QVERIFY(statusLine().startsWith(QStringLiteral("Breaks paused until ")));
    // Fifty minutes stay inside the chosen hour, so no tick here may launch, even though the file
    // knows nothing of the pause.
    for (int minute = 0; minute < 50; ++minute) {
        m_ground->clock.advance(60000);
        m_tray->scheduler().tmrCenterTimer();
    }
    QCOMPARE(m_launches, 0);
}

// A postponed break waits behind a full-screen window; each restart reads the row back, so
// the third one is refused as it would be without the restarts.
void tst_TrayPolicy::postponeCountSurvivesARestart()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=2\nPostponeMinutes=5\nMaxPostpones=2\n");
    makeTray();
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_tray->scheduler().tmrCenterTimer();
    // The second tick of an interval of 2 makes the break due, and the full-screen window holds
    // it. That gives postponeBreak() something to postpone.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));

    // One round is: postpone by 5 minutes, lose one to the restart, wait out the other 4, and find
    // the break held again. The fact lives in the session and survives the restart, so the break
    // cannot slip out between rounds.
    for (int row = 1; row <= 2; ++row) {
        m_tray->scheduler().postponeBreak();
        // The entry is the due time in UTC followed by the number of postponements in a row. The
        // 300 seconds are PostponeMinutes=5.
        QCOMPARE(storedKey("BreakDeferred"),
                 m_ground->clock.nowUtc().addSecs(300).toString(Qt::ISODate).toLatin1() + ' '
                     + QByteArray::number(row));
        m_ground->clock.advance(60000); // a minute before the program starts again
        m_tray.reset();
        makeTray();
        QCOMPARE(m_tray->scheduler().policy().postponesInRow(), row);
        QCOMPARE(statusLine(), QStringLiteral("Break postponed: in 4 min"));
        // The stored wall-clock time has to come back as a deadline on the monotonic clock, with
        // the 4 minutes that are left and not a new 5. An absent deadline shows up as -1, so the
        // comparison fails with a readable value.
        QCOMPARE(m_tray->scheduler().policy().nextDeadlineMs().value_or(-1), m_ground->clock.monotonicMs() + 4 * 60000);
        m_ground->clock.advance(4 * 60000);
        m_tray->scheduler().policyDeadline();
        QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));
    }
    QCOMPARE(m_launches, 0);
    // Remembered so that the refused third postponement can be seen to write nothing, neither a
    // later time nor a count of 3.
    const QByteArray last = storedKey("BreakDeferred");
    m_tray->scheduler().postponeBreak(); // none left
    QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));
    QCOMPARE(storedKey("BreakDeferred"), last);

    // The break comes: nothing is deferred any more.
    m_ground->session.set("fullscreen", SessionState::Known::No);
    QCOMPARE(m_launches, 1);
    QCOMPARE(storedKey("BreakDeferred"), QByteArray());
    // One more restart, to show that the count in a row went with the break and was not merely
    // cleared in memory.
    m_tray.reset();
    makeTray();
    QCOMPARE(m_tray->scheduler().policy().postponesInRow(), 0);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
}

// A skip is stored under the same key as a postponement, with the next break's time (3 minutes,
// 180 seconds) and a count of 0. A restart therefore cannot be used to lengthen or shorten the
// wait.
void tst_TrayPolicy::skipSurvivesARestart()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=3\n");
    makeTray();
    m_ground->session.set("dnd", SessionState::Known::Yes);
    for (int minute = 0; minute < 3; ++minute)
        m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(statusLine(), QStringLiteral("Break held: Do Not Disturb"));
    m_tray->scheduler().skipBreak();
    QCOMPARE(statusLine(), QStringLiteral("Next break in 3 min"));
    QCOMPARE(storedKey("BreakDeferred"),
             m_ground->clock.nowUtc().addSecs(180).toString(Qt::ISODate).toLatin1() + " 0");

    // Back after two minutes: the skipped break's next one is one minute off, not three.
    m_ground->session.set("dnd", SessionState::Known::No);
    m_ground->clock.advance(2 * 60000);
    m_tray.reset();
    makeTray();
    m_ground->clock.advance(60000);
    m_tray->scheduler().policyDeadline();
    QCOMPARE(m_launches, 1);
    QCOMPARE(storedKey("BreakDeferred"), QByteArray());
}

// Entries that must not bring a break back at start: a due time equal to the present moment, which
// already counts as past; one that cannot be read; and one still ahead at 09:20 but overruled by a
// stored pause.
void tst_TrayPolicy::staleDeferredBreakIsCleared_data()
{
    QTest::addColumn<QByteArray>("ini");
    // The fake clock stands at 2026-03-02 09:16:40 UTC.
    QTest::newRow("past") << QByteArray("BreakDeferred=2026-03-02T09:16:40Z 2\n");
    QTest::newRow("unreadable") << QByteArray("BreakDeferred=soon 2\n");
    QTest::newRow("outrun by a pause")
        << QByteArray("BreakDeferred=2026-03-02T09:20:00Z 2\nPauseUntil=resume\n");
}

// Starting is enough to clear the entry. No tick is played, and the count of 2 in the rows must
// not be taken over either.
void tst_TrayPolicy::staleDeferredBreakIsCleared()
{
    QFETCH(QByteArray, ini);
    SchedulerTesting::writeSettings("tmrAlarmBetween=2\n" + ini);
    makeTray();
    QCOMPARE(storedKey("BreakDeferred"), QByteArray());
    QCOMPARE(m_tray->scheduler().policy().postponesInRow(), 0);
    QVERIFY(!m_tray->scheduler().policy().nextDeadlineMs());
}

// The bar in the settings window has to say the same as the menu's status line at each step:
// counting, held, released, paused and resumed.
void tst_TrayPolicy::settingsBarSaysWhatHoldsTheBreak()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=2\n");
    makeTray();
    auto *bar = m_tray->settingsForm().findChild<QProgressBar *>(QStringLiteral("barTimer"));
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("Next break in 2 min"));

    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(bar->text(), QStringLiteral("Next break in 1 min"));
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(bar->text(), QStringLiteral("Break held: full-screen window"));
    // The held text is longer than the countdown's, so the bar's minimum width has to follow the
    // text or the reason would be cut off.
    QVERIFY(bar->minimumWidth() >= bar->fontMetrics().horizontalAdvance(bar->text()));
    m_ground->session.set("fullscreen", SessionState::Known::No);
    QCOMPARE(m_launches, 1);
    QCOMPARE(bar->text(), QStringLiteral("Next break in 2 min"));

    menuEntry(QStringLiteral("Until I resume"))->trigger();
    QCOMPARE(bar->text(), QStringLiteral("Breaks paused until resumed"));
    menuEntry(QStringLiteral("Resume breaks"))->trigger();
    QCOMPARE(bar->text(), QStringLiteral("Next break in 2 min"));

    // A window built while a break is held says so from its first showing.
    m_tray.reset();
    makeTray();
    m_ground->session.set("dnd", SessionState::Known::Yes);
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    // Looked up again because the earlier pointer belongs to the former controller's form. The
    // form is first asked for here, after the break is already held.
    bar = m_tray->settingsForm().findChild<QProgressBar *>(QStringLiteral("barTimer"));
    QCOMPARE(bar->text(), QStringLiteral("Break held: Do Not Disturb"));
}

// Goes through the menu as a user would, so it also covers the entry's connection. The result
// belongs to the controller and may be null; a window that does not show gives a warning and
// leaves the verdict to the caller.
TfrmBreakOptions *tst_TrayPolicy::openBreakOptions()
{
    const QList<QAction *> actions = m_tray->trayIcon()->contextMenu()->actions();
    for (QAction *action : actions) {
        if (action->text() == QStringLiteral("Break options…"))
            action->trigger();
    }
    TfrmBreakOptions *window = m_tray->breakOptionsForm();
    if (!window || !QTest::qWaitForWindowExposed(window))
        qWarning("the Break options window did not open");
    return window;
}

void tst_TrayPolicy::savedHoldOffLetsTheHeldBreakCome()
{
    SchedulerTesting::writeSettings("tmrAlarmBetween=1\n");
    makeTray();
    m_ground->session.set("fullscreen", SessionState::Known::Yes);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));

    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    window->findChild<QCheckBox *>(QStringLiteral("chkHoldFullscreen"))->setChecked(false);
    // A real click on OK, so that storing the setting and telling the scheduler are both part of
    // what is tested.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);

    // In force at once: the held break comes without waiting for a fact or a minute.
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    QCOMPARE(m_info->holdFullscreen(), 0);
    // And it stays off: the next break is not held either.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_launches, 2);
}

// The line is there to be read, not chosen: it is visible but disabled while StrictBreaks is on,
// and it goes from the menu as soon as the option is saved as off.
void tst_TrayPolicy::menuSaysTheBreaksAreStrict()
{
    const QString line = QStringLiteral("Breaks are strict: no Close, no Skip");
    SchedulerTesting::writeSettings("tmrAlarmBetween=5\nStrictBreaks=1\n");
    makeTray();
    QVERIFY(menuEntry(line));
    QVERIFY(!menuEntry(line)->isEnabled());

    // Turned off in the options window: the menu says so at once.
    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    window->findChild<QCheckBox *>(QStringLiteral("chkStrictBreaks"))->setChecked(false);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    QVERIFY(!menuEntry(line));
    QCOMPARE(statusLine(), QStringLiteral("Next break in 5 min"));
}

void tst_TrayPolicy::savedAwayAfterReachesTheSession_data()
{
    QTest::addColumn<int>("awayAfter");
    QTest::addColumn<qint64>("threshold");
    QTest::newRow("two minutes") << 120 << qint64(120000);
    // 0 turns natural breaks off and leaves the backends' threshold as it was.
    QTest::newRow("off") << 0 << qint64(45000);
}

// AwayAfter is in seconds and the session's threshold in milliseconds, so 120 has to arrive as
// 120000.
void tst_TrayPolicy::savedAwayAfterReachesTheSession()
{
    QFETCH(int, awayAfter);
    QFETCH(qint64, threshold);
    SchedulerTesting::writeSettings("AwayAfter=45\n");
    makeTray();
    // Set by hand after the start to give a known value to compare with. The row with 0 must leave
    // exactly this 45000 in place.
    m_ground->session.setIdleThreshold(45000);

    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    window->findChild<QSpinBox *>(QStringLiteral("spnAwayAfter"))->setValue(awayAfter);
    window->btnOKClick();

    QCOMPARE(m_info->awayAfter(), awayAfter);
    QCOMPARE(m_ground->session.idleThreshold(), threshold);
}

// The options window is made once and used again. Asking for it while it is open keeps the unsaved
// 50; after a cancel the next opening loads the stored 30. The spin box pointer stays usable
// throughout because the window is hidden, not replaced.
void tst_TrayPolicy::breakOptionsWindowIsOne()
{
    SchedulerTesting::writeSettings("HoldLimit=30\n");
    makeTray();
    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    auto *limit = window->findChild<QSpinBox *>(QStringLiteral("spnHoldLimit"));
    QCOMPARE(limit->value(), 30);
    limit->setValue(50);

    // A second request while it is open: the same window, with what is typed in it.
    QCOMPARE(openBreakOptions(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(limit->value(), 50);

    // Cancelled and opened again: what is stored, not what was typed.
    window->reject();
    QVERIFY(!window->isVisible());
    QCOMPARE(openBreakOptions(), window);
    QCOMPARE(limit->value(), 30);
}

// Supplies main() with the application object the widgets need. The moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_TrayPolicy)
#include "tst_TrayPolicy.moc"
