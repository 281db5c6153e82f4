#include "GuardTestSupport.h"
#include "platform/ControlSession.h"
#include "platform/InstanceGuard.h"
#include "platform/NoticeServer.h"
#include "ProbeProcess.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Only a guard against hangs: every wait below ends as soon as its condition holds.
constexpr int kHangGuardMs = 20000;

using Probes = std::vector<std::unique_ptr<ProbeProcess>>;

using GuardTest::exists;
using GuardTest::socketThere;

#ifdef Q_OS_WIN
// The user's SID, by way of the account database rather than the process token.
QString sidOfUserName()
{
    wchar_t name[256];
    DWORD nameLength = 256;
    if (!GetUserNameW(name, &nameLength))
        return QStringLiteral("<no user name>");
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    wchar_t domain[256];
    DWORD domainLength = 256;
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, name, sid, &sidSize, domain, &domainLength, &use))
        return QStringLiteral("<no SID>");
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("<no SID text>");
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}
#else
struct stat lstatOf(const QString &path, bool *ok)
{
    struct stat st{};
    *ok = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    return st;
}

mode_t modeOf(const QString &path)
{
    bool ok = false;
    const struct stat st = lstatOf(path, &ok);
    return ok ? st.st_mode & 07777 : mode_t(-1);
}
#endif

void startProbes(Probes &probes, int n, const QStringList &arguments = {})
{
    for (int i = 0; i < n; ++i)
        probes.push_back(std::make_unique<ProbeProcess>(arguments));
}

// Every probe has either ended or reported itself resident.
bool settled(Probes &probes)
{
    return std::all_of(probes.begin(), probes.end(),
                       [](auto &p) { return p->hasEnded() || p->said("resident"); });
}

// Restores an environment variable when it goes out of scope.
auto keepEnv(const char *name)
{
    const bool was = qEnvironmentVariableIsSet(name);
    const QByteArray value = qgetenv(name);
    return qScopeGuard([=] {
        if (was)
            qputenv(name, value);
        else
            qunsetenv(name);
    });
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void simultaneousStartsLeaveOneResident();
    void laterStartsNotifyResident();
    void killedResidentIsReplaced_data();
    void killedResidentIsReplaced();
    void noticeBeforeListeningIsDropped_data();
    void noticeBeforeListeningIsDropped();
#ifdef Q_OS_WIN
    void pipeNameIsPerUserAndDirectory();
#else
    void directoryAndSocketArePrivate_data();
    void directoryAndSocketArePrivate();
    void newDirectoryIsPrivateWhateverTheUmask();
    void fallbackOnlyTheUserCanMake_data();
    void fallbackOnlyTheUserCanMake();
#endif
    void refusesDirectoryNotOurs_data();
    void refusesDirectoryNotOurs();
    void refusedDirectoryRunsWithoutGuard();
    void defaultRuntimeDir_data();
    void defaultRuntimeDir();
    void clientPayloads_data();
    void clientPayloads();
    void silentClientsAreDroppedWithoutHoldingUpNotices();
    void lockAndSocketGoWithTheGuard();
    void onlyTheHolderListens();
    void noticeKinds_data();
    void noticeKinds();
    void postponeFromTheBreakReachesTheResidentCopy();
    void turnedAwayCopyAsksForItsNotice();
    void notifyTellsWhetherSomeoneListened();
    void conversationRequests_data();
    void conversationRequests();
    void askHearsEveryLineUntilTheResidentCloses();
    void askTellsWhoAnswered();

private:
    QString palvoraDir() const { return m_env->runtimeDir() + QLatin1Char('/') + GuardTest::DirName; }
    QString lockPath() const { return palvoraDir() + QStringLiteral("/palvora.lock"); }
#ifndef Q_OS_WIN
    // Without XDG_RUNTIME_DIR (and XDG_CACHE_HOME): in the cache folder of the test's HOME.
    QString fallbackDir() const { return m_env->home() + QStringLiteral("/.cache/palvora-runtime"); }
#endif
#ifdef Q_OS_WIN
    // The pipe's name is the guard's own affair; pipeNameIsPerUserAndDirectory checks it.
    QString socketPath() const { return InstanceGuard(palvoraDir()).socketPath(); }
#else
    QString socketPath() const { return palvoraDir() + QStringLiteral("/palvora.socket"); }
#endif

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<GuardTest::RuntimeDirOverride> m_runtimeDir;
};

void TestInstanceGuard::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_runtimeDir = std::make_unique<GuardTest::RuntimeDirOverride>(m_env->runtimeDir());
}

void TestInstanceGuard::cleanup()
{
    m_runtimeDir.reset();
    m_env.reset();
}

void TestInstanceGuard::simultaneousStartsLeaveOneResident()
{
    Probes probes;
    startProbes(probes, 10);
    for (auto &p : probes)
        QVERIFY(p->hasStarted());
    QTRY_VERIFY_WITH_TIMEOUT(settled(probes), kHangGuardMs);

    int residents = 0;
    for (auto &p : probes) {
        if (p->hasEnded()) {
            QVERIFY2(p->endedCleanly(), p->errors().constData());
            QCOMPARE(p->errors(), QByteArray());
        } else {
            QVERIFY(p->said("resident"));
            ++residents;
        }
    }
    QCOMPARE(residents, 1);
    // Nine turned-away copies, and none of them took the socket away from the resident one.
    QVERIFY(socketThere(socketPath()));
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    QVERIFY(probe.waitForConnected(kHangGuardMs));
}

