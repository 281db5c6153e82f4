#include "BreakPolicy.h"
#include "SessionState.h"
#include "TestEnvironment.h"
#include "TfrmBreakOptions.h"
#include "TqzPrjInfo.h"
#include "TrayController.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

// The resident program's breaks as the session shapes them: the tray controller fed by a
// session whose facts the test sets, on a clock the test moves.

namespace {

class FakeSession : public SessionState
{
public:
    Known idle() const override { return m_idle; }
    Known locked() const override { return m_locked; }
    Known fullscreen() const override { return m_fullscreen; }
    Known doNotDisturb() const override { return m_dnd; }
    Known cameraInUse() const override { return m_camera; }
    Known microphoneInUse() const override { return m_microphone; }

    // Sets one fact by name, as the table rows name them, and tells the listeners.
    void set(const QByteArray &fact, Known value)
    {
        if (fact == "locked")
            m_locked = value;
        else if (fact == "fullscreen")
            m_fullscreen = value;
        else if (fact == "dnd")
            m_dnd = value;
        else if (fact == "camera")
            m_camera = value;
        else if (fact == "microphone")
            m_microphone = value;
        else
            QFAIL(qPrintable(QStringLiteral("no fact %1").arg(QLatin1String(fact))));
        Q_EMIT changed();
    }

private:
    Known m_idle = Known::Unknown;
    Known m_locked = Known::Unknown;
    Known m_fullscreen = Known::Unknown;
    Known m_dnd = Known::Unknown;
    Known m_camera = Known::Unknown;
    Known m_microphone = Known::Unknown;
};

class FakeClock : public BreakPolicy::Clock
{
public:
    qint64 monotonicMs() const override { return m_ms; }
    QDateTime nowUtc() const override { return m_start.addMSecs(m_ms); }
    void advance(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 1'000'000;
    QDateTime m_start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
};

} // namespace

class tst_TrayPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void heldBreakWaitsForTheFact_data();
    void heldBreakWaitsForTheFact();
    void holdComesAtTheCap();
    void endedPauseIsCleared();
    void sleepLongerThanABreakCountsAsOne();
    void savedHoldOffLetsTheHeldBreakCome();
    void savedAwayAfterReachesTheSession_data();
    void savedAwayAfterReachesTheSession();
    void breakOptionsWindowIsOne();

private:
    void writeIni(const QByteArray &programSection);
    void makeTray();
    QString statusLine() const;
    TfrmBreakOptions *openBreakOptions();

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TqzPrjInfo> m_info;
    // Fresh for every test: facts and time start over.
    std::unique_ptr<FakeSession> m_session;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<TrayController> m_tray;
    int m_launches = 0;
};

void tst_TrayPolicy::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_session = std::make_unique<FakeSession>();
    m_clock = std::make_unique<FakeClock>();
    m_launches = 0;
}

void tst_TrayPolicy::cleanup()
{
    m_tray.reset();
    m_clock.reset();
    m_session.reset();
    m_info.reset();
    m_env.reset();
}

void tst_TrayPolicy::writeIni(const QByteArray &programSection)
{
    const QString path = TqzPrjInfo::locate().iniFileName;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestEnvironment::writeBytes(path, "[PROGRAM]\n" + programSection));
}

void tst_TrayPolicy::makeTray()
{
    TfrmMainHooks hooks;
    hooks.trayAvailable = [] { return true; };
    hooks.autostartEnabled = [] { return false; };
    hooks.applyAutostart = [](bool) {};
    hooks.launchShow = [this] {
        ++m_launches;
        return true;
    };
    hooks.breakRunning = [] { return false; };
    hooks.bringBreakForward = [] { return false; };
    hooks.trayMessage = [](const QString &, const QString &, QSystemTrayIcon::MessageIcon) {};
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_tray = std::make_unique<TrayController>(*m_info, *m_session, hooks, *m_clock);
    // Minutes are ticked by hand.
    m_tray->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
}

QString tst_TrayPolicy::statusLine() const
{
    return m_tray->trayIcon()->contextMenu()->actions().constFirst()->text();
}

void tst_TrayPolicy::heldBreakWaitsForTheFact_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("fact");
    QTest::addColumn<QString>("heldLine");

    // A locked screen also counts as away; natural breaks off, so the hold alone shows.
    QTest::newRow("locked") << QByteArray("NaturalBreak=0\n") << QByteArray("locked")
                            << QStringLiteral("Break held: screen locked");
    QTest::newRow("full-screen") << QByteArray() << QByteArray("fullscreen")
                                 << QStringLiteral("Break held: full-screen window");
    QTest::newRow("do not disturb") << QByteArray() << QByteArray("dnd")
                                    << QStringLiteral("Break held: Do Not Disturb");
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

