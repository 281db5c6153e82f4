/*
 * Runs DBusSessionState against imitated desktop services and checks what it concludes about lock,
 * idle time, Do Not Disturb, sleep and idle inhibition. Most services are python3-dbusmock
 * processes, driven over the bus through Mock; xfconfd and dconf are real. Session services live
 * on the bus the test was started under, while logind lives on a second daemon that initTestCase
 * starts. A typical test puts a service on the bus, creates the backend, changes the service and
 * waits in the event loop until the backend's answer follows. Service names are shared by all
 * tests, so each test's services must be gone before the next one starts.
 */
#include "session/linux/DBusSessionState.h"
#include "SessionFakes.h"
#include "DBusMockCalls.h"

#include "PrivateGSettings.h"
#include "session/linux/GSettingsKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");


// An upper bound, not a delay: the waits end as soon as their condition holds, so only a failing
// run spends the whole 20 seconds.
constexpr int kDeadlineMs = 20000;
// The interface dbusmock adds for steering a mock, apart from the interfaces of the service it
// imitates.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// A timer just started holds the present time, so its reference value is a reading of the
// monotonic clock. The tests compare it with idleSince() and lastInputMs(), which therefore have
// to be on that same clock.
qint64 monotonicNow()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

// One python3-dbusmock process: a desktop service as far as the backend can tell. It is
// stopped when the object goes, which is how a test makes a service leave the bus.
class Mock
{
public:
    // Only launches the process. Nothing may be sent to it before waitUntilOnBus() has returned
    // true. `service` and `path` say where this object sends its calls and `arguments` what the
    // process puts on the bus, so the two have to agree.
    Mock(const QDBusConnection &bus, QString service, QString path, const QStringList &arguments,
         const QString &systemBusAddress = {})
        : m_bus(bus), m_service(std::move(service)), m_path(std::move(path))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // dbusmock's --system option takes the bus from this variable. Without it the mock would
        // turn to the machine's own system bus.
        if (!systemBusAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusAddress);
        m_process.setProcessEnvironment(env);
        // Python errors of the mock show up in the test's output, while its standard output stays
        // out of it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PALVORA_SYSTEM_PYTHON3),
                        QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    }
    // Stops the process while m_process still exists; a QProcess destroyed with its program
    // running would kill it and print a warning.
    ~Mock() { stop(); }

    // Waits for the name to be owned, but gives up early when the process ends, so a mock that
    // fails at startup does not cost the whole deadline. qWaitFor runs the event loop between
    // looks, which is what keeps the process state up to date.
    bool waitUntilOnBus()
    {
        QDBusConnectionInterface *bus = m_bus.interface();
        const bool settled = QTest::qWaitFor(
            [&] {
                return bus->isServiceRegistered(m_service) ||
                       m_process.state() == QProcess::NotRunning;
            },
            kDeadlineMs);
        // The wait also succeeds when the process died, so the name has to be looked up once more.
        return settled && bus->isServiceRegistered(m_service);
    }

    // Asks the process to end and kills it only if it ignores that for the whole deadline. When
    // this returns after a normal exit the name is on its way off the bus; the backend hears of it
    // only once events are processed.
    void stop()
    {
        // Makes a second stop harmless: the destructor runs this again after a test has stopped
        // the mock itself.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kDeadlineMs))
            m_process.kill();
        // Collects the process after a kill. After a normal exit it returns at once.
        m_process.waitForFinished(kDeadlineMs);
    }

    // A method of the mock's control interface on `path` (the main object by default).
    QDBusMessage control(const QString &method, const QVariantList &arguments,
                         const QString &path = {}) const
    {
        // Blocks until the mock has answered, so a method or property added here exists by the
        // time the next line runs.
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_service, path.isEmpty() ? m_path : path, kMockInterface, method);
        call.setArguments(arguments);
        // Blocking does not run the event loop: signals meant for the backend wait in the queue
        // during the call and reach it when the test next processes events.
        return m_bus.call(call, QDBus::Block, kDeadlineMs);
    }

    // Calls a method of the mocked service itself.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const
    {
        // Goes to the interface the service itself offers, so the mock reacts with the behaviour
        // it was given and not through its control interface.
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, kDeadlineMs);
    }

    // `in` and `out` are D-Bus signatures and `code` is Python that finds the arguments in `args`
    // and leaves the result in `ret`. Until the method is added, a caller gets an error reply.
    void addMethod(const QString &interface, const QString &name, const QString &in,
                   const QString &out, const QString &code) const
    {
        expectOk(control(QStringLiteral("AddMethod"), {interface, name, in, out, code}));
    }

    // The signature fixes the types on the wire: the arguments travel to the mock as a list of
    // variants, and it builds the signal from them to match, for example "ssv" for two strings and
    // a variant.
    void emitSignal(const QString &interface, const QString &name, const QString &signature,
                    const QVariantList &arguments, const QString &path = {}) const
    {
        expectOk(control(QStringLiteral("EmitSignal"), {interface, name, signature, arguments},
                         path));
    }

    // The arguments of each logged call of `method`.
    QList<QVariantList> calls(const QString &method) const
    {
        // The mock keeps this log itself, so it holds the calls of every client since the mock
        // started. Tests that count calls take the number before and after.
        return dbusMockCalls(control(QStringLiteral("GetMethodCalls"), {method}));
    }

    // QVERIFY2 returns from this function only. A bad reply marks the test as failed, but the
    // caller carries on with its next line.
    static void expectOk(const QDBusMessage &reply)
    {
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QProcess m_process;
};