void TestInstanceGuard::laterStartsNotifyResident()
{
    ProbeProcess resident;
    QTRY_VERIFY_WITH_TIMEOUT(resident.said("resident"), kHangGuardMs);

    for (int i = 1; i <= 3; ++i) {
        ProbeProcess later;
        QTRY_VERIFY_WITH_TIMEOUT(later.hasEnded(), kHangGuardMs);
        QVERIFY2(later.endedCleanly(), later.errors().constData());
        QCOMPARE(later.output(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(resident.count("notice"), i, kHangGuardMs);
    }
    QVERIFY(!resident.hasEnded());
}

void TestInstanceGuard::killedResidentIsReplaced_data()
{
    QTest::addColumn<int>("starts");
    QTest::newRow("one start") << 1;
    QTest::newRow("five starts at once") << 5;
}

void TestInstanceGuard::killedResidentIsReplaced()
{
    QFETCH(int, starts);
    {
        ProbeProcess first;
        QTRY_VERIFY_WITH_TIMEOUT(first.said("resident"), kHangGuardMs);
        first.killHard();
    }
    // What a killed copy leaves behind.
    QVERIFY(exists(lockPath()));
    QCOMPARE(socketThere(socketPath()), GuardTest::KilledHolderLeavesSocket);

    Probes probes;
    startProbes(probes, starts);
    QTRY_VERIFY_WITH_TIMEOUT(settled(probes), kHangGuardMs);
    ProbeProcess *resident = nullptr;
    for (auto &p : probes) {
        if (p->hasEnded()) {
            QVERIFY2(p->endedCleanly(), p->errors().constData());
        } else {
            QVERIFY2(!resident, "two resident copies");
            resident = p.get();
        }
    }
    QVERIFY(resident);
    const int noticesSoFar = resident->count("notice");
    if (starts == 1)
        QCOMPARE(noticesSoFar, 0);

    ProbeProcess later;
    QTRY_VERIFY_WITH_TIMEOUT(later.hasEnded(), kHangGuardMs);
    QVERIFY(later.endedCleanly());
    // With several starts, notices of the turned-away ones may still be on their way.
    if (starts == 1)
        QTRY_COMPARE_WITH_TIMEOUT(resident->count("notice"), 1, kHangGuardMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(resident->count("notice") > noticesSoFar, kHangGuardMs);
}

void TestInstanceGuard::noticeBeforeListeningIsDropped_data()
{
    QTest::addColumn<bool>("staleSocket");
    QTest::newRow("no socket yet") << false;
    QTest::newRow("socket left by a killed copy") << true;
}

void TestInstanceGuard::noticeBeforeListeningIsDropped()
{
    QFETCH(bool, staleSocket);
    if (staleSocket) {
        ProbeProcess killed;
        QTRY_VERIFY_WITH_TIMEOUT(killed.said("resident"), kHangGuardMs);
        killed.killHard();
    }

    ProbeProcess holder({QStringLiteral("--no-window")});
    QTRY_VERIFY_WITH_TIMEOUT(holder.said("locked") || holder.hasEnded(), kHangGuardMs);
    QVERIFY(!holder.hasEnded());

    ProbeProcess sender;
    QTRY_VERIFY_WITH_TIMEOUT(sender.hasEnded(), kHangGuardMs);
    QVERIFY2(sender.endedCleanly(), sender.errors().constData());
    QCOMPARE(sender.errors(), QByteArray());
    // A copy that is turned away never removes the socket, stale or not.
    QCOMPARE(socketThere(socketPath()), staleSocket && GuardTest::KilledHolderLeavesSocket);

    holder.send("window\n");
    QTRY_VERIFY_WITH_TIMEOUT(holder.said("resident"), kHangGuardMs);
    QVERIFY(socketThere(socketPath()));

    ProbeProcess later;
    QTRY_VERIFY_WITH_TIMEOUT(later.hasEnded(), kHangGuardMs);
    QVERIFY(later.endedCleanly());
    QTRY_COMPARE_WITH_TIMEOUT(holder.count("notice"), 1, kHangGuardMs);
}

#ifdef Q_OS_WIN
// Named pipes share one namespace for the whole machine: the name must keep other users, and
// other directories, apart.
void TestInstanceGuard::pipeNameIsPerUserAndDirectory()
{
    const QString name = InstanceGuard(palvoraDir()).socketPath();
    QVERIFY2(name.contains(sidOfUserName()), qPrintable(name + QStringLiteral(" vs ") + sidOfUserName()));
    QVERIFY(!name.contains(QLatin1Char('\\')));
    // The same folder, spelt as Windows allows.
    QCOMPARE(InstanceGuard(QDir::toNativeSeparators(palvoraDir()).toUpper()).socketPath(), name);

    // Two directories, two resident copies that do not hear each other.
    const QString other = m_env->scratch() + QStringLiteral("/other");
    InstanceGuard here(palvoraDir());
    InstanceGuard there(other);
    QSignalSpy hereNotices(&here, &InstanceGuard::noticeReceived);
    QSignalSpy thereNotices(&there, &InstanceGuard::noticeReceived);
    QVERIFY(here.CheckSingleInstance());
    QVERIFY(there.CheckSingleInstance());
    QVERIFY(here.holdsLock() && there.holdsLock());
    here.ListenForNotices();
    there.ListenForNotices();
    QVERIFY(here.isListening() && there.isListening());
    QVERIFY(here.socketPath() != there.socketPath());

    QVERIFY(InstanceGuard(other).NotifyRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(thereNotices.count(), 1, kHangGuardMs);
    QCOMPARE(hereNotices.count(), 0);
}

#else
void TestInstanceGuard::directoryAndSocketArePrivate_data()
{
    QTest::addColumn<bool>("useXdg");
    QTest::newRow("XDG_RUNTIME_DIR") << true;
    QTest::newRow("cache folder fallback") << false;
}

void TestInstanceGuard::directoryAndSocketArePrivate()
{
    QFETCH(bool, useXdg);
    auto restoreXdg = keepEnv("XDG_RUNTIME_DIR");
    auto restoreCache = keepEnv("XDG_CACHE_HOME");
    qunsetenv("XDG_CACHE_HOME");
    if (!useXdg)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString dir = useXdg ? palvoraDir() : fallbackDir();

    ProbeProcess resident;
    QTRY_VERIFY_WITH_TIMEOUT(resident.said("resident"), kHangGuardMs);

    bool ok = false;
    const struct stat dirStat = lstatOf(dir, &ok);
    QVERIFY(ok);
    QVERIFY(S_ISDIR(dirStat.st_mode));
    QCOMPARE(dirStat.st_uid, ::geteuid());
    QCOMPARE(dirStat.st_mode & 07777, mode_t(0700));

    const struct stat socketStat = lstatOf(dir + QStringLiteral("/palvora.socket"), &ok);
    QVERIFY(ok);
    QVERIFY(S_ISSOCK(socketStat.st_mode));
    QCOMPARE(socketStat.st_uid, ::geteuid());
    QCOMPARE(socketStat.st_mode & 077, mode_t(0));
}

void TestInstanceGuard::newDirectoryIsPrivateWhateverTheUmask()
{
    const mode_t saved = ::umask(0277); // would leave r-x for the owner only
    auto restore = qScopeGuard([saved] { ::umask(saved); });
    InstanceGuard guard(palvoraDir());
    QVERIFY(guard.CheckSingleInstance());
    ::umask(saved);
    QCOMPARE(modeOf(palvoraDir()), mode_t(0700));
    QVERIFY(guard.holdsLock());
}

void TestInstanceGuard::fallbackOnlyTheUserCanMake_data()
{
    QTest::addColumn<QString>("before"); // what stands there before the first start
    QTest::addColumn<bool>("guarded");

    // A new account has no cache folder yet: it is made, and the two starts meet there.
    QTest::newRow("nothing yet") << QStringLiteral("nothing") << true;
    // Another user made the folder the temp dir once held for us: it is of no concern now.
    QTest::newRow("another user's folder in the temp dir")
        << QStringLiteral("temp-squatter") << true;
    // Only root can do this in our home, but a folder not ours is never used, however made.
    QTest::newRow("fallback owned by another user") << QStringLiteral("other-owner") << false;
    QTest::newRow("fallback of mode 0755") << QStringLiteral("0755") << false;
}

// Without XDG_RUNTIME_DIR the folder used to lie in the temp dir, where any user could make
// it first and so switch off the single-copy guard (and the break guard with it).
void TestInstanceGuard::fallbackOnlyTheUserCanMake()
{
    QFETCH(QString, before);
    QFETCH(bool, guarded);
    auto restoreXdg = keepEnv("XDG_RUNTIME_DIR");
    auto restoreCache = keepEnv("XDG_CACHE_HOME");
    auto restoreTmp = keepEnv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", QFile::encodeName(m_env->scratch()));

    const QString dir = fallbackDir();
    const QByteArray dirName = QFile::encodeName(dir);
    const bool needsRoot = before == QLatin1String("temp-squatter")
        || before == QLatin1String("other-owner");
    if (needsRoot && ::geteuid() != 0)
        QSKIP("giving a directory to another user needs root");
    if (before == QLatin1String("temp-squatter")) {
        const QByteArray squat =
            QFile::encodeName(m_env->scratch() + QStringLiteral("/palvora-"))
            + QByteArray::number(::geteuid());
        QVERIFY(::mkdir(squat.constData(), 0700) == 0);
        QVERIFY(::chown(squat.constData(), 65534, 65534) == 0);
    } else if (before != QLatin1String("nothing")) {
        QVERIFY(QDir().mkpath(dir));
        if (before == QLatin1String("other-owner"))
            QVERIFY(::chown(dirName.constData(), 65534, 65534) == 0);
        else
            QVERIFY(::chmod(dirName.constData(), 0755) == 0);
    }
    bool ok = false;
    const struct stat was = lstatOf(dir, &ok);

    ProbeProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(first.said("resident") || first.hasEnded(), kHangGuardMs);
    QVERIFY(first.said("resident"));
    ProbeProcess second;
    QTRY_VERIFY_WITH_TIMEOUT(second.said("resident") || second.hasEnded(), kHangGuardMs);
    if (guarded) {
        // The second start finds the first and hands it the notice.
        QVERIFY2(second.hasEnded() && second.endedCleanly(), second.errors().constData());
        QTRY_COMPARE_WITH_TIMEOUT(first.count("notice"), 1, kHangGuardMs);
        QCOMPARE(first.errors(), QByteArray());
        const struct stat now = lstatOf(dir, &ok);
        QVERIFY(ok);
        QVERIFY(S_ISDIR(now.st_mode));
        QCOMPARE(now.st_uid, ::geteuid());
        QCOMPARE(now.st_mode & 07777, mode_t(0700));
        QVERIFY(exists(dir + QStringLiteral("/palvora.lock")));
        return;
    }
    // Never used: each copy says why and runs without the guard; nothing is made in there,
    // and the folder is left as it was found.
    QVERIFY(second.said("resident"));
    QVERIFY2(first.errors().contains(dirName), first.errors().constData());
    QVERIFY(!exists(dir + QStringLiteral("/palvora.lock")));
    QVERIFY(!socketThere(dir + QStringLiteral("/palvora.socket")));
    const struct stat now = lstatOf(dir, &ok);
    QVERIFY(ok);
    QCOMPARE(now.st_uid, was.st_uid);
    QCOMPARE(now.st_mode, was.st_mode);
}

#endif

void TestInstanceGuard::refusesDirectoryNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("private: ours (control)") << QStringLiteral("private");
#ifndef Q_OS_WIN
    // Windows leaves who may enter to the folder's ACL, and wine makes no links.
    QTest::newRow("owned by another user") << QStringLiteral("other-owner");
    QTest::newRow("mode 0755") << QStringLiteral("0755");
    QTest::newRow("mode 0710") << QStringLiteral("0710");
    QTest::newRow("symbolic link to a private directory") << QStringLiteral("symlink");
#endif
    QTest::newRow("regular file") << QStringLiteral("file");
}

void TestInstanceGuard::refusesDirectoryNotOurs()
{
    QFETCH(QString, kind);
    const bool isPrivate = kind == QLatin1String("private");
    const QString target = m_env->scratch() + QStringLiteral("/target");
    QString path = target;
#ifdef Q_OS_WIN
    const QString socketInTarget = InstanceGuard(target).socketPath();
#else
    const QByteArray targetName = QFile::encodeName(target);
    const QString socketInTarget = target + QStringLiteral("/palvora.socket");
#endif

#ifdef Q_OS_WIN
    if (kind == QLatin1String("file"))
        QVERIFY(TestEnvironment::writeBytes(target, "not a folder"));
    else
        QVERIFY(QDir().mkdir(target));
    {
        // Someone listens under the pipe's name, which needs no folder: a notice must reach
        // it only from a private directory.
        NoticeServer stranger(kHangGuardMs);
        QSignalSpy heard(&stranger, &NoticeServer::noticeReceived);
        QVERIFY(stranger.listen(socketInTarget));
        QCOMPARE(InstanceGuard(path).NotifyRunningInstance(), isPrivate);
        QTRY_COMPARE_WITH_TIMEOUT(heard.count(), isPrivate ? 1 : 0, kHangGuardMs);
    }
#else
    std::unique_ptr<QLocalServer> server;
    if (kind == QLatin1String("file")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(::mkdir(targetName.constData(), 0700) == 0);
        // Someone listens in there: a notice must reach it only in a private directory.
        server = std::make_unique<QLocalServer>();
        QVERIFY(server->listen(socketInTarget));
    }
    if (kind == QLatin1String("other-owner")) {
        if (::geteuid() != 0)
            QSKIP("giving a directory to another user needs root");
        QVERIFY(::chown(targetName.constData(), 65534, 65534) == 0);
    } else if (kind == QLatin1String("0755") || kind == QLatin1String("0710")) {
        QVERIFY(::chmod(targetName.constData(), mode_t(kind.toInt(nullptr, 8))) == 0);
    } else if (kind == QLatin1String("symlink")) {
        path = m_env->scratch() + QStringLiteral("/link");
        QVERIFY(::symlink(targetName.constData(), QFile::encodeName(path).constData()) == 0);
    }
    const mode_t modeBefore = modeOf(target);

    if (server) {
        InstanceGuard sender(path);
        sender.NotifyRunningInstance();
        // A connect to a local socket is queued by the time connect() returns.
        QCOMPARE(server->waitForNewConnection(0), isPrivate);
        if (isPrivate) {
            QLocalSocket *client = server->nextPendingConnection();
            QVERIFY(client->bytesAvailable() > 0 || client->waitForReadyRead(kHangGuardMs));
            QCOMPARE(client->readAll(), QByteArray(1, '\0'));
        }
        server.reset(); // removes its socket file
    }
#endif

    InstanceGuard first(path);
    QSignalSpy notices(&first, &InstanceGuard::noticeReceived);
    QVERIFY(first.CheckSingleInstance());
    QCOMPARE(first.holdsLock(), isPrivate);
    first.ListenForNotices();
    QCOMPARE(first.isListening(), isPrivate);
    if (kind != QLatin1String("file")) {
        QCOMPARE(exists(target + QStringLiteral("/palvora.lock")), isPrivate);
        QCOMPARE(socketThere(socketInTarget), isPrivate);
    }

    // Without a guard in force every copy goes on as the resident one.
    InstanceGuard second(path);
    QCOMPARE(second.CheckSingleInstance(), !isPrivate);
    if (isPrivate)
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, kHangGuardMs);
    QCOMPARE(notices.count(), isPrivate ? 1 : 0);
#ifndef Q_OS_WIN
    // A directory we did not make is not "fixed" behind the user's back.
    QCOMPARE(modeOf(target), modeBefore);
#endif
}

void TestInstanceGuard::refusedDirectoryRunsWithoutGuard()
{
#ifdef Q_OS_WIN
    // A file where the folder should be.
    QVERIFY(TestEnvironment::writeBytes(palvoraDir(), "not a folder"));
    const QByteArray reason = "not a directory";
#else
    QVERIFY(QDir().mkpath(palvoraDir()));
    QVERIFY(::chmod(QFile::encodeName(palvoraDir()).constData(), 0755) == 0);
    const QByteArray reason = "0755";
#endif

    ProbeProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(first.said("resident") || first.hasEnded(), kHangGuardMs);
    QVERIFY(first.said("resident"));
    const QList<QByteArray> lines = first.errors().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QFile::encodeName(palvoraDir())), lines.first().constData());
    QVERIFY2(lines.first().contains(reason), lines.first().constData());

    ProbeProcess second;
    QTRY_VERIFY_WITH_TIMEOUT(second.said("resident") || second.hasEnded(), kHangGuardMs);
    QVERIFY(second.said("resident"));
    QVERIFY(!exists(lockPath()));
    QVERIFY(!socketThere(socketPath()));
#ifdef Q_OS_WIN
    QVERIFY(QFileInfo(palvoraDir()).isFile());
#else
    QCOMPARE(modeOf(palvoraDir()), mode_t(0755));
#endif
}

