#include "core/settings/TqzPrjInfo.h"
#include "SchedulerTesting.h"
#include "tray/BreakControl.h"
#include "tray/BreakScheduler.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// The resident program as another program sees it (the command line, D-Bus): its state as
// values, and what it answers when asked to act.
class tst_BreakControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stateOfEachRoad_data();
    void stateOfEachRoad();
    void requests_data();
    void requests();
    void changeIsToldOncePerChange();
    void jsonSaysEachField();

private:
    void make(const QByteArray &programSection);
    void go(const QString &road);

    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<BreakScheduler> m_scheduler;
    std::unique_ptr<BreakControl> m_control;
    int m_launches = 0;
    int m_endsAsked = 0;
    bool m_breakOnScreen = false;
    QList<QStringList> m_words;
};

void tst_BreakControl::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_launches = m_endsAsked = 0;
    m_breakOnScreen = false;
    m_words.clear();
}

void tst_BreakControl::cleanup()
{
    m_control.reset();
    m_scheduler.reset();
    m_info.reset();
    m_ground.reset();
}

void tst_BreakControl::make(const QByteArray &programSection)
{
    SchedulerTesting::writeSettings(programSection);
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    BreakScheduler::Hooks hooks = SchedulerTesting::countingHooks(m_launches, m_breakOnScreen, &m_words);
    hooks.endBreak = [this] {
        ++m_endsAsked;
        return true;
    };
    m_scheduler = std::make_unique<BreakScheduler>(*m_info, m_ground->session, hooks, m_ground->clock);
    m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
    m_control = std::make_unique<BreakControl>(*m_scheduler, m_ground->clock);
}

// Steps separated by commas: tick (a minute), held (a full-screen window), postpone,
// pause N, now (a break taken on request), shown (the started break is seen on the screen).
void tst_BreakControl::go(const QString &road)
{
    for (const QString &step : road.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("tick")) {
            m_ground->clock.advance(60000);
            m_scheduler->tmrCenterTimer();
        } else if (words[0] == QLatin1String("held")) {
            m_ground->session.set("fullscreen", SessionState::Known::Yes);
        } else if (words[0] == QLatin1String("postpone")) {
            m_scheduler->postponeBreak();
        } else if (words[0] == QLatin1String("pause")) {
            QCOMPARE(m_control->pause(words[1].toInt()), QString());
        } else if (words[0] == QLatin1String("now")) {
            QCOMPARE(m_control->breakNow(), QString());
        } else if (words[0] == QLatin1String("shown")) {
            m_breakOnScreen = true;
            m_scheduler->tmrBreakWatchTimer();
        } else {
            QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
        }
    }
}

void tst_BreakControl::stateOfEachRoad_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("nextBreakIn");  // seconds; -1: none
    QTest::addColumn<int>("nextShortIn");  // seconds; -1: none
    QTest::addColumn<QString>("heldBy");
    QTest::addColumn<int>("postponesLeft");
    QTest::addColumn<int>("pausedFor");    // seconds; -1: none

    QTest::newRow("counting") << QByteArray("tmrAlarmBetween=3\n") << "" << "counting" << ""
                              << 180 << -1 << "" << 0 << -1;
    QTest::newRow("short breaks between")
        << QByteArray("tmrAlarmBetween=30\nShortBreakEvery=10\n") << "" << "counting" << ""
        << 1800 << 600 << "" << 0 << -1;
    QTest::newRow("held") << QByteArray("tmrAlarmBetween=1\n") << "held,tick" << "held" << "break"
                          << -1 << -1 << "fullscreen" << 2 << -1;
    QTest::newRow("postponed") << QByteArray("tmrAlarmBetween=1\n") << "held,tick,postpone"
                               << "postponed" << "break" << 300 << -1 << "" << 1 << -1;
    QTest::newRow("a short break held")
        << QByteArray("tmrAlarmBetween=30\nShortBreakEvery=1\n") << "held,tick" << "held"
        << "short" << -1 << -1 << "fullscreen" << 2 << -1;
    QTest::newRow("paused for 30 min") << QByteArray("tmrAlarmBetween=3\n") << "pause 30"
                                       << "paused" << "" << -1 << -1 << "" << 0 << 1800;
    QTest::newRow("paused until resumed") << QByteArray("tmrAlarmBetween=3\n") << "pause 0"
                                          << "paused" << "" << -1 << -1 << "" << 0 << -1;
    QTest::newRow("a break on the screen") << QByteArray("tmrAlarmBetween=1\n") << "tick,shown"
                                           << "break" << "" << 60 << -1 << "" << 0 << -1;
}