// Waits until every answer the backend asked for so far has been handled: a blocking call
// on each bus returns after the replies sent before it, and those are then dispatched.
void settle(const QDBusConnection &session, const QDBusConnection &system)
{
    // The bus daemon itself owns this name, so the question gets an answer even with no service
    // running.
    for (const QDBusConnection &bus : {session, system})
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    // Handling one event can queue another, so a single round might leave some behind. Tests call
    // this before checking that nothing changed, as there is no change to wait for then.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

} // namespace

// The buses and the private settings last for the whole run, while mocks and backends belong to
// one test each. Qt Test runs the slots in the order they are declared and calls a test once for
// each row of its _data function.
class tst_DBusSessionState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void nothingKnownWithoutServices();
    void lockFromScreenSaver_data();
    void lockFromScreenSaver();
    void lockFromLogindSession();
    void sleepAndWakeFromLogind_data();
    void sleepAndWakeFromLogind();
    void idleFromMutterWatches_data();
    void idleFromMutterWatches();
    void newThresholdReplacesTheIdleWatch();
    void lastInputAskedOfMutter();
    void doNotDisturbFromNotificationServer_data();
    void doNotDisturbFromNotificationServer();
    void doNotDisturbFromGnomeBannersThroughPortal();
    void doNotDisturbFromGnomeSettingsWhereThePortalHasNone();
    void doNotDisturbFromXfconf();
    void idleInhibitorsFromGnomeSession();

private:
    // The logind mock on the private system bus with one session in it, or null when it does not
    // come up. Callers check for null before they use it.
    std::unique_ptr<Mock> startLogind();
    // The settings portal, its Read method answering with `readBody` (python).
    std::unique_ptr<Mock> startPortal(const QString &readBody);

    // Kept for the whole run: tests write settings through it, and xfconfd gets its environment.
    std::unique_ptr<PrivateGSettings> m_gsettings;
    QProcess m_systemDaemon;
    QString m_systemAddress;
    QDBusConnection m_session = QDBusConnection::sessionBus();
    // An unconnected placeholder. The address is known only after initTestCase has started the
    // daemon, which then replaces this.
    QDBusConnection m_system{QString()};
};

// Prepares what every test needs. If a check fails here, Qt Test runs none of the tests, so a
// missing tool is reported once and not as a row of timeouts.
void tst_DBusSessionState::initTestCase()
{
    QVERIFY2(m_session.isConnected(), "the test runs under dbus-run-session");
    // Before anything here reads GSettings: the test's own dconf, not the person's.
    m_gsettings = std::make_unique<PrivateGSettings>(m_session);
    QVERIFY(m_gsettings->ok());
    // Uses the same interpreter as the mocks: an import that works here works for them as well,
    // and a missing module shows as a nonzero exit code.
    QProcess probe;
    probe.start(QStringLiteral(PALVORA_SYSTEM_PYTHON3),
                {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    QVERIFY(probe.waitForFinished(kDeadlineMs));
    QVERIFY2(probe.exitCode() == 0, "python3-dbusmock is missing: run scripts/setup");

    // A system bus of the test's own, for the mocked logind.
    m_systemDaemon.start(QStringLiteral(PALVORA_DBUS_DAEMON),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    // The daemon runs with the session configuration, which lets an ordinary user own names such
    // as org.freedesktop.login1; the usual system bus policy would refuse that.
    QVERIFY(m_systemDaemon.waitForStarted(kDeadlineMs));
    // The daemon prints its address as one line. Waiting for the whole line keeps a half-written
    // address from being read.
    QTRY_VERIFY_WITH_TIMEOUT(m_systemDaemon.canReadLine(), kDeadlineMs);
    m_systemAddress = QString::fromUtf8(m_systemDaemon.readLine()).trimmed();
    // The connection gets a name of its own because cleanupTestCase has to find it again by that
    // name.
    m_system = QDBusConnection::connectToBus(m_systemAddress, QStringLiteral("palvora-test-system"));
    QVERIFY2(m_system.isConnected(), qPrintable(m_systemAddress));
}

// Takes the connection out of Qt's list by name before the daemon behind it ends.
void tst_DBusSessionState::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("palvora-test-system"));
    m_systemDaemon.terminate();
    m_systemDaemon.waitForFinished(kDeadlineMs);
}

// `readBody` runs for each Read, with the namespace and the key in `args`. Read is added only
// after the name is on the bus, so a backend must be created after this returns or its first
// question could meet an error.
std::unique_ptr<Mock> tst_DBusSessionState::startPortal(const QString &readBody)
{
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    auto portal = std::make_unique<Mock>(m_session, service, path,
                                         QStringList{service, path, kPortalSettings});
    if (!portal->waitUntilOnBus())
        return nullptr;
    portal->addMethod(kPortalSettings, QStringLiteral("Read"), QStringLiteral("ss"),
                      QStringLiteral("v"), readBody);
    return portal;
}

std::unique_ptr<Mock> tst_DBusSessionState::startLogind()
{
    // The logind template supplies the manager and the session objects, so only the session itself
    // and GetSession are set up here.
    auto logind = std::make_unique<Mock>(
        m_system, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringList{QStringLiteral("--system"), QStringLiteral("-t"), QStringLiteral("logind")},
        m_systemAddress);
    if (!logind->waitUntilOnBus())
        return nullptr;
    // The id "c2" becomes the last part of the session's object path, which the GetSession below
    // returns. The user id is cast to uint because D-Bus carries it as an unsigned 32-bit number.
    const QDBusMessage added = logind->control(
        QStringLiteral("AddSession"), {QStringLiteral("c2"), QStringLiteral("seat0"),
                                       uint(getuid()), QStringLiteral("palvora"), true});
    Mock::expectOk(added);
    // "auto" resolves to the caller's real session; signals carry that path, not "auto".
    logind->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"),
                      QStringLiteral("s"), QStringLiteral("o"),
                      QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/login1/session/c2') "
                                     "if args[0] == 'auto' else None"));
    return logind;
}