// XDG_RUNTIME_DIR on Linux, LOCALAPPDATA on Windows.
void TestInstanceGuard::defaultRuntimeDir_data()
{
    QTest::addColumn<QString>("xdg"); // "<unset>" for none; "@" stands for the test's root
    QTest::addColumn<bool>("usable");
    // Linux: XDG_CACHE_HOME, where the fallback lies ("<unset>": in HOME's .cache).
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("fallbackIn"); // the folder the fallback lies in

    const QString unset = QStringLiteral("<unset>");
    const QString homeCache = QStringLiteral("@/home/.cache");
    QTest::newRow("runtime dir") << QStringLiteral("@/runtime") << true << unset << homeCache;
    QTest::newRow("runtime dir with trailing slash")
        << QStringLiteral("@/runtime/") << true << unset << homeCache;
#ifdef Q_OS_WIN
    QTest::newRow("runtime dir in backslashes")
        << QStringLiteral("@\\runtime") << true << unset << homeCache;
#endif
    QTest::newRow("unset") << unset << false << unset << homeCache;
    QTest::newRow("empty") << QString() << false << unset << homeCache;
    QTest::newRow("relative") << QStringLiteral("runtime") << false << unset << homeCache;
    QTest::newRow("missing") << QStringLiteral("@/no-such-dir") << false << unset << homeCache;
    QTest::newRow("a file") << QStringLiteral("@/scratch/file") << false << unset << homeCache;
#ifndef Q_OS_WIN
    QTest::newRow("unset, XDG_CACHE_HOME set")
        << unset << false << QStringLiteral("@/cache/") << QStringLiteral("@/cache");
    // The base directory rules say to ignore a relative path.
    QTest::newRow("unset, XDG_CACHE_HOME relative")
        << unset << false << QStringLiteral("cache") << homeCache;
#endif
}

