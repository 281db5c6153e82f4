#include "core/breaks/BreakOptions.h"
#include "core/settings/TqzPrjInfo.h"
#include "notice/BreakNotice.h"
#include "notice/EventSound.h"
#include "SchedulerTesting.h"
#include "tray/BreakScheduler.h"

#include <QTimer>
#include <QTest>

#include <memory>

// The sounds around a break, as the scheduler plays them: a sound that records what it was
// asked to play, a notice that only counts, a show whose presence on the screen the test sets,
// and the scheduler's poll timers fired by hand.

namespace {

class RecordingSound : public EventSound
{
public:
    void play(Event event) override
    {
        played << (event == Event::Notice ? QStringLiteral("notice") : QStringLiteral("end"));
    }

    QStringList played;
};

class CountingNotice : public BreakNotice
{
public:
    void show(const Offer &) override { ++shown; }
    void close() override {}

    int shown = 0;
};

} // namespace

class tst_BreakSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void soundsFollowTheBreak_data();
    void soundsFollowTheBreak();

private:
    void step(const QString &what);
    void firePoll(const char *timerName);

    std::unique_ptr<SchedulerTesting::Ground> m_ground;
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<CountingNotice> m_notice;
    std::unique_ptr<RecordingSound> m_sound;
    std::unique_ptr<BreakScheduler> m_scheduler;
    int m_launches = 0;
    bool m_breakOnScreen = false;
};

void tst_BreakSounds::init()
{
    m_ground = std::make_unique<SchedulerTesting::Ground>();
    m_notice = std::make_unique<CountingNotice>();
    m_sound = std::make_unique<RecordingSound>();
    m_launches = 0;
    m_breakOnScreen = false;
}

void tst_BreakSounds::cleanup()
{
    m_scheduler.reset();
    m_sound.reset();
    m_notice.reset();
    m_info.reset();
    m_ground.reset();
}

// What a QTimer's timeout does, without waiting a second of real time for it. A timer that is
// not running fails the step: the scheduler was meant to be polling.
void tst_BreakSounds::firePoll(const char *timerName)
{
    auto *timer = m_scheduler->findChild<QTimer *>(QLatin1String(timerName));
    QVERIFY(timer);
    QVERIFY2(timer->isActive(), timerName);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

void tst_BreakSounds::step(const QString &what)
{
    if (what == QLatin1String("tick")) {
        m_scheduler->tmrCenterTimer();
    } else if (what == QLatin1String("deadline")) {
        auto *deadline = m_scheduler->findChild<QTimer *>(QStringLiteral("tmrPolicyDeadline"));
        QVERIFY(deadline && deadline->isActive());
        m_ground->clock.advance(deadline->interval());
        m_scheduler->policyDeadline();
    } else if (what == QLatin1String("now")) {
        m_scheduler->takeBreakNow();
    } else if (what == QLatin1String("on")) {
        m_breakOnScreen = true;
    } else if (what == QLatin1String("off")) {
        m_breakOnScreen = false;
    } else if (what == QLatin1String("poll")) {
        firePoll("tmrBreakWatch");
    } else if (what == QLatin1String("noticePoll")) {
        firePoll("tmrBreakEndPoll");
    } else if (what == QLatin1String("minute")) {
        m_ground->clock.advance(61000);
    } else if (what == QLatin1String("soundsOff")) {
        BreakOptions options = m_info->breakOptions();
        options.breakSounds = 0;
        m_info->SetBreakOptions(options);
    } else {
        QFAIL(qPrintable(QStringLiteral("no step %1").arg(what)));
    }
}

void tst_BreakSounds::soundsFollowTheBreak_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("forward"); // a break of another's is on the screen to bring forward
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<int>("launches");

    // A notice nobody hears about is the point of the sound.
    QTest::newRow("notice shown") << QByteArray("tmrAlarmBetween=1\n") << false << "tick"
                                  << QStringList{"notice"} << 0;
    // A break that ends with no sign sends nobody back to work.
    QTest::newRow("notice, then the break runs its course")
        << QByteArray("tmrAlarmBetween=1\n") << false << "tick deadline poll on poll poll off poll"
        << QStringList{"notice", "end"} << 1;
    QTest::newRow("break without a notice ends")
        << QByteArray("tmrAlarmBetween=1\nPreBreakNotice=0\n") << false << "tick on poll off poll"
        << QStringList{"end"} << 1;
    QTest::newRow("break taken from the tray ends")
        << QByteArray("tmrAlarmBetween=3\n") << false << "now poll on poll off poll"
        << QStringList{"end"} << 1;
    // The show has not taken its guard yet at the first looks: that is no end.
    QTest::newRow("slow start is no end")
        << QByteArray("tmrAlarmBetween=3\n") << false << "now poll poll on poll off poll"
        << QStringList{"end"} << 1;
    // A show that never came (it failed at once) has nothing to end, and no poll runs on.
    QTest::newRow("break that never came on the screen")
        << QByteArray("tmrAlarmBetween=3\n") << false << "now poll minute poll"
        << QStringList{} << 1;
    // The break on the screen was not ours (a preview): its end is none of our business, and
    // the notice that waited for it sounds when it is shown, not when it falls due.
    QTest::newRow("notice waits behind a break that is not ours")
        << QByteArray("tmrAlarmBetween=1\n") << false << "on tick off noticePoll"
        << QStringList{"notice"} << 0;
    QTest::newRow("notice not shown: a break is on the screen")
        << QByteArray("tmrAlarmBetween=1\n") << false << "on tick" << QStringList{} << 0;
    QTest::newRow("break brought forward, not started")
        << QByteArray("tmrAlarmBetween=3\n") << true << "on now off" << QStringList{} << 0;
    QTest::newRow("sounds off")
        << QByteArray("tmrAlarmBetween=1\nBreakSounds=0\n") << false
        << "tick deadline poll on poll off poll"
        << QStringList{} << 1;
    // Turned off in "Break options" while the break was on the screen.
    QTest::newRow("sounds turned off during the break")
        << QByteArray("tmrAlarmBetween=3\n") << false << "now on poll soundsOff off poll"
        << QStringList{} << 1;
}

void tst_BreakSounds::soundsFollowTheBreak()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, forward);
    QFETCH(QString, steps);
    QFETCH(QStringList, played);
    QFETCH(int, launches);

    SchedulerTesting::writeSettings(ini);
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    BreakScheduler::Hooks hooks = SchedulerTesting::countingHooks(m_launches, m_breakOnScreen);
    if (forward)
        hooks.bringBreakForward = [this] { return m_breakOnScreen; };
    m_scheduler = std::make_unique<BreakScheduler>(*m_info, m_ground->session, hooks,
                                                   m_ground->clock, m_notice.get(),
                                                   m_sound.get());
    m_scheduler->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();

    for (const QString &what : steps.split(QLatin1Char(' '))) {
        step(what);
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(m_sound->played, played);
    QCOMPARE(m_launches, launches);
    if (m_info->breakOptions().breakSounds != 0)
        QCOMPARE(m_sound->played.count(QStringLiteral("notice")), m_notice->shown);
    // Once the break is over (or never came) nothing is polled any more: the resident copy
    // idles.
    QVERIFY(!m_scheduler->findChild<QTimer *>(QStringLiteral("tmrBreakWatch"))->isActive());
}

QTEST_GUILESS_MAIN(tst_BreakSounds)
#include "tst_BreakSounds.moc"