void tst_DBusSessionState::nothingKnownWithoutServices()
{
    // Neither a desktop service nor logind is mocked here, so whatever the backend asks at startup
    // finds nobody to answer.
    DBusSessionState state(m_session, m_system);
    QSignalSpy changed(&state, &SessionState::changed);
    settle(m_session, m_system);
    QCOMPARE(state.idle(), Known::Unknown);
    QCOMPARE(state.idleSince(), std::nullopt);
    QCOMPARE(state.locked(), Known::Unknown);
    QCOMPARE(state.doNotDisturb(), Known::Unknown);
    QCOMPARE(state.fullscreen(), Known::Unknown);
    // Every fact begins as Unknown and stays there, so a missing service must not be announced as
    // a change.
    QCOMPARE(changed.count(), 0);

    // No system bus at all (a container, a minimal session) is not an error either.
    DBusSessionState withoutSystemBus(m_session, QDBusConnection(QString()));
    settle(m_session, m_system);
    QCOMPARE(withoutSystemBus.locked(), Known::Unknown);
}

void tst_DBusSessionState::lockFromScreenSaver_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    // What GetActive answers for as long as the mock lives; the signals sent later do not alter
    // it.
    QTest::addColumn<bool>("lockedAtStart");

    QTest::newRow("freedesktop") << QStringLiteral("org.freedesktop.ScreenSaver")
                                 << QStringLiteral("/org/freedesktop/ScreenSaver") << false;
    QTest::newRow("freedesktop, locked before we started")
        << QStringLiteral("org.freedesktop.ScreenSaver")
        << QStringLiteral("/org/freedesktop/ScreenSaver") << true;
    QTest::newRow("gnome") << QStringLiteral("org.gnome.ScreenSaver")
                           << QStringLiteral("/org/gnome/ScreenSaver") << false;
}

void tst_DBusSessionState::lockFromScreenSaver()
{
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(bool, lockedAtStart);

    // The backend starts first: the screen saver that comes later is found by its name.
    DBusSessionState state(m_session, m_system);
    // The interface has the same name as the service, hence the repeated argument: name, path,
    // interface.
    Mock saver(m_session, service, path, {service, path, service});
    QVERIFY(saver.waitUntilOnBus());
    saver.addMethod(service, QStringLiteral("GetActive"), {}, QStringLiteral("b"),
                    lockedAtStart ? QStringLiteral("ret = True") : QStringLiteral("ret = False"));
    // The backend may have asked before GetActive existed and got an error: the signal alone
    // must then be enough.
    saver.emitSignal(service, QStringLiteral("ActiveChanged"), QStringLiteral("b"),
                     {lockedAtStart});
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), lockedAtStart ? Known::Yes : Known::No, kDeadlineMs);

    // In the row that starts locked this repeats what the backend already knows, and the state has
    // to stay Yes.
    saver.emitSignal(service, QStringLiteral("ActiveChanged"), QStringLiteral("b"), {true});
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::Yes, kDeadlineMs);
    saver.emitSignal(service, QStringLiteral("ActiveChanged"), QStringLiteral("b"), {false});
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::No, kDeadlineMs);

    // A backend started while the saver is on the bus asks for the state at once.
    DBusSessionState later(m_session, m_system);
    // The last signal said unlocked, yet GetActive still gives its first answer. In the row locked
    // at start, `later` must therefore say Yes while `state` says No, which shows that it asked.
    QTRY_COMPARE_WITH_TIMEOUT(later.locked(), lockedAtStart ? Known::Yes : Known::No, kDeadlineMs);

    saver.stop();
    // The last word was "not locked", but with the saver gone it must not be kept as if it still
    // held.
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::Unknown, kDeadlineMs);
}