void TestInstanceGuard::defaultRuntimeDir()
{
    QFETCH(QString, xdg);
    QFETCH(bool, usable);
    QFETCH(QString, cache);
    QFETCH(QString, fallbackIn);
    auto restoreXdg = keepEnv(GuardTest::RuntimeVariableName);
#ifndef Q_OS_WIN
    auto restoreCache = keepEnv("XDG_CACHE_HOME");
    cache.replace(QLatin1Char('@'), m_env->root());
    if (cache == QLatin1String("<unset>"))
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
#else
    Q_UNUSED(cache)
    Q_UNUSED(fallbackIn)
#endif
    QFile file(m_env->scratch() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString savedCwd = QDir::currentPath();
    auto restoreCwd = qScopeGuard([savedCwd] { QDir::setCurrent(savedCwd); });
    QVERIFY(QDir::setCurrent(m_env->root())); // "runtime" exists relative to here

    xdg.replace(QLatin1Char('@'), m_env->root());
    if (xdg == QLatin1String("<unset>"))
        qunsetenv(GuardTest::RuntimeVariableName);
    else
        qputenv(GuardTest::RuntimeVariableName, QFile::encodeName(xdg));

#ifdef Q_OS_WIN
    // The folder Windows names for the user's local data.
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Palvora");
#else
    // Never the temp dir, where another user could make it first.
    const QString fallback = fallbackIn.replace(QLatin1Char('@'), m_env->root())
        + QStringLiteral("/palvora-runtime");
#endif
    const QString expected = usable ? m_env->runtimeDir() + QLatin1Char('/') + GuardTest::DirName : fallback;
    QCOMPARE(InstanceGuard::defaultRuntimeDir(), expected);
}

void TestInstanceGuard::clientPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("notices");
    QTest::newRow("the notice") << QByteArray(1, '\0') << 1;
    QTest::newRow("another byte") << QByteArray("x") << 0;
    QTest::newRow("the notice and more") << QByteArray(3, '\0') << 1;
    QTest::newRow("another byte, then the notice") << QByteArray("x\0", 2) << 0;
    QTest::newRow("a megabyte of notices") << QByteArray(1 << 20, '\0') << 1;
    QTest::newRow("nothing, then closed") << QByteArray() << 0;
}

