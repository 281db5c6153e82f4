#include "session/linux/WaylandIdleState.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// run-with-sway.sh starts a headless sway beside the test; sway speaks org_kde_kwin_idle.
// Without it (not installed, cannot start here) the tests that need it skip and say why.
class tst_WaylandIdleState : public QObject
{
    Q_OBJECT

private:

    static qint64 now()
    {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    }

    static QByteArray swayDisplay() { return qgetenv("PALVORA_TEST_WAYLAND_DISPLAY"); }

    // Asks sway over its IPC socket; true when sway took the command.
    static bool swaymsg(const QStringList &command)
    {
        QProcess process;
        process.start(QStringLiteral("swaymsg"),
                      QStringList{QStringLiteral("-s"),
                                  QString::fromLocal8Bit(qgetenv("PALVORA_TEST_SWAYSOCK"))}
                          + command);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

#define REQUIRE_SWAY()                                                                        \
    do {                                                                                      \
        if (swayDisplay().isEmpty())                                                          \
            QSKIP(qPrintable(QStringLiteral("no headless sway: %1")                           \
                                 .arg(qEnvironmentVariableIsSet("PALVORA_TEST_SWAY_ERROR")    \
                                          ? qEnvironmentVariable("PALVORA_TEST_SWAY_ERROR")   \
                                          : QStringLiteral("not run by run-with-sway.sh")))); \
    } while (false)

private Q_SLOTS:
    // Outside a Wayland session there is nothing to ask, and the backend must not fall back
    // on a default socket (wayland-0) another session may own.
    void probeFindsNothingWithoutADisplay_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::newRow("WAYLAND_DISPLAY unset") << QByteArray();
        QTest::newRow("no compositor on the socket")
            << QByteArray("/nonexistent/palvora-test/wayland-9");
    }
    void probeFindsNothingWithoutADisplay()
    {
        QFETCH(QByteArray, waylandDisplay);
        const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
        if (waylandDisplay.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", waylandDisplay);
        const bool found = WaylandIdleState::probe() != nullptr;
        if (saved.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", saved);
        QVERIFY(!found);
    }

    // A compositor that speaks neither idle protocol (Weston) gives no backend: there the set
    // must go on to others rather than hold a backend that never learns anything.
    void probeFindsNothingWithoutAnIdleProtocol()
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty())
            QSKIP("weston is not installed");
        QTemporaryDir runtime; // mode 0700, as a runtime directory must be
        QVERIFY(runtime.isValid());
        QProcess compositor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        compositor.setProcessEnvironment(env);
        compositor.setStandardOutputFile(QProcess::nullDevice());
        compositor.setStandardErrorFile(QProcess::nullDevice());
        compositor.start(weston, {QStringLiteral("--no-config"),
                                  QStringLiteral("--backend=headless-backend.so"),
                                  QStringLiteral("--shell=kiosk-shell.so"),
                                  QStringLiteral("--socket=palvora-plain")});
        const QString socket = runtime.filePath(QStringLiteral("palvora-plain"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists()
                                     || compositor.state() == QProcess::NotRunning,
                                 60000);
        if (compositor.state() == QProcess::NotRunning)
            QSKIP("weston did not start here");

        // The compositor is there to be asked: a null for want of a connection proves nothing.
        QLocalSocket probeConnection;
        probeConnection.connectToServer(socket);
        QVERIFY(probeConnection.waitForConnected(30000));
        probeConnection.abort();

        const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(socket));
        const bool found = WaylandIdleState::probe() != nullptr;
        qputenv("WAYLAND_DISPLAY", saved);
        compositor.terminate();
        compositor.waitForFinished(30000);
        QVERIFY(!found);
    }

    void probeUsesTheSessionsCompositor()
    {
        REQUIRE_SWAY();
        const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", swayDisplay());
        std::unique_ptr<WaylandIdleState> state = WaylandIdleState::probe();
        qputenv("WAYLAND_DISPLAY", saved);
        QVERIFY(state);
        // sway 1.7 (wlroots 0.15) offers KDE's protocol only.
        QCOMPARE(state->protocol(), WaylandIdleState::Protocol::KdeIdle);
        QCOMPARE(state->idle(), Known::No);
    }

