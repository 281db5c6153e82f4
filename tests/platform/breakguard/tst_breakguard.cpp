#include "GuardTestSupport.h"
#include "platform/BreakGuard.h"
#include "ProbeProcess.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/time.h>
#endif

namespace {

// Only a guard against hangs: every wait below ends as soon as its condition holds.
constexpr int kHangGuardMs = 20000;

const QString kProbe = QStringLiteral("tests/platform/breakguard/break_probe");

std::unique_ptr<ProbeProcess> probe(const QString &mode)
{
    return std::make_unique<ProbeProcess>(QStringList{mode}, kProbe);
}

// Runs a probe that answers with one line and ends; returns that line.
QByteArray ask(const QString &mode)
{
    ProbeProcess p({mode}, kProbe);
    if (!p.hasStarted() || !QTest::qWaitFor([&] { return p.hasEnded(); }, kHangGuardMs))
        return "<hung>";
    if (!p.endedCleanly())
        return "<failed: " + p.errors() + '>';
    return p.output().trimmed();
}

using GuardTest::exists;
using GuardTest::socketThere;

} // namespace

class TestBreakGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void oneBreakAtATime_data();
    void oneBreakAtATime();
    void simultaneousBreaksLeaveOne();
    void bringForward_data();
    void bringForward();
#ifndef Q_OS_WIN
    void longBreakKeepsItsLock();
#endif
    void secondGuardInTheSameProcess();
    void unusableDirectoryRunsUnguarded();

private:
    QString palvoraDir() const { return m_env->runtimeDir() + QLatin1Char('/') + GuardTest::DirName; }
    QString lockPath() const { return palvoraDir() + QStringLiteral("/break.lock"); }
#ifdef Q_OS_WIN
    QString socketPath() const { return BreakGuard(palvoraDir()).socketPath(); }
#else
    QString socketPath() const { return palvoraDir() + QStringLiteral("/break.socket"); }
#endif

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<GuardTest::RuntimeDirOverride> m_runtimeDir;
};

void TestBreakGuard::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_runtimeDir = std::make_unique<GuardTest::RuntimeDirOverride>(m_env->runtimeDir());
}

void TestBreakGuard::cleanup()
{
    m_runtimeDir.reset();
    m_env.reset();
}

// A second show while one runs is dropped; once the first has ended, however it ended, the
// next one runs - a holder that was killed must not block breaks for good.
void TestBreakGuard::oneBreakAtATime_data()
{
    QTest::addColumn<QString>("firstEnds");
    QTest::addColumn<QByteArray>("next");

    QTest::newRow("first still running") << "running" << QByteArray("busy");
    QTest::newRow("first ended") << "ended" << QByteArray("taken");
    QTest::newRow("first killed") << "killed" << QByteArray("taken");
}

void TestBreakGuard::oneBreakAtATime()
{
    QFETCH(QString, firstEnds);
    QFETCH(QByteArray, next);

    auto first = probe(QStringLiteral("take"));
    QTRY_VERIFY_WITH_TIMEOUT(first->said("taken") || first->hasEnded(), kHangGuardMs);
    QVERIFY2(first->said("taken"), first->errors().constData());
    QCOMPARE(ask(QStringLiteral("check")), QByteArray("running"));

    if (firstEnds == QLatin1String("ended")) {
        first->send("end\n");
        QTRY_VERIFY_WITH_TIMEOUT(first->hasEnded(), kHangGuardMs);
        QVERIFY(first->endedCleanly());
        QVERIFY(!exists(lockPath()));
        QVERIFY(!socketThere(socketPath()));
    } else if (firstEnds == QLatin1String("killed")) {
        first->killHard();
        // What a killed holder leaves behind.
        QVERIFY(exists(lockPath()));
        QCOMPARE(socketThere(socketPath()), GuardTest::KilledHolderLeavesSocket);
    }
    const bool firstRuns = firstEnds == QLatin1String("running");
    QCOMPARE(ask(QStringLiteral("check")), firstRuns ? QByteArray("running") : QByteArray("idle"));

    auto second = probe(QStringLiteral("take"));
    QTRY_VERIFY_WITH_TIMEOUT(second->said(next) || second->hasEnded(), kHangGuardMs);
    QVERIFY2(second->said(next), (second->output() + second->errors()).constData());
    if (next == "busy") {
        // Dropped: it ends at once, cleanly, and leaves the running break alone.
        QTRY_VERIFY_WITH_TIMEOUT(second->hasEnded(), kHangGuardMs);
        QVERIFY(second->endedCleanly());
        QCOMPARE(ask(QStringLiteral("forward")), QByteArray("delivered"));
        QTRY_COMPARE_WITH_TIMEOUT(first->count("forward"), 1, kHangGuardMs);
    } else {
        QVERIFY(!second->hasEnded());
        QCOMPARE(ask(QStringLiteral("forward")), QByteArray("delivered"));
        QTRY_COMPARE_WITH_TIMEOUT(second->count("forward"), 1, kHangGuardMs);
    }
}