void TestInstanceGuard::clientPayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, notices);
    InstanceGuard guard(palvoraDir());
    QVERIFY(guard.CheckSingleInstance());
    guard.ListenForNotices();
    QVERIFY(guard.isListening());
    QSignalSpy spy(&guard, &InstanceGuard::noticeReceived);

    QLocalSocket client;
    client.connectToServer(guard.socketPath());
    QVERIFY(client.waitForConnected(kHangGuardMs));
    if (payload.isEmpty())
        client.disconnectFromServer();
    else
        client.write(payload);
    // The resident copy hangs up after the first byte, whatever follows.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
    QCOMPARE(spy.count(), notices);

    // Still answering, one notice per connection.
    InstanceGuard(palvoraDir()).NotifyRunningInstance();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), notices + 1, kHangGuardMs);
}

void TestInstanceGuard::silentClientsAreDroppedWithoutHoldingUpNotices()
{
    InstanceGuard guard(palvoraDir());
    QVERIFY(guard.CheckSingleInstance());
    guard.ListenForNotices();
    QSignalSpy spy(&guard, &InstanceGuard::noticeReceived);

    guard.setClientPatience(kHangGuardMs * 10);
    QLocalSocket patient;
    patient.connectToServer(guard.socketPath());
    QVERIFY(patient.waitForConnected(kHangGuardMs));
    InstanceGuard(palvoraDir()).NotifyRunningInstance();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
    QCOMPARE(patient.state(), QLocalSocket::ConnectedState);

    guard.setClientPatience(20);
    QLocalSocket silent;
    silent.connectToServer(guard.socketPath());
    QVERIFY(silent.waitForConnected(kHangGuardMs));
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
    QCOMPARE(spy.count(), 1);
}

