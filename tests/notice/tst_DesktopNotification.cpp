#include "core/breaks/BreakPolicy.h"
#include "core/settings/TqzPrjInfo.h"
#include "DBusMockCalls.h"
#include "notice/linux/DesktopNotification.h"
#include "notice/NoticeChooser.h"
#include "notice/NoticeWindow.h"
#include "session/SessionState.h"
#include "SessionFakes.h"
#include "TestEnvironment.h"
#include "tray/TrayController.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QTest>

#include <memory>

// The notice as a desktop notification, against python3-dbusmock's notification server on
// the session bus dbus-run-session gives this test alone.

namespace {

constexpr int kDeadlineMs = 20000;
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// The notification server, with the capabilities given; gone with the object.
class MockServer
{
public:
    MockServer(const QDBusConnection &bus, const QString &capabilities) : m_bus(bus)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PALVORA_SYSTEM_PYTHON3),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-t"),
                         QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                         QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities)});
    }
    ~MockServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(kDeadlineMs))
            m_process.kill();
        m_process.waitForFinished(kDeadlineMs);
        // The next test's server must not meet this one's name on the bus.
        [[maybe_unused]] const bool gone = QTest::qWaitFor([this] { return !m_bus.interface()->isServiceRegistered(kService); },
                        kDeadlineMs);
    }

    bool waitUntilOnBus()
    {
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [this] {
                return m_bus.interface()->isServiceRegistered(kService)
                       || m_process.state() == QProcess::NotRunning;
            },
            kDeadlineMs);
        return m_bus.interface()->isServiceRegistered(kService);
    }

    void emitSignal(const QString &name, const QString &signature, const QVariantList &arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kMockInterface, QStringLiteral("EmitSignal"));
        call.setArguments({kService, name, signature, arguments});
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kDeadlineMs);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // The arguments of each call of `method` the server has had.
    QList<QVariantList> calls(const QString &method) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface,
                                                           QStringLiteral("GetMethodCalls"));
        call.setArguments({method});
        return dbusMockCalls(m_bus.call(call, QDBus::Block, kDeadlineMs));
    }

private:
    QDBusConnection m_bus;
    QProcess m_process;
};


const QString kWithActions = QStringLiteral("actions body");
// Stands for "no session bus at all" where a test takes capabilities.
const QString kNoBus = QStringLiteral("<no bus>");

// A connection to a bus that is not there, as sessionBus() is in a session without one.
QDBusConnection noBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/palvora-bus"),
                                         QStringLiteral("palvora-no-bus"));
}

// The seconds the corner window says are left, -1 when its line says no time.
int secondsShown(const NoticeWindow &window)
{
    static const QRegularExpression time(QStringLiteral("comes in (\\d+):(\\d\\d)"));
    const QRegularExpressionMatch match = time.match(window.lineLabel()->text());
    return match.hasMatch() ? match.captured(1).toInt() * 60 + match.captured(2).toInt() : -1;
}

// The window carries the time that was left: no more than the notice had, and no less than
// what the test itself saw pass since it showed the notice.
bool timeCarriedOver(const NoticeWindow &window, int shownSeconds, const QElapsedTimer &since)
{
    const int left = secondsShown(window);
    const qint64 passed = since.elapsed() / 1000 + 1;
    if (left <= shownSeconds && left >= shownSeconds - passed)
        return true;
    qWarning("the window says %d s left of %d after %lld s", left, shownSeconds, passed);
    return false;
}

} // namespace

class tst_DesktopNotification : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void notificationOffersTheChoices_data();
    void notificationOffersTheChoices();
    void withoutButtonsOrServerItIsUnavailable_data();
    void withoutButtonsOrServerItIsUnavailable();
    void onlyOurNotificationsActionsCount_data();
    void onlyOurNotificationsActionsCount();
    void closeWithdrawsTheNotification();
    void chooserTakesTheWindowWhenThereAreNoButtons_data();
    void chooserTakesTheWindowWhenThereAreNoButtons();
    void clickWithoutButtonsOpensTheWindow_data();
    void clickWithoutButtonsOpensTheWindow();
    void serverLeavingHandsOverToTheWindow_data();
    void serverLeavingHandsOverToTheWindow();
    void choiceFromTheServerReachesTheCountdown();

private:
    // Shows `notice` and waits for the server's id.
    bool showAndWait(DesktopNotification &notice, const BreakNotice::Offer &offer = {30, true, 5});

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    std::unique_ptr<MockServer> m_server;
};

