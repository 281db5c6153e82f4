#include "session/SessionState.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A backend that knows what it is told.
class FakeSession : public SessionState
{
public:
    Known idleFact = Known::Unknown;
    std::optional<qint64> since;
    Known lockedFact = Known::Unknown;
    Known dndFact = Known::Unknown;
    Known inhibitedFact = Known::Unknown;

    Known idle() const override { return idleFact; }
    std::optional<qint64> idleSince() const override { return since; }
    Known locked() const override { return lockedFact; }
    Known doNotDisturb() const override { return dndFact; }
    Known idleInhibited() const override { return inhibitedFact; }
    std::optional<qint64> lastInputMs() override { return lastInput; }
    std::optional<qint64> lastInput;
    void tell() { Q_EMIT changed(); }
    void sleepAndWake(qint64 ms)
    {
        Q_EMIT aboutToSleep();
        Q_EMIT resumed(ms);
    }
};


} // namespace

class tst_SessionStateSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingKnownWithoutBackends();
    void firstBackendThatKnowsWins_data();
    void firstBackendThatKnowsWins();
    void idleSinceComesWithItsIdle();
    void lastInputComesWithItsIdle();
    void signalsAndThresholdPassThrough();
    void factsAreTheSetsAnswers_data();
    void factsAreTheSetsAnswers();
};

void tst_SessionStateSet::nothingKnownWithoutBackends()
{
    SessionStateSet set;
    SessionState plain;
    for (const SessionState *state : std::initializer_list<const SessionState *>{&set, &plain}) {
        QCOMPARE(state->idle(), Known::Unknown);
        QCOMPARE(state->idleSince(), std::nullopt);
        QCOMPARE(state->locked(), Known::Unknown);
        QCOMPARE(state->fullscreen(), Known::Unknown);
        QCOMPARE(state->doNotDisturb(), Known::Unknown);
        QCOMPARE(state->cameraInUse(), Known::Unknown);
        QCOMPARE(state->microphoneInUse(), Known::Unknown);
    }
}

void tst_SessionStateSet::firstBackendThatKnowsWins_data()
{
    QTest::addColumn<Known>("first");
    QTest::addColumn<Known>("second");
    QTest::addColumn<Known>("expected");

    QTest::newRow("only the second knows") << Known::Unknown << Known::Yes << Known::Yes;
    QTest::newRow("the first knows: no") << Known::No << Known::Yes << Known::No;
    QTest::newRow("the first knows: yes") << Known::Yes << Known::No << Known::Yes;
    QTest::newRow("neither knows") << Known::Unknown << Known::Unknown << Known::Unknown;
}

void tst_SessionStateSet::firstBackendThatKnowsWins()
{
    QFETCH(Known, first);
    QFETCH(Known, second);
    QFETCH(Known, expected);

    SessionStateSet set;
    auto *a = new FakeSession;
    auto *b = new FakeSession;
    set.add(a);
    set.add(b);
    a->lockedFact = first;
    b->lockedFact = second;
    QCOMPARE(set.locked(), expected);
    // Facts are asked one by one: a backend may know one and not another.
    a->dndFact = Known::Unknown;
    b->dndFact = Known::Yes;
    QCOMPARE(set.doNotDisturb(), Known::Yes);
}

void tst_SessionStateSet::idleSinceComesWithItsIdle()
{
    SessionStateSet set;
    auto *a = new FakeSession;
    auto *b = new FakeSession;
    set.add(a);
    set.add(b);
    // A backend that does not know idle has no say in since when, whatever it holds.
    a->since = 1000;
    b->idleFact = Known::Yes;
    b->since = 5000;
    QCOMPARE(set.idle(), Known::Yes);
    QCOMPARE(set.idleSince(), std::optional<qint64>(5000));
    a->idleFact = Known::No;
    a->since = std::nullopt;
    QCOMPARE(set.idle(), Known::No);
    QCOMPARE(set.idleSince(), std::nullopt);
}

// The backend that tells idle is the one that sees the input that counts: XWayland's last
// input says nothing of typing into Wayland windows, which Mutter sees.
void tst_SessionStateSet::lastInputComesWithItsIdle()
{
    SessionStateSet set;
    QCOMPARE(set.lastInputMs(), std::nullopt);
    auto *a = new FakeSession;
    auto *b = new FakeSession;
    set.add(a);
    set.add(b);
    a->lastInput = 1000;
    b->lastInput = 5000;
    // Nobody tells idle: nobody can say the person is typing.
    QCOMPARE(set.lastInputMs(), std::nullopt);
    b->idleFact = Known::No;
    QCOMPARE(set.lastInputMs(), std::optional<qint64>(5000));
    a->idleFact = Known::No;
    QCOMPARE(set.lastInputMs(), std::optional<qint64>(1000));
    // The backend that tells idle but cannot say when the last input came is not passed over.
    a->lastInput = std::nullopt;
    QCOMPARE(set.lastInputMs(), std::nullopt);
}

void tst_SessionStateSet::signalsAndThresholdPassThrough()
{
    SessionStateSet set;
    set.setIdleThreshold(90000);
    auto *a = new FakeSession;
    set.add(a);
    QCOMPARE(a->idleThreshold(), 90000);
    set.setIdleThreshold(30000);
    QCOMPARE(a->idleThreshold(), 30000);

    QSignalSpy changed(&set, &SessionState::changed);
    QSignalSpy sleeping(&set, &SessionState::aboutToSleep);
    QSignalSpy resumed(&set, &SessionState::resumed);
    a->tell();
    a->sleepAndWake(42000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(sleeping.count(), 1);
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), 42000);

    // A backend that goes away is no longer asked.
    delete a;
    QCOMPARE(set.backends().size(), 0);
    QCOMPARE(set.idle(), Known::Unknown);
}

// The policy gets the set's facts as one value: each fact as the set answers it, except that
// an idle inhibitor (a film playing, from whichever backend) means someone is there.
void tst_SessionStateSet::factsAreTheSetsAnswers_data()
{
    QTest::addColumn<Known>("inhibited");
    QTest::addColumn<Known>("idle");
    QTest::addColumn<bool>("hasSince");
    QTest::newRow("no inhibitor: idle as the backend says") << Known::Unknown << Known::Yes << true;
    QTest::newRow("inhibitor said No: idle as the backend says") << Known::No << Known::Yes << true;
    QTest::newRow("inhibited: not idle, no idle time") << Known::Yes << Known::No << false;
}

void tst_SessionStateSet::factsAreTheSetsAnswers()
{
    QFETCH(Known, inhibited);
    QFETCH(Known, idle);
    QFETCH(bool, hasSince);
    SessionStateSet set;
    auto *a = new FakeSession;
    auto *b = new FakeSession;
    a->lockedFact = Known::Yes;
    a->idleFact = Known::Yes;
    a->since = 1234;
    b->dndFact = Known::No;
    b->inhibitedFact = inhibited;
    set.add(a);
    set.add(b);

    const SessionFacts facts = set.facts();
    QCOMPARE(facts.idle, idle);
    QCOMPARE(facts.idleSince, hasSince ? std::optional<qint64>(1234) : std::nullopt);
    QCOMPARE(facts.locked, Known::Yes);
    QCOMPARE(facts.doNotDisturb, Known::No);
    QCOMPARE(facts.fullscreen, Known::Unknown);
    QCOMPARE(facts.cameraInUse, Known::Unknown);
    QCOMPARE(facts.microphoneInUse, Known::Unknown);
}

QTEST_GUILESS_MAIN(tst_SessionStateSet)
#include "tst_SessionStateSet.moc"