void TestInstanceGuard::lockAndSocketGoWithTheGuard()
{
    auto first = std::make_unique<InstanceGuard>(palvoraDir());
    QVERIFY(first->CheckSingleInstance());
    first->ListenForNotices();
    QVERIFY(first->isListening());
    QVERIFY(!InstanceGuard(palvoraDir()).CheckSingleInstance());

    first.reset();
    QVERIFY(!exists(lockPath()));
    QVERIFY(!socketThere(socketPath()));

    InstanceGuard next(palvoraDir());
    QSignalSpy spy(&next, &InstanceGuard::noticeReceived);
    QVERIFY(next.CheckSingleInstance());
    next.ListenForNotices();
    QVERIFY(next.isListening());
    QVERIFY(!InstanceGuard(palvoraDir()).CheckSingleInstance());
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
}

// A copy that lost the lock must never take the socket path from the one that holds it.
void TestInstanceGuard::onlyTheHolderListens()
{
    InstanceGuard holder(palvoraDir());
    QSignalSpy spy(&holder, &InstanceGuard::noticeReceived);
    QVERIFY(holder.CheckSingleInstance());
    holder.ListenForNotices();
    QVERIFY(holder.isListening());

    InstanceGuard loser(palvoraDir());
    QVERIFY(!loser.CheckSingleInstance());
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
    loser.ListenForNotices();
    QVERIFY(!loser.isListening());

    // A second call on the holder keeps the one server it has.
    holder.ListenForNotices();
    InstanceGuard(palvoraDir()).NotifyRunningInstance();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kHangGuardMs);
}

// Byte 0 is a second start (the settings window), byte 1 `palvora --options`, byte 2 a break
// postponed from its own button; any other first byte asks for nothing.
void TestInstanceGuard::noticeKinds_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("settings");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("postpone");
    QTest::newRow("settings") << QByteArray(1, '\0') << 1 << 0 << 0;
    QTest::newRow("break options") << QByteArray(1, '\1') << 0 << 1 << 0;
    QTest::newRow("break options, then a settings byte") << QByteArray("\1\0", 2) << 0 << 1 << 0;
    QTest::newRow("postpone break") << QByteArray(1, '\2') << 0 << 0 << 1;
    QTest::newRow("postpone, then a settings byte") << QByteArray("\2\0", 2) << 0 << 0 << 1;
    QTest::newRow("kind 4") << QByteArray(1, '\4') << 0 << 0 << 0;
    QTest::newRow("kind 255") << QByteArray(1, '\xff') << 0 << 0 << 0;
}