void tst_TrayPolicy::heldBreakWaitsForTheFact()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, fact);
    QFETCH(QString, heldLine);

    writeIni("tmrAlarmBetween=2\ntmrShowDuration=120\n" + ini);
    makeTray();
    m_session->set(fact, SessionState::Known::Yes);

    m_tray->tmrCenterTimer();
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    m_tray->tmrCenterTimer();
    if (heldLine.isEmpty()) {
        QCOMPARE(m_launches, 1);
        QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
        return;
    }
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), heldLine);
    // Minutes go on passing; the break keeps waiting, the count does not run on.
    m_clock->advance(60000);
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), heldLine);

    m_session->set(fact, SessionState::Known::No);
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 2 min"));
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 1);
}

void tst_TrayPolicy::holdComesAtTheCap()
{
    writeIni("tmrAlarmBetween=1\nHoldLimit=2\n");
    makeTray();
    m_session->set("fullscreen", SessionState::Known::Yes);
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    auto *deadline = m_tray->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
    QVERIFY(deadline);
    QVERIFY(deadline->isActive());
    QCOMPARE(deadline->interval(), 2 * 60000);

    // The timer fires when the cap is there; the full-screen window is still up.
    m_clock->advance(2 * 60000);
    m_tray->policyDeadline();
    QCOMPARE(m_launches, 1);
    QVERIFY(!deadline->isActive());
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
}

void tst_TrayPolicy::endedPauseIsCleared()
{
    // The fake clock starts at 09:00 UTC.
    writeIni("tmrAlarmBetween=1\nPauseUntil=2026-03-02T09:30:00Z\n");
    makeTray();
    QVERIFY(statusLine().startsWith(QStringLiteral("Breaks paused until ")));
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 0);

    m_clock->advance(31 * 60000);
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    QVERIFY(!TestEnvironment::fileBytes(TqzPrjInfo::locate().iniFileName)
                 .contains("2026-03-02T09:30:00Z"));
    QCOMPARE(TqzPrjInfo(TqzPrjInfo::locate()).pauseUntil().kind(), BreakPause::Kind::None);
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 1);
}

void tst_TrayPolicy::sleepLongerThanABreakCountsAsOne()
{
    writeIni("tmrAlarmBetween=3\ntmrShowDuration=120\n");
    makeTray();
    m_tray->tmrCenterTimer();
    m_tray->tmrCenterTimer();
    QCOMPARE(m_tray->countdown().position(), 2);

    Q_EMIT m_session->aboutToSleep();
    Q_EMIT m_session->resumed(30000); // shorter than the break: the count stands
    QCOMPARE(m_tray->countdown().position(), 2);
    Q_EMIT m_session->aboutToSleep();
    Q_EMIT m_session->resumed(120000);
    QCOMPARE(m_tray->countdown().position(), 0);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 3 min"));
    QCOMPARE(m_launches, 0);
}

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
    writeIni("tmrAlarmBetween=1\n");
    makeTray();
    m_session->set("fullscreen", SessionState::Known::Yes);
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 0);
    QCOMPARE(statusLine(), QStringLiteral("Break held: full-screen window"));

    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    window->findChild<QCheckBox *>(QStringLiteral("chkHoldFullscreen"))->setChecked(false);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);

    // In force at once: the held break comes without waiting for a fact or a minute.
    QCOMPARE(m_launches, 1);
    QCOMPARE(statusLine(), QStringLiteral("Next break in 1 min"));
    QCOMPARE(m_info->holdFullscreen(), 0);
    // And it stays off: the next break is not held either.
    m_tray->tmrCenterTimer();
    QCOMPARE(m_launches, 2);
}

void tst_TrayPolicy::savedAwayAfterReachesTheSession_data()
{
    QTest::addColumn<int>("awayAfter");
    QTest::addColumn<qint64>("threshold");
    QTest::newRow("two minutes") << 120 << qint64(120000);
    // 0 turns natural breaks off and leaves the backends' threshold as it was.
    QTest::newRow("off") << 0 << qint64(45000);
}

void tst_TrayPolicy::savedAwayAfterReachesTheSession()
{
    QFETCH(int, awayAfter);
    QFETCH(qint64, threshold);
    writeIni("AwayAfter=45\n");
    makeTray();
    m_session->setIdleThreshold(45000);

    TfrmBreakOptions *window = openBreakOptions();
    QVERIFY(window);
    window->findChild<QSpinBox *>(QStringLiteral("spnAwayAfter"))->setValue(awayAfter);
    window->btnOKClick();

    QCOMPARE(m_info->awayAfter(), awayAfter);
    QCOMPARE(m_session->idleThreshold(), threshold);
}

void tst_TrayPolicy::breakOptionsWindowIsOne()
{
    writeIni("HoldLimit=30\n");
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

QTEST_MAIN(tst_TrayPolicy)
#include "tst_TrayPolicy.moc"
