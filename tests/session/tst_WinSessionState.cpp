#include "session/windows/WinSessionState.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace {


// Windows as the fake calls tell it: the test sets the clocks and states, the backend asks.
struct FakeWindows
{
    bool inputKnown = true;
    quint32 lastInput = 0;
    quint32 tick = 0;
    int notificationState = QUNS_ACCEPTS_NOTIFICATIONS;
    bool sessionNotices = true;
    void *registered = nullptr;
    void *unregistered = nullptr;
    quint64 bootMs = 0;
    quint64 awakeMs = 0;

    // Time passes with the machine awake.
    void advance(quint32 ms)
    {
        tick += ms;
        bootMs += ms;
        awakeMs += ms;
    }
};

FakeWindows fake;

WinSessionState::Api fakeApi()
{
    return {
        [](quint32 *tick) {
            *tick = fake.lastInput;
            return fake.inputKnown;
        },
        [] { return fake.tick; },
        [] { return fake.notificationState; },
        [](void *window) {
            fake.registered = window;
            return fake.sessionNotices;
        },
        [](void *window) { fake.unregistered = window; },
        [] { return fake.bootMs; },
        [] { return fake.awakeMs; },
    };
}

qint64 monotonicNow()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

LRESULT send(const WinSessionState &state, UINT message, WPARAM wParam)
{
    return SendMessageW(static_cast<HWND>(state.messageWindow()), message, wParam, 1);
}

} // namespace

class tst_WinSessionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void idleFromTheLastInput_data();
    void idleFromTheLastInput();
    void idleSinceStaysPutUntilTheReturn();
    void thresholdChangeIsJudgedAtOnce();
    void inputThatCannotBeReadIsUnknown();
    void sleepIsNeitherIdleNorWork();
    void resumeWithoutSuspendLeavesTheSleepToTheClock();
    void lockFromSessionMessages();
    void withoutSessionNoticesTheLockIsUnknown();
    void notificationState_data();
    void notificationState();
    void realWindows();
};

void tst_WinSessionState::init()
{
    fake = FakeWindows();
    // A machine that has been up for a while, and slept an hour at some point.
    fake.tick = 5'000'000;
    fake.bootMs = 5'000'000;
    fake.awakeMs = 1'400'000;
    fake.lastInput = fake.tick;
}

void tst_WinSessionState::idleFromTheLastInput_data()
{
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<quint32>("lastInput");
    QTest::addColumn<bool>("idle");
    // When the backend looks next: at the threshold while the person works, soon while away.
    QTest::addColumn<int>("nextLookMs");

    QTest::newRow("typed a second ago") << 100'000u << 99'000u << false << 59'000;
    QTest::newRow("a minute without input") << 200'000u << 140'000u << true << 2000;
    QTest::newRow("an hour without input") << 4'000'000u << 400'000u << true << 2000;
    QTest::newRow("just short of the minute") << 200'000u << 140'001u << false << 1;
    // GetTickCount wraps after 49.7 days: input before the wrap, the look after it.
    QTest::newRow("input before the wrap, 8 s ago") << 4000u << 0xFFFFF060u << false << 52'000;
    QTest::newRow("input before the wrap, 70 s ago") << 30'000u << 0xFFFF63C0u << true << 2000;
}

void tst_WinSessionState::idleFromTheLastInput()
{
    QFETCH(quint32, tick);
    QFETCH(quint32, lastInput);
    QFETCH(bool, idle);
    QFETCH(int, nextLookMs);
    fake.tick = tick;
    fake.lastInput = lastInput;

    const qint64 before = monotonicNow();
    WinSessionState state(fakeApi());
    const qint64 after = monotonicNow();
    QCOMPARE(state.idleThreshold(), qint64(60000));
    QCOMPARE(state.idle(), idle ? Known::Yes : Known::No);
    QVERIFY(state.idleTimer().isActive());
    QCOMPARE(state.idleTimer().interval(), nextLookMs);
    if (idle) {
        // Back-dated to the last input.
        const qint64 idleMs = qint64(quint32(tick - lastInput));
        QVERIFY(state.idleSince());
        QVERIFY2(*state.idleSince() >= before - idleMs && *state.idleSince() <= after - idleMs,
                 qPrintable(QString::number(after - idleMs - *state.idleSince())));
    } else {
        QVERIFY(!state.idleSince());
    }
}