void TestInstanceGuard::noticeKinds()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, settings);
    QFETCH(int, options);
    QFETCH(int, postpone);
    InstanceGuard guard(palvoraDir());
    QVERIFY(guard.CheckSingleInstance());
    guard.ListenForNotices();
    QVERIFY(guard.isListening());
    QSignalSpy settingsSpy(&guard, &InstanceGuard::noticeReceived);
    QSignalSpy optionsSpy(&guard, &InstanceGuard::breakOptionsRequested);
    QSignalSpy postponeSpy(&guard, &InstanceGuard::postponeBreakRequested);

    QLocalSocket client;
    client.connectToServer(guard.socketPath());
    QVERIFY(client.waitForConnected(kHangGuardMs));
    client.write(payload);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
    QCOMPARE(settingsSpy.count(), settings);
    QCOMPARE(optionsSpy.count(), options);
    QCOMPARE(postponeSpy.count(), postpone);

    // Still answering every kind, one notice per connection.
    QVERIFY(InstanceGuard(palvoraDir()).NotifyRunningInstance(
        InstanceGuard::Notice::ShowBreakOptions));
    QTRY_COMPARE_WITH_TIMEOUT(optionsSpy.count(), options + 1, kHangGuardMs);
    QVERIFY(InstanceGuard(palvoraDir()).NotifyRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(settingsSpy.count(), settings + 1, kHangGuardMs);
    QCOMPARE(optionsSpy.count(), options + 1);
    QCOMPARE(postponeSpy.count(), postpone);
}

// The break's Postpone button is another process with no lock of its own: its byte must reach
// the resident copy as the postpone signal and as nothing else, and the button must learn
// whether anybody heard it (the break goes on when nobody did).
void TestInstanceGuard::postponeFromTheBreakReachesTheResidentCopy()
{
    QVERIFY(!InstanceGuard(palvoraDir()).NotifyRunningInstance(
        InstanceGuard::Notice::PostponeBreak));

    InstanceGuard resident(palvoraDir());
    QVERIFY(resident.CheckSingleInstance());
    resident.ListenForNotices();
    QSignalSpy settingsSpy(&resident, &InstanceGuard::noticeReceived);
    QSignalSpy optionsSpy(&resident, &InstanceGuard::breakOptionsRequested);
    QSignalSpy postponeSpy(&resident, &InstanceGuard::postponeBreakRequested);

    InstanceGuard breakProcess(palvoraDir());
    QVERIFY(breakProcess.NotifyRunningInstance(InstanceGuard::Notice::PostponeBreak));
    QTRY_COMPARE_WITH_TIMEOUT(postponeSpy.count(), 1, kHangGuardMs);
    QCOMPARE(settingsSpy.count(), 0);
    QCOMPARE(optionsSpy.count(), 0);
    QVERIFY(!breakProcess.holdsLock());
}

void TestInstanceGuard::turnedAwayCopyAsksForItsNotice()
{
    InstanceGuard resident(palvoraDir());
    QVERIFY(resident.CheckSingleInstance());
    resident.ListenForNotices();
    QSignalSpy settingsSpy(&resident, &InstanceGuard::noticeReceived);
    QSignalSpy optionsSpy(&resident, &InstanceGuard::breakOptionsRequested);

    InstanceGuard later(palvoraDir());
    QVERIFY(!later.CheckSingleInstance(InstanceGuard::Notice::ShowBreakOptions));
    QTRY_COMPARE_WITH_TIMEOUT(optionsSpy.count(), 1, kHangGuardMs);
    QCOMPARE(settingsSpy.count(), 0);
    QVERIFY(!later.holdsLock());
}

// `palvora --options` opens a window of its own when no resident copy hears it.
void TestInstanceGuard::notifyTellsWhetherSomeoneListened()
{
    // No directory yet: nobody runs.
    QVERIFY(!InstanceGuard(palvoraDir()).NotifyRunningInstance(
        InstanceGuard::Notice::ShowBreakOptions));

    InstanceGuard resident(palvoraDir());
    QVERIFY(resident.CheckSingleInstance());
    QSignalSpy optionsSpy(&resident, &InstanceGuard::breakOptionsRequested);
    // The lock is held but nobody listens yet.
    QVERIFY(!InstanceGuard(palvoraDir()).NotifyRunningInstance(
        InstanceGuard::Notice::ShowBreakOptions));

    resident.ListenForNotices();
    QVERIFY(InstanceGuard(palvoraDir()).NotifyRunningInstance(
        InstanceGuard::Notice::ShowBreakOptions));
    QTRY_COMPARE_WITH_TIMEOUT(optionsSpy.count(), 1, kHangGuardMs);
}