void tst_BreakControl::stateOfEachRoad()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, road);
    QFETCH(QString, state);
    QFETCH(QString, kind);
    QFETCH(int, nextBreakIn);
    QFETCH(int, nextShortIn);
    QFETCH(QString, heldBy);
    QFETCH(int, postponesLeft);
    QFETCH(int, pausedFor);
    make(ini);
    go(road);
    const BreakControl::State s = m_control->state();
    const QDateTime now = m_ground->clock.nowUtc();
    const auto in = [&](const std::optional<QDateTime> &at) { return at ? int(now.secsTo(*at)) : -1; };
    QCOMPARE(s.state, state);
    QCOMPARE(s.kind, kind);
    QCOMPARE(in(s.nextBreakUtc), nextBreakIn);
    QCOMPARE(in(s.nextShortBreakUtc), nextShortIn);
    QCOMPARE(s.heldBy, heldBy);
    QCOMPARE(s.postponesLeft, postponesLeft);
    QCOMPARE(in(s.pausedUntilUtc), pausedFor);
}

// Each request does what it says or says why not; a refused one changes nothing.
void tst_BreakControl::requests_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stateAfter");

    const QByteArray plain("tmrAlarmBetween=1\n");
    QTest::newRow("resume, not paused") << plain << "" << "resume" << "Breaks are not paused"
                                        << "counting";
    QTest::newRow("resume") << plain << "pause 0" << "resume" << "" << "counting";
    QTest::newRow("pause for less than nothing")
        << plain << "" << "pause -5" << "A pause cannot be shorter than nothing" << "counting";
    QTest::newRow("skip, strict") << QByteArray("tmrAlarmBetween=1\nStrictBreaks=1\n") << "held,tick"
                                  << "skip" << "Breaks are strict: no break can be skipped" << "held";
    QTest::newRow("skip, paused") << plain << "pause 30" << "skip"
                                  << "Breaks are paused: there is no break to skip" << "paused";
    QTest::newRow("skip a held break") << plain << "held,tick" << "skip" << "" << "counting";
    QTest::newRow("postpone, nothing due") << plain << "" << "postpone"
                                           << "There is no break to postpone" << "counting";
    QTest::newRow("postpone a held break") << plain << "held,tick" << "postpone" << "" << "postponed";
    QTest::newRow("postpone, none left") << QByteArray("tmrAlarmBetween=1\nMaxPostpones=0\n")
                                         << "held,tick" << "postpone"
                                         << "No postpone is left for this break" << "held";
    QTest::newRow("postpone the break on the screen") << plain << "tick,shown" << "postpone" << ""
                                                      << "postponed";
    QTest::newRow("postpone a strict break on the screen")
        << QByteArray("tmrAlarmBetween=1\nStrictBreaks=1\n") << "tick,shown" << "postpone"
        << "Breaks are strict: the break on the screen cannot be postponed" << "break";
    QTest::newRow("postpone a break taken on request") << plain << "now" << "postpone"
        << "The break on the screen cannot be postponed" << "break";
    // The break started is ours on the screen from then on.
    QTest::newRow("a break now") << QByteArray("tmrAlarmBetween=3\n") << "" << "break-now" << ""
                                 << "break";
    QTest::newRow("a short break now") << QByteArray("tmrAlarmBetween=3\n") << "" << "short-break-now"
                                       << "" << "break";
}