// Looks while the person is away do not move the moment they left; their return is news.
void tst_WinSessionState::idleSinceStaysPutUntilTheReturn()
{
    WinSessionState state(fakeApi());
    QSignalSpy changed(&state, &SessionState::changed);
    QCOMPARE(state.idle(), Known::No);

    fake.advance(60'000);
    state.checkIdle();
    QCOMPARE(state.idle(), Known::Yes);
    QCOMPARE(changed.count(), 1);
    const std::optional<qint64> since = state.idleSince();
    QVERIFY(since);

    fake.advance(30'000);
    state.checkIdle();
    fake.advance(30'000);
    state.checkIdle();
    QCOMPARE(state.idleSince(), since);
    QCOMPARE(changed.count(), 1);

    fake.lastInput = fake.tick;
    state.checkIdle();
    QCOMPARE(state.idle(), Known::No);
    QVERIFY(!state.idleSince());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.idleTimer().interval(), 60'000);
}

void tst_WinSessionState::thresholdChangeIsJudgedAtOnce()
{
    WinSessionState state(fakeApi());
    fake.advance(20'000);
    QSignalSpy changed(&state, &SessionState::changed);

    state.setIdleThreshold(15'000);
    QCOMPARE(state.idle(), Known::Yes);
    QCOMPARE(changed.count(), 1);

    state.setIdleThreshold(120'000);
    QCOMPARE(state.idle(), Known::No);
    QCOMPARE(state.idleTimer().interval(), 100'000);
}

void tst_WinSessionState::inputThatCannotBeReadIsUnknown()
{
    fake.inputKnown = false;
    WinSessionState state(fakeApi());
    QCOMPARE(state.idle(), Known::Unknown);
    QVERIFY(!state.idleSince());
    QVERIFY(!state.idleTimer().isActive());
}

// The tick count runs on while the machine sleeps. The sleep is told as one (resumed()), and
// an hour asleep must not come back as an hour idle as well.
void tst_WinSessionState::sleepIsNeitherIdleNorWork()
{
    WinSessionState state(fakeApi());
    QSignalSpy sleeping(&state, &SessionState::aboutToSleep);
    QSignalSpy resumed(&state, &SessionState::resumed);
    fake.advance(10'000);
    state.checkIdle();

    QCOMPARE(send(state, WM_POWERBROADCAST, PBT_APMSUSPEND), LRESULT(TRUE));
    QCOMPARE(sleeping.count(), 1);
    fake.tick += 3'600'000;
    fake.bootMs += 3'600'000;
    fake.advance(500);
    QCOMPARE(send(state, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC), LRESULT(TRUE));
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), qint64(3'600'000));
    // 10.5 s awake since the last input.
    QCOMPARE(state.idle(), Known::No);
    QCOMPARE(state.idleTimer().interval(), 49'500);

    fake.advance(49'500);
    qint64 before = monotonicNow();
    state.checkIdle();
    QCOMPARE(state.idle(), Known::Yes);
    QVERIFY(*state.idleSince() >= before - 60'000 && *state.idleSince() <= monotonicNow() - 60'000);

    // Back at work: a sleep before the last input is no part of the next absence.
    fake.lastInput = fake.tick;
    state.checkIdle();
    QCOMPARE(state.idle(), Known::No);
    fake.advance(60'000);
    before = monotonicNow();
    state.checkIdle();
    QCOMPARE(state.idle(), Known::Yes);
    QVERIFY(*state.idleSince() >= before - 60'000 && *state.idleSince() <= monotonicNow() - 60'000);
}

void tst_WinSessionState::resumeWithoutSuspendLeavesTheSleepToTheClock()
{
    WinSessionState state(fakeApi());
    QSignalSpy resumed(&state, &SessionState::resumed);
    send(state, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), qint64(-1));
    // The resume a person triggers follows the automatic one; it is not a second wake.
    send(state, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    QCOMPARE(resumed.count(), 1);
}

void tst_WinSessionState::lockFromSessionMessages()
{
    void *window = nullptr;
    {
        WinSessionState state(fakeApi());
        window = state.messageWindow();
        QVERIFY(window);
        QCOMPARE(fake.registered, window);
        QCOMPARE(state.locked(), Known::No);
        QSignalSpy changed(&state, &SessionState::changed);

        send(state, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
        QCOMPARE(state.locked(), Known::Yes);
        QCOMPARE(changed.count(), 1);
        // Other session news says nothing about the lock.
        send(state, WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON);
        send(state, WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT);
        QCOMPARE(state.locked(), Known::Yes);
        QCOMPARE(changed.count(), 1);
        send(state, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
        QCOMPARE(state.locked(), Known::No);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(fake.unregistered, nullptr);
    }
    QCOMPARE(fake.unregistered, window);
    QVERIFY(!IsWindow(static_cast<HWND>(window)));
}

void tst_WinSessionState::withoutSessionNoticesTheLockIsUnknown()
{
    fake.sessionNotices = false;
    {
        WinSessionState state(fakeApi());
        QCOMPARE(state.locked(), Known::Unknown);
    }
    // Nothing registered, nothing to take back.
    QCOMPARE(fake.unregistered, nullptr);
}

void tst_WinSessionState::notificationState_data()
{
    QTest::addColumn<int>("quns");
    QTest::addColumn<Known>("fullscreen");
    QTest::addColumn<Known>("dnd");
    QTest::newRow("accepts notifications") << int(QUNS_ACCEPTS_NOTIFICATIONS) << Known::No << Known::No;
    QTest::newRow("busy: a full-screen program") << int(QUNS_BUSY) << Known::Yes << Known::Unknown;
    QTest::newRow("a Direct3D game") << int(QUNS_RUNNING_D3D_FULL_SCREEN) << Known::Yes << Known::Unknown;
    QTest::newRow("a full-screen app") << int(QUNS_APP) << Known::Yes << Known::Unknown;
    QTest::newRow("presentation settings") << int(QUNS_PRESENTATION_MODE) << Known::Unknown << Known::Yes;
    QTest::newRow("quiet time") << int(QUNS_QUIET_TIME) << Known::Unknown << Known::Yes;
    QTest::newRow("nobody there") << int(QUNS_NOT_PRESENT) << Known::Unknown << Known::Unknown;
    QTest::newRow("the call failed") << 0 << Known::Unknown << Known::Unknown;
    QTest::newRow("a state of a later Windows") << 42 << Known::Unknown << Known::Unknown;
}

void tst_WinSessionState::notificationState()
{
    QFETCH(int, quns);
    QFETCH(Known, fullscreen);
    QFETCH(Known, dnd);
    WinSessionState state(fakeApi());
    // Asked when read: Windows tells nobody when it changes.
    fake.notificationState = quns;
    QCOMPARE(state.fullscreen(), fullscreen);
    QCOMPARE(state.doNotDisturb(), dnd);
}

// The real calls, as far as wine answers them: every fact the backend reads from Windows is
// known, and the hidden window takes the messages Windows sends.
void tst_WinSessionState::realWindows()
{
    WinSessionState state;
    QVERIFY(state.messageWindow());
    QVERIFY(state.idle() != Known::Unknown);
    QCOMPARE(bool(state.idleSince()), state.idle() == Known::Yes);
    QVERIFY(state.idleTimer().isActive());
    QCOMPARE(state.locked(), Known::No);
    QVERIFY(state.fullscreen() != Known::Unknown || state.doNotDisturb() != Known::Unknown);

    QSignalSpy sleeping(&state, &SessionState::aboutToSleep);
    QSignalSpy resumed(&state, &SessionState::resumed);
    send(state, WM_POWERBROADCAST, PBT_APMSUSPEND);
    send(state, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    QCOMPARE(sleeping.count(), 1);
    QCOMPARE(resumed.count(), 1);
    QVERIFY(resumed.first().first().toLongLong() >= 0);
}

QTEST_MAIN(tst_WinSessionState)
#include "tst_WinSessionState.moc"