// The command line's conversation: the byte of value 3, then one request line. Anything
// else is no request: the resident copy hears nothing and hangs up.
void TestInstanceGuard::conversationRequests_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArrayList>("requests");
    QTest::newRow("a request") << QByteArray("\3status json\n") << QByteArrayList{"status json"};
    QTest::newRow("an empty request") << QByteArray("\3\n") << QByteArrayList{""};
    QTest::newRow("a request, then more") << QByteArray("\3skip\nresume\n") << QByteArrayList{"skip"};
    QTest::newRow("no line end, then closed") << QByteArray("\3status") << QByteArrayList{};
    QTest::newRow("too long for a request")
        << QByteArray("\3") + QByteArray(ControlSession::MaxRequestBytes + 1, 'a') + '\n'
        << QByteArrayList{};
    QTest::newRow("a megabyte without a line end")
        << QByteArray("\3") + QByteArray(1 << 20, 'a') << QByteArrayList{};
}

void TestInstanceGuard::conversationRequests()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArrayList, requests);
    InstanceGuard guard(palvoraDir());
    QVERIFY(guard.CheckSingleInstance());
    guard.setClientPatience(kHangGuardMs);
    QByteArrayList heard;
    connect(&guard, &InstanceGuard::controlRequested, this, [&heard](ControlSession *session) {
        connect(session, &ControlSession::requested, session, [&heard, session](const QByteArray &r) {
            heard.append(r);
            session->answer("ok");
            session->finish();
        });
    });
    guard.ListenForNotices();
    QSignalSpy settingsSpy(&guard, &InstanceGuard::noticeReceived);

    QLocalSocket client;
    client.connectToServer(guard.socketPath());
    QVERIFY(client.waitForConnected(kHangGuardMs));
    client.write(payload);
    if (!payload.endsWith('\n') && payload.size() < ControlSession::MaxRequestBytes)
        client.disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
    QCOMPARE(heard, requests);
    QCOMPARE(client.readAll(), requests.isEmpty() ? QByteArray() : QByteArray("ok\n"));
    QCOMPARE(settingsSpy.count(), 0);

    // Still answering notices and requests.
    QVERIFY(InstanceGuard(palvoraDir()).NotifyRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(settingsSpy.count(), 1, kHangGuardMs);
}

// The asking end of `palvora --status --follow`: every line the resident copy writes, as it
// writes them, until it closes. Ask blocks, so it runs on a thread of its own here.
void TestInstanceGuard::askHearsEveryLineUntilTheResidentCloses()
{
    InstanceGuard resident(palvoraDir());
    QVERIFY(resident.CheckSingleInstance());
    QPointer<ControlSession> open;
    connect(&resident, &InstanceGuard::controlRequested, this, [&open](ControlSession *session) {
        connect(session, &ControlSession::requested, session, [&open, session](const QByteArray &r) {
            session->answer("ok");
            session->answer("asked: " + r);
            open = session;
        });
    });
    resident.ListenForNotices();

    QMutex mutex;
    QByteArrayList lines;
    QFuture<ControlSession::Outcome> asked = QtConcurrent::run([&] {
        return InstanceGuard(palvoraDir()).Ask("status follow", -1, [&](const QByteArray &line) {
            const QMutexLocker locker(&mutex);
            lines.append(line);
        });
    });
    const auto heard = [&] {
        const QMutexLocker locker(&mutex);
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(heard().size(), 2, kHangGuardMs);
    QCOMPARE(heard(), (QByteArrayList{"ok", "asked: status follow"}));
    QVERIFY(!asked.isFinished());
    // Later lines come as they are written.
    QVERIFY(open);
    open->answer("a change");
    QTRY_COMPARE_WITH_TIMEOUT(heard().size(), 3, kHangGuardMs);
    QVERIFY(!asked.isFinished());
    open->finish();
    QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), kHangGuardMs);
    QCOMPARE(asked.result(), ControlSession::Outcome::Answered);
    QCOMPARE(heard().constLast(), QByteArray("a change"));
}

// No resident copy; one that answers; one too old to know requests: it hangs up unanswered.
void TestInstanceGuard::askTellsWhoAnswered()
{
    const auto ask = [this] {
        return QtConcurrent::run([this] {
            return InstanceGuard(palvoraDir()).Ask("status", kHangGuardMs, [](const QByteArray &) {});
        });
    };
    QFuture<ControlSession::Outcome> nobody = ask();
    QCOMPARE(nobody.result(), ControlSession::Outcome::NotRunning);

    {
        InstanceGuard resident(palvoraDir());
        QVERIFY(resident.CheckSingleInstance());
        connect(&resident, &InstanceGuard::controlRequested, this, [](ControlSession *session) {
            connect(session, &ControlSession::requested, session, [session] {
                session->answer("ok");
                session->finish();
            });
        });
        resident.ListenForNotices();
        QFuture<ControlSession::Outcome> answered = ask();
        QTRY_VERIFY_WITH_TIMEOUT(answered.isFinished(), kHangGuardMs);
        QCOMPARE(answered.result(), ControlSession::Outcome::Answered);
    }

    // An older resident copy knew three notices and no conversation.
    InstanceGuard holder(palvoraDir());
    QVERIFY(holder.CheckSingleInstance());
    NoticeServer older(kHangGuardMs, 3);
    QVERIFY(older.listen(holder.socketPath()));
    QFuture<ControlSession::Outcome> unanswered = ask();
    QTRY_VERIFY_WITH_TIMEOUT(unanswered.isFinished(), kHangGuardMs);
    QCOMPARE(unanswered.result(), ControlSession::Outcome::NoAnswer);
}

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
