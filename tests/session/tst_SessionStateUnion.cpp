#include "session/linux/SessionStateUnion.h"
#include "SessionFakes.h"

#include <QSignalSpy>
#include <QTest>

namespace {


// The union's reading of a fact by the name FakeSession::set() takes.
Known read(const SessionState &state, const QByteArray &fact)
{
    if (fact == "locked")
        return state.locked();
    if (fact == "dnd")
        return state.doNotDisturb();
    if (fact == "inhibited")
        return state.idleInhibited();
    if (fact == "fullscreen")
        return state.fullscreen();
    return Known::Unknown;
}

// Two sources of the same facts, as the lock has a screen saver and logind.
struct TwoSources
{
    TwoSources()
    {
        state.add(first);
        state.add(second);
    }
    SessionStateUnion state;
    FakeSession *first = new FakeSession;
    FakeSession *second = new FakeSession;
};

} // namespace

class tst_SessionStateUnion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anySourceSayingYesIsEnough_data();
    void anySourceSayingYesIsEnough();
    void listenersHearOnlyChangesOfTheWhole();
    void idleSinceComesFromTheSourceThatSaysIdle();
    void lastInputIsTheLatestAnySourceSaw();
    void thresholdAndSleepPassThrough();
};

void tst_SessionStateUnion::anySourceSayingYesIsEnough_data()
{
    QTest::addColumn<QByteArray>("fact");
    QTest::addColumn<Known>("first");
    QTest::addColumn<Known>("second");
    QTest::addColumn<Known>("expected");

    // Fault caught: the first source that knows winning, as in SessionStateSet, would let a
    // screen saver that missed the lock unlock what logind says is locked.
    QTest::newRow("no source speaks") << QByteArray("locked") << Known::Unknown << Known::Unknown
                                      << Known::Unknown;
    QTest::newRow("one says no, the other nothing")
        << QByteArray("locked") << Known::Unknown << Known::No << Known::No;
    QTest::newRow("saver says no, logind yes")
        << QByteArray("locked") << Known::No << Known::Yes << Known::Yes;
    QTest::newRow("yes before no") << QByteArray("locked") << Known::Yes << Known::No << Known::Yes;
    QTest::newRow("both no") << QByteArray("dnd") << Known::No << Known::No << Known::No;
    QTest::newRow("one server's Do Not Disturb")
        << QByteArray("dnd") << Known::No << Known::Yes << Known::Yes;
    QTest::newRow("inhibitor") << QByteArray("inhibited") << Known::Unknown << Known::Yes
                               << Known::Yes;
    QTest::newRow("a fact no D-Bus source has")
        << QByteArray("fullscreen") << Known::No << Known::Yes << Known::Yes;
}

void tst_SessionStateUnion::anySourceSayingYesIsEnough()
{
    QFETCH(QByteArray, fact);
    QFETCH(Known, first);
    QFETCH(Known, second);
    QFETCH(Known, expected);

    TwoSources sources;
    const SessionStateUnion &state = sources.state;
    sources.first->set(fact, first);
    sources.second->set(fact, second);
    QCOMPARE(read(state, fact), expected);
    // The other facts stay as nobody said anything about them.
    for (const QByteArray &other : {QByteArray("locked"), QByteArray("dnd"),
                                    QByteArray("inhibited"), QByteArray("fullscreen")}) {
        if (other != fact)
            QCOMPARE(read(state, other), Known::Unknown);
    }
}

// Fault caught: passing on every source's change would tell the break policy of news where
// the whole did not change (a second lock source agreeing, a source's No under another's Yes).
void tst_SessionStateUnion::listenersHearOnlyChangesOfTheWhole()
{
    TwoSources sources;
    const SessionStateUnion &state = sources.state;
    FakeSession *saver = sources.first;
    FakeSession *logind = sources.second;
    QSignalSpy changed(&state, &SessionState::changed);

    logind->set("locked", Known::No);
    QCOMPARE(changed.count(), 1);
    saver->set("locked", Known::Yes);
    QCOMPARE(changed.count(), 2);
    logind->set("locked", Known::Yes);
    saver->set("locked", Known::No);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.locked(), Known::Yes);
    logind->set("locked", Known::No);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(state.locked(), Known::No);
    saver->set("locked", Known::Unknown);
    logind->set("locked", Known::Unknown);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(state.locked(), Known::Unknown);
}

// Fault caught: an idle time taken from a source that is not the one saying idle.
void tst_SessionStateUnion::idleSinceComesFromTheSourceThatSaysIdle()
{
    TwoSources sources;
    const SessionStateUnion &state = sources.state;
    FakeSession *monitor = sources.second;
    QCOMPARE(state.idle(), Known::Unknown);
    QCOMPARE(state.idleSince(), std::nullopt);

    monitor->setIdleSince(qint64(4500));
    QCOMPARE(state.idle(), Known::Yes);
    QCOMPARE(state.idleSince(), std::optional<qint64>(4500));
    monitor->setIdleSince(std::nullopt);
    QCOMPARE(state.idleSince(), std::nullopt);
}

// Fault caught: a break that starts while the person types because one source of idle has
// not seen the input another has, or a last input from a source that does not tell idle.
void tst_SessionStateUnion::lastInputIsTheLatestAnySourceSaw()
{
    TwoSources sources;
    SessionStateUnion &state = sources.state;
    QCOMPARE(state.lastInputMs(), std::nullopt);
    sources.first->setIdleSince(qint64(1000));
    sources.first->setLastInput(qint64(1000));
    sources.second->setLastInput(qint64(9000));
    QCOMPARE(state.lastInputMs(), std::optional<qint64>(1000));
    sources.second->setIdleSince(qint64(500));
    sources.second->setLastInput(qint64(2000));
    QCOMPARE(state.lastInputMs(), std::optional<qint64>(2000));
    // One that cannot say when does not hide what the other saw.
    sources.second->setLastInput(std::nullopt);
    QCOMPARE(state.lastInputMs(), std::optional<qint64>(1000));
}

// Fault caught: a source that never hears the threshold (Mutter's watch armed with the default)
// or whose sleep and wake-up never reach the policy.
void tst_SessionStateUnion::thresholdAndSleepPassThrough()
{
    SessionStateUnion state;
    auto *early = new FakeSession;
    state.add(early);
    state.setIdleThreshold(30000);
    auto *late = new FakeSession;
    state.add(late);
    QCOMPARE(early->idleThreshold(), qint64(30000));
    QCOMPARE(late->idleThreshold(), qint64(30000));

    QSignalSpy asleep(&state, &SessionState::aboutToSleep);
    QSignalSpy resumed(&state, &SessionState::resumed);
    Q_EMIT late->aboutToSleep();
    Q_EMIT late->resumed(qint64(120000));
    QCOMPARE(asleep.count(), 1);
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.at(0).at(0).toLongLong(), qint64(120000));
}

QTEST_GUILESS_MAIN(tst_SessionStateUnion)
#include "tst_SessionStateUnion.moc"