void TestBreakGuard::simultaneousBreaksLeaveOne()
{
    std::vector<std::unique_ptr<ProbeProcess>> probes;
    for (int i = 0; i < 8; ++i)
        probes.push_back(probe(QStringLiteral("take")));
    const auto settled = [&] {
        return std::all_of(probes.begin(), probes.end(),
                           [](auto &p) { return p->hasEnded() || p->said("taken"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kHangGuardMs);

    int holders = 0;
    for (auto &p : probes) {
        if (p->hasEnded()) {
            QVERIFY2(p->endedCleanly(), p->errors().constData());
            QCOMPARE(p->output(), QByteArray("busy\n"));
        } else {
            ++holders;
        }
    }
    QCOMPARE(holders, 1);
    // None of the dropped ones took the socket away from the holder.
    QCOMPARE(ask(QStringLiteral("forward")), QByteArray("delivered"));
}

void TestBreakGuard::bringForward_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("end"); // asks the break to end rather than to come forward
    QTest::addColumn<bool>("delivered");

    for (const bool end : {false, true}) {
        const char *what = end ? "end" : "forward";
        QTest::addRow("%s, no break", what) << "none" << end << false;
        QTest::addRow("%s, a break runs", what) << "running" << end << true;
        QTest::addRow("%s, its holder was killed", what) << "killed" << end << false;
    }
}

void TestBreakGuard::bringForward()
{
    QFETCH(QString, holder);
    QFETCH(bool, end);
    QFETCH(bool, delivered);

    std::unique_ptr<ProbeProcess> show;
    if (holder != QLatin1String("none")) {
        show = probe(QStringLiteral("take"));
        QTRY_VERIFY_WITH_TIMEOUT(show->said("taken"), kHangGuardMs);
        if (holder == QLatin1String("killed"))
            show->killHard();
    }

    const BreakGuard asker(palvoraDir());
    QCOMPARE(asker.isBreakRunning(), delivered);
    // The cheap check is no request.
    if (show && !show->hasEnded())
        QCOMPARE(show->count("forward") + show->count("end asked"), 0);
    QCOMPARE(end ? asker.requestEnd() : asker.requestBringForward(), delivered);
    if (!delivered)
        return;
    // The holder hears the one it was asked, and not the other.
    QTRY_COMPARE_WITH_TIMEOUT(show->count(end ? "end asked" : "forward"), 1, kHangGuardMs);
    QCOMPARE(show->count(end ? "forward" : "end asked"), 0);
}

#ifndef Q_OS_WIN
// A break lasts minutes, far longer than QLockFile's stale time: its lock must hold for as
// long as the holder lives, however old the file looks. (On Windows nobody else can even
// open a lock file that is held, to age it or to remove it.)
void TestBreakGuard::longBreakKeepsItsLock()
{
    auto show = probe(QStringLiteral("take"));
    QTRY_VERIFY_WITH_TIMEOUT(show->said("taken"), kHangGuardMs);

    struct timeval anHourAgo[2];
    ::gettimeofday(&anHourAgo[0], nullptr);
    anHourAgo[0].tv_sec -= 3600;
    anHourAgo[1] = anHourAgo[0];
    QCOMPARE(::utimes(QFile::encodeName(lockPath()).constData(), anHourAgo), 0);

    BreakGuard late(palvoraDir());
    QVERIFY(!late.tryTake());
    QVERIFY(!late.holdsLock());
    QVERIFY(!show->hasEnded());
    QCOMPARE(ask(QStringLiteral("forward")), QByteArray("delivered"));
}
#endif

// Preview runs inside the resident copy: a second guard there must see the first one's break.
void TestBreakGuard::secondGuardInTheSameProcess()
{
    BreakGuard preview(palvoraDir());
    QSignalSpy forward(&preview, &BreakGuard::bringForwardRequested);
    QVERIFY(preview.tryTake());
    QVERIFY(preview.holdsLock());
    QVERIFY(preview.isListening());

    BreakGuard other(palvoraDir());
    QVERIFY(!other.tryTake());
    QVERIFY(other.isBreakRunning());
    QVERIFY(other.requestBringForward());
    QTRY_COMPARE_WITH_TIMEOUT(forward.count(), 1, kHangGuardMs);
    QCOMPARE(ask(QStringLiteral("take")), QByteArray("busy"));

    preview.release();
    QVERIFY(!preview.holdsLock());
    QVERIFY(!other.isBreakRunning());
    QVERIFY(other.tryTake());
}

// A directory that is not private is not trusted: no lock, nothing sent into it, and the
// break still runs.
void TestBreakGuard::unusableDirectoryRunsUnguarded()
{
    const QString dir = m_env->scratch() + QStringLiteral("/shared");
    QLocalServer stranger;
#ifdef Q_OS_WIN
    // A file where the folder should be; the pipe's name does not care, so a stranger may
    // listen under it all the same.
    QVERIFY(TestEnvironment::writeBytes(dir, "not a folder"));
    QVERIFY(stranger.listen(BreakGuard(dir).socketPath()));
#else
    QVERIFY(::mkdir(QFile::encodeName(dir).constData(), 0700) == 0);
    QVERIFY(stranger.listen(dir + QStringLiteral("/break.socket")));
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
#endif

    BreakGuard guard(dir);
    QVERIFY(!guard.isBreakRunning());
    QVERIFY(!guard.requestBringForward());
    QVERIFY(!stranger.waitForNewConnection(0));
    QVERIFY(guard.tryTake());
    QVERIFY(!guard.holdsLock());
    QVERIFY(!guard.isListening());
    QVERIFY(!exists(dir + QStringLiteral("/break.lock")));
}

QTEST_GUILESS_MAIN(TestBreakGuard)
#include "tst_breakguard.moc"