void tst_BreakControl::requests()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, road);
    QFETCH(QString, request);
    QFETCH(QString, answer);
    QFETCH(QString, stateAfter);
    make(ini);
    go(road);
    const int launchesBefore = m_launches;
    const QStringList words = request.split(QLatin1Char(' '));
    QString said;
    if (words[0] == QLatin1String("resume"))
        said = m_control->resume();
    else if (words[0] == QLatin1String("pause"))
        said = m_control->pause(words[1].toInt());
    else if (words[0] == QLatin1String("skip"))
        said = m_control->skip();
    else if (words[0] == QLatin1String("postpone"))
        said = m_control->postpone();
    else if (words[0] == QLatin1String("break-now"))
        said = m_control->breakNow();
    else if (words[0] == QLatin1String("short-break-now"))
        said = m_control->shortBreakNow();
    else
        QFAIL("no such request");
    QCOMPARE(said, answer);
    QCOMPARE(m_control->state().state, stateAfter);
    if (request == QLatin1String("postpone") && road.contains(QLatin1String("shown")))
        QCOMPARE(m_endsAsked, answer.isEmpty() ? 1 : 0); // the break on the screen is asked to go
    if (request == QLatin1String("break-now")) {
        QCOMPARE(m_launches, launchesBefore + 1);
        QCOMPARE(m_words.constLast(), QStringList());
    }
    if (request == QLatin1String("short-break-now")) {
        QCOMPARE(m_launches, launchesBefore + 1);
        QCOMPARE(m_words.constLast(), (QStringList{"short", "20"}));
    }
}

// A panel following the state hears of each change once, and not of the minutes that only
// bring the next break nearer (its time stays the same).
void tst_BreakControl::changeIsToldOncePerChange()
{
    make("tmrAlarmBetween=5\n");
    QSignalSpy told(m_control.get(), &BreakControl::stateChanged);
    go("tick,tick");
    QCOMPARE(told.count(), 0);
    go("pause 30");
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.constLast().at(0).value<BreakControl::State>().state, QStringLiteral("paused"));
    QCOMPARE(m_control->resume(), QString());
    QCOMPARE(told.count(), 2);
    // After the resume a whole interval: the next break moved.
    QCOMPARE(m_ground->clock.nowUtc().secsTo(*told.constLast().at(0).value<BreakControl::State>().nextBreakUtc),
             300);
}

void tst_BreakControl::jsonSaysEachField()
{
    make("tmrAlarmBetween=1\n");
    go("held,tick,postpone");
    const QJsonObject o = m_control->json(m_control->state());
    QCOMPARE(o.value(QStringLiteral("state")).toString(), QStringLiteral("postponed"));
    QCOMPARE(o.value(QStringLiteral("kind")).toString(), QStringLiteral("break"));
    QCOMPARE(o.value(QStringLiteral("next_break_in")).toInteger(), 300);
    QCOMPARE(o.value(QStringLiteral("next_break")).toString(),
             m_ground->clock.nowUtc().addSecs(300).toString(Qt::ISODate));
    QVERIFY(o.value(QStringLiteral("next_break")).toString().endsWith(QLatin1Char('Z')));
    QVERIFY(o.value(QStringLiteral("next_short_break")).isNull());
    QVERIFY(o.value(QStringLiteral("held_by")).isNull());
    QVERIFY(o.value(QStringLiteral("paused_until")).isNull());
    QCOMPARE(o.value(QStringLiteral("postpones_left")).toInt(), 1);
    QVERIFY(o.value(QStringLiteral("last_break")).isNull());
    QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("Break postponed: in 5 min"));
}

QTEST_GUILESS_MAIN(tst_BreakControl)
#include "tst_BreakControl.moc"