void tst_DesktopNotification::initTestCase()
{
    QVERIFY2(m_bus.isConnected(), "no session bus: run under dbus-run-session");
    QProcess probe;
    probe.start(QStringLiteral(PALVORA_SYSTEM_PYTHON3),
                {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    QVERIFY(probe.waitForFinished(kDeadlineMs));
    QVERIFY2(probe.exitCode() == 0, "python3-dbusmock is missing: run scripts/setup");
}

void tst_DesktopNotification::cleanup()
{
    m_server.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("palvora-no-bus"));
}

bool tst_DesktopNotification::showAndWait(DesktopNotification &notice,
                                          const BreakNotice::Offer &offer)
{
    notice.show(offer);
    return QTest::qWaitFor([&] { return notice.notificationId() != 0; }, kDeadlineMs);
}

void tst_DesktopNotification::notificationOffersTheChoices_data()
{
    QTest::addColumn<bool>("canPostpone");
    QTest::addColumn<bool>("canSkip");
    QTest::addColumn<QString>("capText");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("actions");

    // "default" first: the click on the notification itself, where no buttons show.
    const QStringList all{QStringLiteral("default"),   QStringLiteral("Show the choices"),
                          QStringLiteral("start-now"), QStringLiteral("Start now"),
                          QStringLiteral("postpone"),  QStringLiteral("Postpone 5 min"),
                          QStringLiteral("skip"),      QStringLiteral("Skip this break")};
    QTest::newRow("all three") << true << true << QString()
                               << QStringLiteral("A break comes in 0:30") << all;
    QTest::newRow("postpones used up, held to the cap")
        << false << true << QStringLiteral("it was held for 60 minutes")
        << QStringLiteral("A break comes in 0:30; it was held for 60 minutes")
        << QStringList{all.at(0), all.at(1), all.at(2), all.at(3), all.at(6), all.at(7)};
    QTest::newRow("strict: no skip") << true << false << QString()
                                     << QStringLiteral("A break comes in 0:30") << all.mid(0, 6);
}

void tst_DesktopNotification::notificationOffersTheChoices()
{
    QFETCH(bool, canPostpone);
    QFETCH(bool, canSkip);
    QFETCH(QString, capText);
    QFETCH(QString, summary);
    QFETCH(QStringList, actions);

    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());
    DesktopNotification notice(m_bus);
    QSignalSpy unavailable(&notice, &DesktopNotification::unavailable);
    QVERIFY(showAndWait(notice, {30, canPostpone, 5, capText, canSkip}));
    QCOMPARE(unavailable.count(), 0);

    const QList<QVariantList> calls = m_server->calls(QStringLiteral("Notify"));
    QCOMPARE(calls.size(), 1);
    const QVariantList &args = calls.constFirst();
    QCOMPARE(args.size(), 8);
    QCOMPARE(args.at(0).toString(), QStringLiteral("Palvora"));
    QCOMPARE(args.at(1).toUInt(), 0u);
    QCOMPARE(args.at(2).toString(), QStringLiteral("palvora"));
    QCOMPARE(args.at(3).toString(), summary);
    QCOMPARE(args.at(5).toStringList(), actions);
    const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6));
    // The menu entry's id (its file name without .desktop), which the server looks up.
    QCOMPARE(dbusPlain(hints.value(QStringLiteral("desktop-entry"))).toString(),
             QStringLiteral("org.palvora.Palvora"));
    QCOMPARE(dbusPlain(hints.value(QStringLiteral("urgency"))).toInt(), 1);
    QCOMPARE(args.at(7).toInt(), 30000);

    // Shown anew, the notification replaces the one that is up.
    const quint32 first = notice.notificationId();
    notice.show({20, canPostpone, 5, capText, canSkip});
    QVERIFY(QTest::qWaitFor(
        [&] { return m_server->calls(QStringLiteral("Notify")).size() == 2; }, kDeadlineMs));
    QCOMPARE(m_server->calls(QStringLiteral("Notify")).constLast().at(1).toUInt(), first);
}

void tst_DesktopNotification::withoutButtonsOrServerItIsUnavailable_data()
{
    QTest::addColumn<QString>("capabilities"); // empty: no server at all

    QTest::newRow("server without actions") << QStringLiteral("body body-markup");
    QTest::newRow("no server") << QString();
    // A call on a bus that is not there comes back finished at once; no watcher reports it.
    QTest::newRow("no session bus") << kNoBus;
}