void tst_DBusSessionState::lockFromLogindSession()
{
    std::unique_ptr<Mock> logind = startLogind();
    QVERIFY(logind);
    DBusSessionState state(m_session, m_system);
    QSignalSpy changed(&state, &SessionState::changed);
    // No signal has been sent yet, so this answer comes from what the backend asked about the
    // session at startup.
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::No, kDeadlineMs);

    const QString session = QStringLiteral("/org/freedesktop/login1/session/c2");
    const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    // Sent to the session's own object path, the one GetSession gives for "auto".
    Mock::expectOk(logind->call(session, sessionInterface, QStringLiteral("SetLockedHint"), {true}));
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::Yes, kDeadlineMs);
    // Unknown to No and No to Yes make two. The check allows more because the signal covers the
    // other facts as well.
    QVERIFY(changed.count() >= 2);
    Mock::expectOk(logind->call(session, sessionInterface, QStringLiteral("SetLockedHint"), {false}));
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::No, kDeadlineMs);

    logind->stop();
    QTRY_COMPARE_WITH_TIMEOUT(state.locked(), Known::Unknown, kDeadlineMs);
}

void tst_DBusSessionState::sleepAndWakeFromLogind_data()
{
    QTest::addColumn<qint64>("awakeMs");
    // The expected length is the sum of both columns: the first row gives 1500 + 3600000 = 3601500
    // ms.
    QTest::addColumn<qint64>("suspendedMs");
    // The time asleep runs from the announcement to the wake-up, suspended or not: the machine
    // was on its way down and up for the rest.
    QTest::newRow("an hour suspended") << qint64(1500) << qint64(3600000);
    QTest::newRow("announced, never suspended") << qint64(8000) << qint64(0);
    // Zero is a known length. The wake must report 0 here, not the -1 that stands for a sleep
    // whose start was missed.
    QTest::newRow("at once") << qint64(0) << qint64(0);
}

void tst_DBusSessionState::sleepAndWakeFromLogind()
{
    QFETCH(qint64, awakeMs);
    QFETCH(qint64, suspendedMs);
    std::unique_ptr<Mock> logind = startLogind();
    QVERIFY(logind);
    // Time moves only when the test moves it, so the length can be compared exactly. The clock is
    // declared before the backend that reads it and so outlives it.
    FakeClock clock;
    DBusSessionState state(m_session, m_system, nullptr, clock);
    QSignalSpy asleep(&state, &SessionState::aboutToSleep);
    QSignalSpy resumed(&state, &SessionState::resumed);
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

    // A wake without the sleep before it (the signal was missed) has no known length.
    logind->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {false});
    QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 1, kDeadlineMs);
    QCOMPARE(resumed.at(0).at(0).toLongLong(), qint64(-1));
    QCOMPARE(asleep.count(), 0);

    logind->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {true});
    // The backend has to handle the announcement before the clock moves. Otherwise it would note
    // the start too late and the sleep would come out too short.
    QTRY_COMPARE_WITH_TIMEOUT(asleep.count(), 1, kDeadlineMs);
    QCOMPARE(resumed.count(), 1);
    clock.advance(awakeMs);
    clock.suspend(suspendedMs);
    logind->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {false});
    QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 2, kDeadlineMs);
    // Entry 0 is the wake without a sleep from above, so this sleep is entry 1.
    QCOMPARE(resumed.at(1).at(0).toLongLong(), awakeMs + suspendedMs);
}

void tst_DBusSessionState::idleFromMutterWatches_data()
{
    // The test's threshold is 90000 ms, so 0 starts as active and 300000 as already idle.
    QTest::addColumn<qint64>("idleAtStart");
    QTest::newRow("active at start") << qint64(0);
    QTest::newRow("idle longer than the threshold at start") << qint64(300000);
}

