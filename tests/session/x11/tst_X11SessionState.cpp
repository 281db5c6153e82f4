#include "session/linux/X11SessionState.h"

#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>

#include <memory>


namespace {

// Generous: reaching a deadline is a failure, and a busy machine may take seconds per step.
constexpr int Deadline = 30000;

qint64 monotonicNow()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace

// The X11 backend against a real X server: a private Xvfb with openbox as the window manager,
// started beside this test by with_xserver.sh. The test process itself stays on the offscreen
// platform; the backend is opened on the Xvfb display by name.
class tst_X11SessionState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void notCreatedWhereItDoesNotApply();
    void idleAfterThresholdEndsWithInput_data();
    void idleAfterThresholdEndsWithInput();
    void lastInputIsAskedAfresh_data();
    void lastInputIsAskedAfresh();
    void fullscreenOfAnotherProgramOnly();
    void idleSourceForSessionType_data();
    void idleSourceForSessionType();
    void noIdleWhereTheSessionIsWayland();
    void closedWindowWhoseIdComesBackIsWatchedAgain();

private:
    // Runs an X client on the private display to its end; its standard output, trimmed.
    QByteArray x(const QString &program, const QStringList &args, bool *ok = nullptr);
    void moveMouse();
    void stop(QProcess &process);

    std::unique_ptr<TestEnvironment> m_env;
    QProcess m_client;
    QByteArray m_display;
    int m_mouseStep = 0;
};

void tst_X11SessionState::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_display = qgetenv("PALVORA_TEST_X_DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "run by with_xserver.sh, which starts the X server");
    // Nobody reads the helpers' diagnostics: a full pipe must never stall the X server.
    m_client.setStandardErrorFile(QProcess::nullDevice());
    m_client.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_client.setProcessEnvironment(env);
    bool ok = false;
    QVERIFY2(x(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                         QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &ok)
                     .contains("window id")
                 && ok,
             "the window manager is not running on the private display");
}

void tst_X11SessionState::cleanupTestCase()
{
    stop(m_client);
}

void tst_X11SessionState::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(Deadline))
        process.kill();
    process.waitForFinished(Deadline);
}

QByteArray tst_X11SessionState::x(const QString &program, const QStringList &args, bool *ok)
{
    QProcess p;
    p.setProcessEnvironment(m_client.processEnvironment());
    p.start(program, args);
    const bool finished = p.waitForStarted(Deadline) && p.waitForFinished(Deadline);
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput().trimmed();
}

void tst_X11SessionState::moveMouse()
{
    // Always somewhere else, so the server sees real motion.
    m_mouseStep = (m_mouseStep + 1) % 2;
    const QString pos = QString::number(100 + 200 * m_mouseStep);
    bool ok = false;
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), pos, pos}, &ok);
    QVERIFY2(ok, "xdotool mousemove failed");
}

void tst_X11SessionState::notCreatedWhereItDoesNotApply()
{
    // This process runs on the offscreen platform: its session is not X11's, whatever
    // DISPLAY says.
    qputenv("DISPLAY", m_display);
    QVERIFY(!X11SessionState::probe());
    // A display that cannot be opened.
    QVERIFY(!X11SessionState::open(":64999"));
    // The private display is usable: the factory would create the backend there.
    QVERIFY(X11SessionState::open(m_display));
}

void tst_X11SessionState::idleAfterThresholdEndsWithInput_data()
{
    QTest::addColumn<X11SessionState::IdleSource>("source");
    QTest::newRow("SYNC alarms") << X11SessionState::IdleSource::Best;
    QTest::newRow("MIT-SCREEN-SAVER polled") << X11SessionState::IdleSource::ScreenSaver;
}

void tst_X11SessionState::idleAfterThresholdEndsWithInput()
{
    QFETCH(X11SessionState::IdleSource, source);
    const auto state = X11SessionState::open(m_display, source);
    QVERIFY(state);
    // Xvfb has SYNC with IDLETIME: the best source is the alarm, not the fallback.
    QCOMPARE(state->idleSource(), source);
    QSignalSpy changed(state.get(), &SessionState::changed);

    moveMouse();
    const qint64 lastInputNoEarlierThan = monotonicNow();
    state->setIdleThreshold(1000);
    QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Yes, Deadline);
    QVERIFY(changed.count() > 0);
    const std::optional<qint64> since = state->idleSince();
    QVERIFY(since);
    // Back-dated to the last input, not the moment the threshold was seen crossed.
    QVERIFY2(*since <= monotonicNow() - 1000, "idleSince is not back-dated by the threshold");
    QVERIFY2(*since >= lastInputNoEarlierThan - 50, "idleSince lies before the last input");

    // The person is back and stays busy (the polled source would see a single move only if
    // its next look came within the second).
    changed.clear();
    QTRY_COMPARE_WITH_TIMEOUT((moveMouse(), state->idle()), Known::No, Deadline);
    QVERIFY(!state->idleSince());
    QVERIFY(changed.count() > 0);

    // And idle once more after the next quiet second: the watch is armed again.
    QTRY_COMPARE_WITH_TIMEOUT(state->idle(), Known::Yes, Deadline);
}