void tst_DesktopNotification::withoutButtonsOrServerItIsUnavailable()
{
    QFETCH(QString, capabilities);

    const QDBusConnection bus = capabilities == kNoBus ? noBus() : m_bus;
    QCOMPARE(bus.isConnected(), capabilities != kNoBus);
    if (!capabilities.isEmpty() && capabilities != kNoBus) {
        m_server = std::make_unique<MockServer>(m_bus, capabilities);
        QVERIFY(m_server->waitUntilOnBus());
    }
    DesktopNotification notice(bus);
    QSignalSpy unavailable(&notice, &DesktopNotification::unavailable);
    QSignalSpy shown(&notice, &DesktopNotification::shown);
    notice.show({30, true, 5, QString()});
    // Never an answer while show() runs: the GUI thread does not wait on the bus.
    QCOMPARE(unavailable.count(), 0);
    QVERIFY(unavailable.wait(kDeadlineMs));
    QCOMPARE(shown.count(), 0);
    QCOMPARE(notice.notificationId(), 0u);
    if (m_server)
        QVERIFY(m_server->calls(QStringLiteral("Notify")).isEmpty());
}

void tst_DesktopNotification::onlyOurNotificationsActionsCount_data()
{
    QTest::addColumn<bool>("ourId");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected"); // -1 none, 0 start now, 1 postpone, 2 skip

    QTest::newRow("start now") << true << QStringLiteral("start-now") << 0;
    QTest::newRow("postpone") << true << QStringLiteral("postpone") << 1;
    QTest::newRow("skip") << true << QStringLiteral("skip") << 2;
    QTest::newRow("the body clicked") << true << QStringLiteral("default") << -1;
    QTest::newRow("another program's notification") << false << QStringLiteral("skip") << -1;
    QTest::newRow("another program's notification clicked")
        << false << QStringLiteral("default") << -1;
}

void tst_DesktopNotification::onlyOurNotificationsActionsCount()
{
    QFETCH(bool, ourId);
    QFETCH(QString, key);
    QFETCH(int, expected);

    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());
    DesktopNotification notice(m_bus);
    QSignalSpy startNow(&notice, &BreakNotice::startNow);
    QSignalSpy postpone(&notice, &BreakNotice::postpone);
    QSignalSpy skip(&notice, &BreakNotice::skip);
    QSignalSpy wanted(&notice, &DesktopNotification::choicesWanted);
    QVERIFY(showAndWait(notice));
    const quint32 ours = notice.notificationId();
    const quint32 id = ourId ? ours : ours + 100;

    m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                         {QVariant::fromValue(id), key});
    // Then the person dismisses it: once that has arrived, so has the choice before it.
    m_server->emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                         {QVariant::fromValue(ours), QVariant::fromValue(2u)});
    QVERIFY(QTest::qWaitFor([&] { return notice.notificationId() == 0; }, kDeadlineMs));
    QCOMPARE(startNow.count(), expected == 0 ? 1 : 0);
    QCOMPARE(postpone.count(), expected == 1 ? 1 : 0);
    QCOMPARE(skip.count(), expected == 2 ? 1 : 0);
    // Only a click on our own notification asks for the choices elsewhere.
    QCOMPARE(wanted.count(), ourId && key == QLatin1String("default") ? 1 : 0);
}

void tst_DesktopNotification::closeWithdrawsTheNotification()
{
    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());
    DesktopNotification notice(m_bus);
    QSignalSpy skip(&notice, &BreakNotice::skip);
    QVERIFY(showAndWait(notice));
    const quint32 id = notice.notificationId();
    notice.close();
    QCOMPARE(notice.notificationId(), 0u);
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_server->calls(QStringLiteral("CloseNotification")).isEmpty(); },
        kDeadlineMs));
    QCOMPARE(m_server->calls(QStringLiteral("CloseNotification")).constFirst().at(0).toUInt(), id);

    // A button of the withdrawn notification, pressed before the server took it away; a
    // second notice then shows that the bus has delivered it.
    m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                         {QVariant::fromValue(id), QStringLiteral("skip")});
    QVERIFY(showAndWait(notice));
    QCOMPARE(skip.count(), 0);
}

void tst_DesktopNotification::chooserTakesTheWindowWhenThereAreNoButtons_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("window");

    QTest::newRow("actions: a notification") << kWithActions << false;
    QTest::newRow("no actions: the window") << QStringLiteral("body") << true;
    QTest::newRow("no session bus: the window") << kNoBus << true;
}