    // A watch re-made with a short threshold fires; the start is put back to the last input.
    void idleAfterTheThreshold()
    {
        REQUIRE_SWAY();
        std::unique_ptr<WaylandIdleState> state = WaylandIdleState::open(swayDisplay());
        QVERIFY(state);
        // The default minute cannot pass during the test: only the new watch can fire.
        QCOMPARE(state->idle(), Known::No);
        QSignalSpy changed(state.get(), &SessionState::changed);
        const qint64 asked = now();
        state->setIdleThreshold(1000);
        QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Yes, 60000);
        QVERIFY(!changed.isEmpty());
        QVERIFY(state->idleSince().has_value());
        // Back-dated by the threshold: no earlier than the watch was made, a second before
        // the news at the latest.
        QVERIFY2(*state->idleSince() >= asked,
                 qPrintable(QStringLiteral("since %1, asked at %2").arg(*state->idleSince()).arg(asked)));
        QVERIFY(*state->idleSince() <= now() - 1000);
    }

    // Input on the seat ends idle; sway's seat command moves the pointer as a device would.
    void activityEndsIdle()
    {
        REQUIRE_SWAY();
        std::unique_ptr<WaylandIdleState> state = WaylandIdleState::open(swayDisplay());
        QVERIFY(state);
        state->setIdleThreshold(1000);
        QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Yes, 60000);
        QVERIFY(swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                         QStringLiteral("move"), QStringLiteral("5"), QStringLiteral("5")}));
        QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::No, 60000);
        QVERIFY(!state->idleSince().has_value());
        // And the watch goes on: idle again after another quiet second.
        QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Yes, 60000);
    }

    // While a due break waits for a pause in typing: input going on until the compositor says
    // 1.5 s passed without any, then the last input put back by that much; input again makes
    // it recent. The fault caught: a quiet moment never seen (the break waits its longest
    // every time), or one claimed while input goes on.
    void lastInputFromTheQuietWatch()
    {
        REQUIRE_SWAY();
        std::unique_ptr<WaylandIdleState> state = WaylandIdleState::open(swayDisplay());
        QVERIFY(state);
        const qint64 asked = now();
        const std::optional<qint64> first = state->lastInputMs();
        QVERIFY(first.has_value());
        QVERIFY(now() - *first < 1500); // nothing known yet: input counts as going on
        QTRY_VERIFY_WITH_TIMEOUT(now() - state->lastInputMs().value_or(0) >= 1500, 60000);
        // No earlier than the watch was made: the pause is the compositor's, not a guess.
        QVERIFY(*state->lastInputMs() >= asked);
        QVERIFY(swaymsg({QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"),
                         QStringLiteral("move"), QStringLiteral("5"), QStringLiteral("5")}));
        QTRY_VERIFY_WITH_TIMEOUT(now() - state->lastInputMs().value_or(0) < 1500, 60000);
        // And quiet again after another pause.
        QTRY_VERIFY_WITH_TIMEOUT(now() - state->lastInputMs().value_or(0) >= 1500, 60000);
    }

    // Last: it ends the compositor. A lost connection makes idle unknown rather than leaving
    // the last word standing.
    void compositorGoneMakesIdleUnknown()
    {
        REQUIRE_SWAY();
        std::unique_ptr<WaylandIdleState> state = WaylandIdleState::open(swayDisplay());
        QVERIFY(state);
        QCOMPARE(state->idle(), Known::No);
        QSignalSpy changed(state.get(), &SessionState::changed);
        // sway may close its IPC socket before it answers; what counts is that it goes.
        swaymsg({QStringLiteral("exit")});
        QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Unknown, 60000);
        QCOMPARE(changed.count(), 1);
        // Nothing to talk to any more; a new threshold must not bring back a fact.
        state->setIdleThreshold(2000);
        QCOMPARE(state->idle(), Known::Unknown);
    }
};

QTEST_GUILESS_MAIN(tst_WaylandIdleState)
#include "tst_WaylandIdleState.moc"