// While a due break waits for a pause in typing, the last input is asked of the server at
// each look: a value kept from the last idle event would say the person stopped long ago.
void tst_X11SessionState::lastInputIsAskedAfresh_data()
{
    QTest::addColumn<X11SessionState::IdleSource>("source");
    QTest::newRow("SYNC counter") << X11SessionState::IdleSource::Best;
    QTest::newRow("MIT-SCREEN-SAVER") << X11SessionState::IdleSource::ScreenSaver;
}

void tst_X11SessionState::lastInputIsAskedAfresh()
{
    QFETCH(X11SessionState::IdleSource, source);
    const auto state = X11SessionState::open(m_display, source);
    QVERIFY(state);
    // A threshold far off: no idle event comes to refresh anything by the way.
    state->setIdleThreshold(3600000);
    for (int i = 0; i < 2; ++i) {
        const qint64 before = monotonicNow();
        moveMouse();
        const qint64 after = monotonicNow();
        const std::optional<qint64> last = state->lastInputMs();
        QVERIFY(last);
        // The server counts in whole milliseconds from its own moment of the event.
        QVERIFY2(*last >= before - 50 && *last <= after + 50,
                 qPrintable(QStringLiteral("last input at %1, the mouse moved between %2 and %3")
                                .arg(*last)
                                .arg(before)
                                .arg(after)));
    }
    // Where idle is not learnt at all, the last input is not told either.
    const auto none = X11SessionState::open(m_display, X11SessionState::IdleSource::None);
    QVERIFY(none);
    QCOMPARE(none->lastInputMs(), std::nullopt);
}

void tst_X11SessionState::fullscreenOfAnotherProgramOnly()
{
    const auto state = X11SessionState::open(m_display);
    QVERIFY(state);
    QVERIFY(state->fullscreen() != Known::Unknown); // openbox tells the active window

    const QString title = QStringLiteral("palvora-fullscreen-probe");
    m_client.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title,
                                               QStringLiteral("a window of another program")});
    QVERIFY(m_client.waitForStarted(Deadline));
    bool ok = false;
    QByteArray window;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title}))
             .isEmpty(),
        Deadline);
    window = window.split('\n').first();
    x(QStringLiteral("wmctrl"), {QStringLiteral("-a"), title}, &ok);
    QVERIFY(ok);
    QTRY_VERIFY_WITH_TIMEOUT(x(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                        QStringLiteral("_NET_ACTIVE_WINDOW")})
                                 .endsWith(QByteArray::number(window.toULongLong(), 16)),
                             Deadline);
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::No, Deadline);

    const auto wm = [&](const char *action) {
        bool done = false;
        x(QStringLiteral("wmctrl"), {QStringLiteral("-r"), title, QStringLiteral("-b"),
                                     QString::fromLatin1(action)}, &done);
        return done;
    };
    const auto setPid = [&](qint64 pid) {
        bool done = false;
        x(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(window),
                                    QStringLiteral("-f"), QStringLiteral("_NET_WM_PID"),
                                    QStringLiteral("32c"), QStringLiteral("-set"),
                                    QStringLiteral("_NET_WM_PID"), QString::number(pid)},
          &done);
        return done;
    };

    QVERIFY(wm("add,fullscreen"));
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::Yes, Deadline);

    // The same window as one of ours (our break window is full-screen by design): no hold.
    QVERIFY(setPid(::getpid()));
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::No, Deadline);
    QVERIFY(setPid(m_client.processId()));
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::Yes, Deadline);

    QVERIFY(wm("remove,fullscreen"));
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::No, Deadline);

    // Full-screen again, then gone: the window that was active is no longer counted.
    QVERIFY(wm("add,fullscreen"));
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::Yes, Deadline);
    stop(m_client);
    QTRY_COMPARE_WITH_TIMEOUT(state->fullscreen(), Known::No, Deadline);
}