void tst_DesktopNotification::chooserTakesTheWindowWhenThereAreNoButtons()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, window);

    m_server = std::make_unique<MockServer>(m_bus, capabilities == kNoBus ? kWithActions
                                                                          : capabilities);
    QVERIFY(m_server->waitUntilOnBus());
    // Without a session bus the server on the test's bus is out of reach.
    auto *desktop = new DesktopNotification(capabilities == kNoBus ? noBus() : m_bus);
    int windowsMade = 0;
    NoticeChooser chooser(desktop, [&windowsMade] {
        ++windowsMade;
        return new NoticeWindow;
    });
    QSignalSpy skip(&chooser, &BreakNotice::skip);
    QSignalSpy shown(desktop, &DesktopNotification::shown);
    QSignalSpy unavailable(desktop, &DesktopNotification::unavailable);
    chooser.show({30, true, 5, QString()});
    QVERIFY(QTest::qWaitFor([&] { return shown.count() + unavailable.count() > 0; },
                            kDeadlineMs));
    // The window's widgets are only made when the notice needs them.
    QCOMPARE(windowsMade, window ? 1 : 0);
    QCOMPARE(chooser.window() && chooser.window()->window()->isVisible(), window);
    QCOMPARE(m_server->calls(QStringLiteral("Notify")).size(), window ? 0 : 1);

    // Either way the choice comes out of the chooser.
    if (window) {
        chooser.window()->skipButton()->click();
    } else {
        m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                             {QVariant::fromValue(desktop->notificationId()),
                              QStringLiteral("skip")});
    }
    QVERIFY(QTest::qWaitFor([&] { return skip.count() == 1; }, kDeadlineMs));
    chooser.close();
    QVERIFY(!chooser.window() || !chooser.window()->window()->isVisible());

    // A second notice reuses the window it made.
    chooser.show({30, true, 5, QString()});
    QVERIFY(QTest::qWaitFor([&] { return shown.count() + unavailable.count() > 1; },
                            kDeadlineMs));
    QCOMPARE(windowsMade, window ? 1 : 0);
    chooser.close();
}

void tst_DesktopNotification::clickWithoutButtonsOpensTheWindow_data()
{
    QTest::addColumn<bool>("canPostpone");
    QTest::addColumn<QString>("capText");

    QTest::newRow("all three") << true << QString();
    QTest::newRow("postpones used up, held to the cap")
        << false << QStringLiteral("it was held for 60 minutes");
}

// GNOME 43 shows the buttons only while the pointer is over the banner, its list and mako
// none; a click there sends "default", which used to leave the person without the choices.
void tst_DesktopNotification::clickWithoutButtonsOpensTheWindow()
{
    QFETCH(bool, canPostpone);
    QFETCH(QString, capText);

    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());
    auto *desktop = new DesktopNotification(m_bus);
    NoticeChooser chooser(desktop, [] { return new NoticeWindow; });
    QSignalSpy postpone(&chooser, &BreakNotice::postpone);
    QElapsedTimer since;
    since.start();
    chooser.show({600, canPostpone, 5, capText});
    QVERIFY(QTest::qWaitFor([&] { return desktop->notificationId() != 0; }, kDeadlineMs));
    const quint32 id = desktop->notificationId();
    QVERIFY(!chooser.window());

    m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                         {QVariant::fromValue(id), QStringLiteral("default")});
    QVERIFY(QTest::qWaitFor(
        [&] { return chooser.window() && chooser.window()->window()->isVisible(); },
        kDeadlineMs));
    NoticeWindow *window = chooser.window();
    QVERIFY(timeCarriedOver(*window, 600, since));
    QCOMPARE(window->lineLabel()->text().contains(capText), true);
    QVERIFY(window->startNowButton()->isVisible());
    QCOMPARE(window->postponeButton()->isVisible(), canPostpone);
    QVERIFY(window->skipButton()->isVisible());
    // One notice on the screen: the notification is withdrawn.
    QCOMPARE(desktop->notificationId(), 0u);
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_server->calls(QStringLiteral("CloseNotification")).isEmpty(); },
        kDeadlineMs));
    QCOMPARE(m_server->calls(QStringLiteral("CloseNotification")).constFirst().at(0).toUInt(), id);

    // The window's choice is the notice's.
    if (canPostpone) {
        window->postponeButton()->click();
        QCOMPARE(postpone.count(), 1);
    }
    chooser.close();
    QVERIFY(!window->window()->isVisible());
}