namespace {

const QString kIdleMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kIdleMonitorPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
// The mock hands out fixed ids, and WatchFired carries nothing but the id. The two have to differ,
// or the backend could not tell going idle from coming back.
constexpr uint kIdleWatchId = 7;
constexpr uint kActiveWatchId = 8;

std::unique_ptr<Mock> startIdleMonitor(const QDBusConnection &bus, qint64 idleAtStart)
{
    auto monitor = std::make_unique<Mock>(bus, kIdleMonitor, kIdleMonitorPath,
                                          QStringList{kIdleMonitor, kIdleMonitorPath, kIdleMonitor});
    if (!monitor->waitUntilOnBus())
        return nullptr;
    // The number is written into the Python code, so the reported idle time stays the same however
    // long the test runs.
    monitor->addMethod(kIdleMonitor, QStringLiteral("GetIdletime"), {}, QStringLiteral("t"),
                       QStringLiteral("ret = dbus.UInt64(%1)").arg(idleAtStart));
    monitor->addMethod(kIdleMonitor, QStringLiteral("AddIdleWatch"), QStringLiteral("t"),
                       QStringLiteral("u"), QStringLiteral("ret = dbus.UInt32(%1)").arg(kIdleWatchId));
    monitor->addMethod(kIdleMonitor, QStringLiteral("AddUserActiveWatch"), {}, QStringLiteral("u"),
                       QStringLiteral("ret = dbus.UInt32(%1)").arg(kActiveWatchId));
    // Does nothing and returns nothing, but the call has to be accepted and logged for the test
    // that looks for it.
    monitor->addMethod(kIdleMonitor, QStringLiteral("RemoveWatch"), QStringLiteral("u"), {}, {});
    return monitor;
}

} // namespace

void tst_DBusSessionState::idleFromMutterWatches()
{
    QFETCH(qint64, idleAtStart);
    const qint64 threshold = 90000;
    std::unique_ptr<Mock> monitor = startIdleMonitor(m_session, idleAtStart);
    QVERIFY(monitor);

    DBusSessionState state(m_session, m_system);
    state.setIdleThreshold(threshold);
    // Taken before the event loop runs again, so the backend handles the idle time it asked for
    // between `started` and `known`.
    const qint64 started = monotonicNow();
    QTRY_VERIFY_WITH_TIMEOUT(state.idle() != Known::Unknown, kDeadlineMs);
    const qint64 known = monotonicNow();
    // Watches, armed with the threshold: nothing polls the idle time.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->calls(QStringLiteral("AddIdleWatch")).isEmpty(), kDeadlineMs);
    // Only the latest watch counts, whatever was armed before it.
    QCOMPARE(monitor->calls(QStringLiteral("AddIdleWatch")).constLast().value(0).toLongLong(),
             threshold);

    if (idleAtStart > 0) {
        QCOMPARE(state.idle(), Known::Yes);
        // Back-dated by the idle time the monitor reported, not by the threshold.
        QVERIFY(state.idleSince().has_value());
        // With `started` at 1000000 and `known` at 1000040, the idle start must lie from 700000 to
        // 700040. Going back by the threshold would give about 910000 and fail.
        QVERIFY(*state.idleSince() >= started - idleAtStart);
        QVERIFY(*state.idleSince() <= known - idleAtStart);
    } else {
        QCOMPARE(state.idle(), Known::No);
        QCOMPARE(state.idleSince(), std::nullopt);
        // Read before the signal is sent, so the moment the backend handles it lies between
        // `before` and `after`.
        const qint64 before = monotonicNow();
        monitor->emitSignal(kIdleMonitor, QStringLiteral("WatchFired"), QStringLiteral("u"),
                            {kIdleWatchId});
        QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::Yes, kDeadlineMs);
        const qint64 after = monotonicNow();
        // Back-dated to the last input, a threshold before the watch fired.
        QVERIFY(state.idleSince().has_value());
        // The watch fires once the threshold has passed without input: handled at 500000, it puts
        // the last input at 410000.
        QVERIFY(*state.idleSince() >= before - threshold);
        QVERIFY(*state.idleSince() <= after - threshold);
    }

    // Coming back is told by a user-active watch, armed once idle.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->calls(QStringLiteral("AddUserActiveWatch")).isEmpty(),
                             kDeadlineMs);
    // The mock logs the call before the backend has handled the reply. Without this wait the
    // backend might not know id 8 yet and would not recognise the signal that follows.
    settle(m_session, m_system);
    monitor->emitSignal(kIdleMonitor, QStringLiteral("WatchFired"), QStringLiteral("u"),
                        {kActiveWatchId});
    QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::No, kDeadlineMs);
    QCOMPARE(state.idleSince(), std::nullopt);

    monitor->stop();
    QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::Unknown, kDeadlineMs);
}

void tst_DBusSessionState::newThresholdReplacesTheIdleWatch()
{
    std::unique_ptr<Mock> monitor = startIdleMonitor(m_session, 0);
    QVERIFY(monitor);
    DBusSessionState state(m_session, m_system);
    QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::No, kDeadlineMs);
    // Lets the reply to the first AddIdleWatch arrive, as the backend needs that id to remove the
    // watch later.
    settle(m_session, m_system);

    state.setIdleThreshold(30000);
    // One watch from the start and one for the new threshold.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->calls(QStringLiteral("AddIdleWatch")).size() == 2, kDeadlineMs);
    QCOMPARE(monitor->calls(QStringLiteral("AddIdleWatch")).constLast().value(0).toLongLong(),
             qint64(30000));
    // The first watch has to go, or it would still fire at the old threshold. RemoveWatch carries
    // the id that AddIdleWatch returned, 7.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->calls(QStringLiteral("RemoveWatch")).isEmpty(), kDeadlineMs);
    QCOMPARE(monitor->calls(QStringLiteral("RemoveWatch")).constFirst().value(0).toUInt(),
             kIdleWatchId);
}