void tst_X11SessionState::idleSourceForSessionType_data()
{
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<X11SessionState::IdleSource>("source");
    QTest::newRow("X11 session") << QByteArray("x11") << X11SessionState::IdleSource::Best;
    QTest::newRow("not said") << QByteArray() << X11SessionState::IdleSource::Best;
    QTest::newRow("started from a console") << QByteArray("tty") << X11SessionState::IdleSource::Best;
    QTest::newRow("X11 client on XWayland") << QByteArray("wayland")
                                           << X11SessionState::IdleSource::None;
}

// On XWayland the idle counter never moves with input to Wayland windows: taking it would
// count the person as away all day.
void tst_X11SessionState::idleSourceForSessionType()
{
    QFETCH(QByteArray, sessionType);
    QFETCH(X11SessionState::IdleSource, source);
    QCOMPARE(X11SessionState::idleSourceFor(sessionType), source);
}

void tst_X11SessionState::noIdleWhereTheSessionIsWayland()
{
    const auto state = X11SessionState::open(m_display, X11SessionState::IdleSource::None);
    QVERIFY(state);
    QCOMPARE(state->idleSource(), X11SessionState::IdleSource::None);
    // With a threshold of a millisecond the counter is past it at once: a backend that took
    // idle from the X server would say Yes right here.
    state->setIdleThreshold(1);
    QCOMPARE(state->idle(), Known::Unknown);
    QCOMPARE(state->idleSince(), std::nullopt);
    // Full-screen windows are still told: the window manager's record is sound there.
    QVERIFY(state->fullscreen() != Known::Unknown);

    // The same check holds for the backend that does take idle, so the one above means
    // something.
    const auto told = X11SessionState::open(m_display);
    QVERIFY(told);
    told->setIdleThreshold(1);
    QCOMPARE(told->idle(), Known::Yes);
}

namespace {

// A bare X client of the test's own: it can make a window again under an id it used before,
// as a new break process does when the server hands it the closed one's id range.
class BareClient
{
public:
    explicit BareClient(const QByteArray &display)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
    }
    ~BareClient() { xcb_disconnect(m_c); }

    bool ok() const { return !xcb_connection_has_error(m_c); }

    quint32 atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const quint32 value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    // A mapped window that asks the window manager for full-screen from the start.
    void showFullscreen(quint32 window)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const quint32 fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &fullscreen);
        xcb_map_window(m_c, window);
        xcb_flush(m_c);
    }

    void destroy(quint32 window)
    {
        xcb_destroy_window(m_c, window);
        roundTrip();
    }

    quint32 newId() { return xcb_generate_id(m_c); }

private:
    void roundTrip()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    xcb_connection_t *m_c;
};

} // namespace

// Openbox leaves _NET_ACTIVE_WINDOW on a window that closed; the next break process gets the
// same window id. The backend must not keep holding breaks for the closed window, nor miss
// that the new one closed in turn.
void tst_X11SessionState::closedWindowWhoseIdComesBackIsWatchedAgain()
{
    const auto state = X11SessionState::open(m_display);
    QVERIFY(state);
    BareClient client(m_display);
    QVERIFY(client.ok());
    const quint32 window = client.newId();
    const QByteArray active = QByteArray::number(window, 16);
    const auto activeIsOurs = [&] {
        return x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
            .endsWith(active);
    };

    for (int round = 1; round <= 3; ++round) {
        client.showFullscreen(window);
        QTRY_VERIFY2_WITH_TIMEOUT(activeIsOurs(), "the window manager did not activate the window",
                                  Deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(state->fullscreen() == Known::Yes,
                                  qPrintable(QStringLiteral("round %1: the full-screen window "
                                                            "is not seen")
                                                 .arg(round)),
                                  Deadline);
        client.destroy(window);
        QTRY_VERIFY2_WITH_TIMEOUT(state->fullscreen() == Known::No,
                                  qPrintable(QStringLiteral("round %1: the closed window still "
                                                            "counts as full-screen")
                                                 .arg(round)),
                                  Deadline);
        // The id is used again only once the window manager has let the closed window go,
        // as with a break that comes minutes later; sooner, openbox would take the new
        // window for the old one it is still forgetting.
        QTRY_VERIFY_WITH_TIMEOUT(!x(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                             QStringLiteral("_NET_CLIENT_LIST")})
                                      .contains(active),
                                 Deadline);
    }
}

QTEST_MAIN(tst_X11SessionState)
#include "tst_X11SessionState.moc"