void tst_DesktopNotification::serverLeavingHandsOverToTheWindow_data()
{
    QTest::addColumn<bool>("dismissedFirst");

    QTest::newRow("notification up") << false;
    // The person closed it: nothing is up to hand over, and nothing pops up again.
    QTest::newRow("dismissed before the server left") << true;
}

// A notification server that quits or crashes takes the notification along and says nothing:
// the notice must not vanish with it while the break still comes.
void tst_DesktopNotification::serverLeavingHandsOverToTheWindow()
{
    QFETCH(bool, dismissedFirst);

    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());
    auto *desktop = new DesktopNotification(m_bus);
    NoticeChooser chooser(desktop, [] { return new NoticeWindow; });
    QSignalSpy unavailable(desktop, &DesktopNotification::unavailable);
    QSignalSpy skip(&chooser, &BreakNotice::skip);
    QElapsedTimer since;
    since.start();
    chooser.show({600, true, 5, QString()});
    QVERIFY(QTest::qWaitFor([&] { return desktop->notificationId() != 0; }, kDeadlineMs));
    if (dismissedFirst) {
        m_server->emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                             {QVariant::fromValue(desktop->notificationId()),
                              QVariant::fromValue(2u)});
        QVERIFY(QTest::qWaitFor([&] { return desktop->notificationId() == 0; }, kDeadlineMs));
    }

    m_server.reset(); // gone from the bus once this returns
    if (dismissedFirst) {
        // A later show, answered by the server's absence, proves the name's loss has arrived.
        chooser.show({600, true, 5, QString()});
        QVERIFY(unavailable.wait(kDeadlineMs));
        QCOMPARE(unavailable.count(), 1);
        chooser.close();
        return;
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return chooser.window() && chooser.window()->window()->isVisible(); },
        kDeadlineMs));
    QCOMPARE(unavailable.count(), 1);
    QCOMPARE(desktop->notificationId(), 0u);
    QVERIFY(timeCarriedOver(*chooser.window(), 600, since));
    chooser.window()->skipButton()->click();
    QCOMPARE(skip.count(), 1);
    chooser.close();
}

void tst_DesktopNotification::choiceFromTheServerReachesTheCountdown()
{
    TestEnvironment env;
    const QString path = TqzPrjInfo::locate().iniFileName;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestEnvironment::writeBytes(path, "[PROGRAM]\ntmrAlarmBetween=2\n"));
    m_server = std::make_unique<MockServer>(m_bus, kWithActions);
    QVERIFY(m_server->waitUntilOnBus());

    ProgramServices hooks;
    hooks.trayAvailable = [] { return true; };
    hooks.autostartEnabled = [] { return false; };
    hooks.applyAutostart = [](bool) {};
    int launches = 0;
    hooks.launchShow = [&launches](const QStringList &) {
        ++launches;
        return true;
    };
    hooks.breakRunning = [] { return false; };
    hooks.bringBreakForward = [] { return false; };
    hooks.trayMessage = [](const QString &, const QString &, QSystemTrayIcon::MessageIcon) {};
    TqzPrjInfo info(TqzPrjInfo::locate());
    SessionState session;
    FakeClock clock;
    auto *desktop = new DesktopNotification(m_bus);
    NoticeChooser chooser(desktop, [] { return new NoticeWindow; });
    TrayController tray(info, session, hooks.withDefaults(), clock, &chooser);
    tray.findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();

    tray.scheduler().tmrCenterTimer();
    tray.scheduler().tmrCenterTimer();
    QCOMPARE(tray.scheduler().policy().phase(), BreakPolicy::Phase::Notice);
    QVERIFY(QTest::qWaitFor([&] { return desktop->notificationId() != 0; }, kDeadlineMs));
    const quint32 id = desktop->notificationId();

    // Another program's notification first, then ours: only ours moves the countdown.
    m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                         {QVariant::fromValue(id + 1), QStringLiteral("start-now")});
    m_server->emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                         {QVariant::fromValue(id), QStringLiteral("postpone")});
    QVERIFY(QTest::qWaitFor(
        [&] { return tray.scheduler().policy().phase() == BreakPolicy::Phase::Postponed; }, kDeadlineMs));
    QCOMPARE(launches, 0);
    QCOMPARE(tray.scheduler().policy().postponesInRow(), 1);
    // Postponed, the notice is withdrawn from the server.
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_server->calls(QStringLiteral("CloseNotification")).isEmpty(); },
        kDeadlineMs));
}

QTEST_MAIN(tst_DesktopNotification)
#include "tst_DesktopNotification.moc"