// While a due break waits for a pause in typing, the last input comes from Mutter's idle time
// at each look; with Mutter gone, nobody can say it and the break does not wait.
void tst_DBusSessionState::lastInputAskedOfMutter()
{
    // Short enough to count as active, as the No below confirms, yet not zero, so that an answer
    // of simply "now" would fail.
    constexpr qint64 idleFor = 2500;
    std::unique_ptr<Mock> monitor = startIdleMonitor(m_session, idleFor);
    QVERIFY(monitor);
    DBusSessionState state(m_session, m_system);
    QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::No, kDeadlineMs);
    settle(m_session, m_system);
    // The backend has asked for the idle time at startup already, so the count begins here.
    const int asked = monitor->calls(QStringLiteral("GetIdletime")).size();

    const qint64 before = monotonicNow();
    // The answer is there when the call returns, with no event loop in between: at 80000 with 2500
    // ms idle it is 77500.
    const std::optional<qint64> last = state.lastInputMs();
    const qint64 after = monotonicNow();
    QVERIFY(last);
    QVERIFY2(*last >= before - idleFor && *last <= after - idleFor,
             qPrintable(QStringLiteral("last input at %1, asked between %2 and %3")
                            .arg(*last)
                            .arg(before)
                            .arg(after)));
    // Exactly one more question: the value is fetched at this call and not worked out from the
    // earlier one.
    QCOMPARE(monitor->calls(QStringLiteral("GetIdletime")).size(), asked + 1);

    monitor->stop();
    // Waits until the backend has noticed that the service left, so the next line tests the answer
    // without Mutter.
    QTRY_COMPARE_WITH_TIMEOUT(state.idle(), Known::Unknown, kDeadlineMs);
    QCOMPARE(state.lastInputMs(), std::nullopt);
}

void tst_DBusSessionState::doNotDisturbFromNotificationServer_data()
{
    // Both servers own the same bus name and path. They differ in the interface and in the
    // property that tells of Do Not Disturb.
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("property");
    QTest::newRow("KDE Inhibited") << QStringLiteral("org.freedesktop.Notifications")
                                   << QStringLiteral("Inhibited");
    QTest::newRow("dunst paused") << QStringLiteral("org.dunstproject.cmd0")
                                  << QStringLiteral("paused");
}

void tst_DBusSessionState::doNotDisturbFromNotificationServer()
{
    QFETCH(QString, interface);
    QFETCH(QString, property);
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    Mock server(m_session, service, path, {service, path, interface});
    QVERIFY(server.waitUntilOnBus());
    // Added before the backend exists, so its first read finds the property. AddProperty wants a
    // variant, and a plain bool would be sent as a bool, hence the QDBusVariant.
    Mock::expectOk(server.control(QStringLiteral("AddProperty"),
                                  {interface, property, QVariant::fromValue(QDBusVariant(false))}));

    DBusSessionState state(m_session, m_system);
    QSignalSpy changed(&state, &SessionState::changed);
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);
    // Changes the value and announces it in one step. The values of a QVariantMap travel as
    // variants anyway, so no wrapping is needed here.
    Mock::expectOk(server.control(QStringLiteral("UpdateProperties"),
                                  {interface, QVariantMap{{property, true}}}));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    Mock::expectOk(server.control(QStringLiteral("UpdateProperties"),
                                  {interface, QVariantMap{{property, false}}}));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);
    // Unknown to No, to Yes and back to No.
    QCOMPARE(changed.count(), 3);
    // Do Not Disturb is not a lock.
    QCOMPARE(state.locked(), Known::Unknown);

    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Unknown, kDeadlineMs);
}

// gnome-session's InhibitedActions is a set of flags; only "idle" (8) keeps the person there.
void tst_DBusSessionState::idleInhibitorsFromGnomeSession()
{
    const QString service = QStringLiteral("org.gnome.SessionManager");
    const QString path = QStringLiteral("/org/gnome/SessionManager");
    const QString property = QStringLiteral("InhibitedActions");
    Mock manager(m_session, service, path, {service, path, service});
    QVERIFY(manager.waitUntilOnBus());
    // The flags are an unsigned number on the bus, so the type is spelled out; a plain 0 would be
    // sent as a signed one.
    Mock::expectOk(manager.control(QStringLiteral("AddProperty"),
                                   {service, property, QVariant::fromValue(QDBusVariant(uint(0)))}));

    DBusSessionState state(m_session, m_system);
    QSignalSpy changed(&state, &SessionState::changed);
    QTRY_COMPARE_WITH_TIMEOUT(state.idleInhibited(), Known::No, kDeadlineMs);
    // 8 | 4 is 12, and 12 & 8 is 8: idle is inhibited along with suspend. With 4 alone, 4 & 8 is 0
    // and the answer is No.
    Mock::expectOk(manager.control(QStringLiteral("UpdateProperties"),
                                   {service, QVariantMap{{property, uint(8 | 4)}}}));
    QTRY_COMPARE_WITH_TIMEOUT(state.idleInhibited(), Known::Yes, kDeadlineMs);
    // Suspend inhibited only (a download running): the person may well be away.
    Mock::expectOk(manager.control(QStringLiteral("UpdateProperties"),
                                   {service, QVariantMap{{property, uint(4)}}}));
    QTRY_COMPARE_WITH_TIMEOUT(state.idleInhibited(), Known::No, kDeadlineMs);
    QCOMPARE(changed.count(), 3);
    // An inhibitor says that idleness should not count, not whether there was input, so idle()
    // stays Unknown without an idle monitor.
    QCOMPARE(state.idle(), Known::Unknown);

    manager.stop();
    QTRY_COMPARE_WITH_TIMEOUT(state.idleInhibited(), Known::Unknown, kDeadlineMs);
}

void tst_DBusSessionState::doNotDisturbFromGnomeBannersThroughPortal()
{
    const QString &settings = kPortalSettings;
    // The portal's Read answers a variant inside a variant, as the portals do.
    std::unique_ptr<Mock> started =
        startPortal(QStringLiteral("ret = dbus.Boolean(False, variant_level=2) "
                                   "if args == ['org.gnome.desktop.notifications', 'show-banners'] "
                                   "else None"));
    QVERIFY(started);
    Mock &portal = *started;

    // Built without a GSettings key, which leaves the portal as the source for GNOME's setting.
    DBusSessionState state(m_session, m_system);
    // No banners: Do Not Disturb is on.
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    // The setting says whether banners are shown, the reverse of Do Not Disturb: true has to give
    // No.
    portal.emitSignal(settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                      {QStringLiteral("org.gnome.desktop.notifications"),
                       QStringLiteral("show-banners"), QVariant::fromValue(QDBusVariant(true))});
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);
    portal.emitSignal(settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                      {QStringLiteral("org.gnome.desktop.interface"),
                       QStringLiteral("show-banners"), QVariant::fromValue(QDBusVariant(false))});
    portal.emitSignal(settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                      {QStringLiteral("org.gnome.desktop.notifications"),
                       QStringLiteral("show-banners"), QVariant::fromValue(QDBusVariant(false))});
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
}

// Debian 12's settings portal (xdg-desktop-portal 1.16, GNOME and GTK back ends) answers
// "Requested setting not found" for show-banners: GNOME's Do Not Disturb is read from
// GSettings itself, here the real dconf.
void tst_DBusSessionState::doNotDisturbFromGnomeSettingsWhereThePortalHasNone()
{
    const QString &settings = kPortalSettings;
    std::unique_ptr<Mock> started =
        startPortal(QStringLiteral("raise dbus.exceptions.DBusException('Requested setting not "
                                   "found', name='org.freedesktop.portal.Error.NotFound')"));
    QVERIFY(started);
    Mock &portal = *started;
    // Writes through the gsettings tool into the test's own dconf, so the backend meets the change
    // as one made by another program.
    const auto setBanners = [&](const char *value) {
        return m_gsettings->gsettings({QStringLiteral("set"),
                                       QStringLiteral("org.gnome.desktop.notifications"),
                                       QStringLiteral("show-banners"), QLatin1String(value)});
    };
    QVERIFY(setBanners("false"));

    // Comes back null when the schema is not installed; the check below has to precede the move
    // into the backend, which leaves `key` empty.
    std::unique_ptr<GSettingsKey> key =
        GSettingsKey::open("org.gnome.desktop.notifications", "show-banners");
    QVERIFY2(key, "gsettings-desktop-schemas is missing: run scripts/setup");
    DBusSessionState state(m_session, m_system, std::move(key));
    QSignalSpy changed(&state, &SessionState::changed);
    // The setting is GNOME Shell's: without the shell (another desktop, the setting left over
    // from a GNOME session) it says nothing.
    settle(m_session, m_system);
    // Banners are off already, so this stays Unknown only because nobody owns the shell's name.
    QCOMPARE(state.doNotDisturb(), Known::Unknown);
    const QString shellName = QStringLiteral("org.gnome.Shell");
    auto shell = std::make_unique<Mock>(
        m_session, shellName, QStringLiteral("/org/gnome/Shell"),
        QStringList{shellName, QStringLiteral("/org/gnome/Shell"), shellName});
    QVERIFY(shell->waitUntilOnBus());
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    // Drops the changes from startup so that the count below covers only the two writes.
    changed.clear();

    QVERIFY(setBanners("true"));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);
    QVERIFY(setBanners("false"));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    // Yes to No and No to Yes.
    QCOMPARE(changed.count(), 2);

    // A portal that does answer cannot override what GSettings says.
    portal.emitSignal(settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                      {QStringLiteral("org.gnome.desktop.notifications"),
                       QStringLiteral("show-banners"), QVariant::fromValue(QDBusVariant(true))});
    settle(m_session, m_system);
    QCOMPARE(state.doNotDisturb(), Known::Yes);
    // With a key in hand the backend does not even ask the portal.
    QVERIFY(portal.calls(QStringLiteral("Read")).isEmpty());
    QVERIFY(setBanners("true"));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);

    // The shell gone, the setting counts for nothing again.
    QVERIFY(setBanners("false"));
    // Brings the state back to Yes first, so that the step to Unknown comes from the shell leaving
    // and not from a setting.
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    shell->stop();
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Unknown, kDeadlineMs);
}

// xfce4-notifyd keeps Do Not Disturb in xfconf (channel xfce4-notifyd, /do-not-disturb);
// the real xfconfd serves it here, with its files in the test's own folder.
void tst_DBusSessionState::doNotDisturbFromXfconf()
{
    // The path is fixed when the test is built. Where it is empty the test is skipped and not
    // failed.
    if (QByteArrayLiteral(PALVORA_XFCONFD).isEmpty())
        QSKIP("xfconfd is missing: run scripts/setup");
    const QString service = QStringLiteral("org.xfce.Xfconf");
    const QString path = QStringLiteral("/org/xfce/Xfconf");
    QProcess xfconfd;
    xfconfd.setProcessEnvironment(m_gsettings->environment());
    xfconfd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xfconfd.setStandardOutputFile(QProcess::nullDevice());
    xfconfd.start(QStringLiteral(PALVORA_XFCONFD), QStringList());
    QVERIFY(xfconfd.waitForStarted(kDeadlineMs));
    // Runs twice in a full pass, once in the test's last step and once from the guard below; the
    // state check turns the second run into nothing.
    const auto stop = [&] {
        if (xfconfd.state() == QProcess::NotRunning)
            return;
        xfconfd.terminate();
        if (!xfconfd.waitForFinished(kDeadlineMs))
            xfconfd.kill();
        xfconfd.waitForFinished(kDeadlineMs);
    };
    // A failed QVERIFY returns from the test at once. The guard then still stops the daemon, so
    // its name does not stay on the bus for later tests.
    const auto stopAtEnd = qScopeGuard(stop);
    QTRY_VERIFY_WITH_TIMEOUT(m_session.interface()->isServiceRegistered(service), kDeadlineMs);
    // True when xfconfd accepted the write. The value goes as a variant because SetProperty takes
    // values of different types.
    const auto setProperty = [&](const QString &channel, const QString &property, bool value) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service,
                                                           QStringLiteral("SetProperty"));
        call.setArguments({channel, property, QVariant::fromValue(QDBusVariant(value))});
        return m_session.call(call, QDBus::Block, kDeadlineMs).type() == QDBusMessage::ReplyMessage;
    };
    const QString channel = QStringLiteral("xfce4-notifyd");
    const QString dnd = QStringLiteral("/do-not-disturb");

    // Never set: xfconfd has no such property, which says nothing.
    DBusSessionState state(m_session, m_system);
    // The expected answer is the one the backend starts with, so its question must have been
    // answered before the check means anything.
    settle(m_session, m_system);
    QCOMPARE(state.doNotDisturb(), Known::Unknown);

    QVERIFY(setProperty(channel, dnd, true));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::Yes, kDeadlineMs);
    QVERIFY(setProperty(channel, dnd, false));
    QTRY_COMPARE_WITH_TIMEOUT(state.doNotDisturb(), Known::No, kDeadlineMs);
    // Other channels and properties are not Do Not Disturb.
    QVERIFY(setProperty(QStringLiteral("xfwm4"), dnd, true));
    QVERIFY(setProperty(channel, QStringLiteral("/do-slow-fadeout"), true));
    // Gives both unrelated changes time to arrive. A wait for No would pass at once, before the
    // backend had seen them.
    settle(m_session, m_system);
    QCOMPARE(state.doNotDisturb(), Known::No);

    // A backend started in a session where Do Not Disturb is on already asks for it.
    QVERIFY(setProperty(channel, dnd, true));
    DBusSessionState later(m_session, m_system);
    // The value was written before this backend existed and does not change afterwards, so it can
    // only come from asking.
    QTRY_COMPARE_WITH_TIMEOUT(later.doNotDisturb(), Known::Yes, kDeadlineMs);

    // The settings daemon leaves (the session ends): nothing is known any more.
    stop();
    QTRY_COMPARE_WITH_TIMEOUT(later.doNotDisturb(), Known::Unknown, kDeadlineMs);
}

// Runs with a QCoreApplication: D-Bus delivery needs an event loop, but no display. The moc output
// is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_DBusSessionState)
#include "tst_DBusSessionState.moc"
