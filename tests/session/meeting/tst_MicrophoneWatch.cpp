#include "session/linux/MicrophoneWatch.h"
#include "PulseTesting.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


namespace {
constexpr int kDeadlineMs = 20000;
}

// Against a real sound server: a PulseAudio daemon of the test's own (no hardware: a null
// source is the microphone, a null sink the speakers) and parecord as the other program
// recording.
class tst_MicrophoneWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void recordingByAnotherProgramFlipsTheFact();
    void recordingFromASpeakersMonitorIsNoMeeting();
    void streamsOfOurOwnProcessDoNotCount();
    void noServerIsUnknown();
    void lostServerIsUnknown();

private:
    QProcess *start(const QString &program, const QStringList &args);
    QProcess *record(const QString &source = QStringLiteral("mic"));
    int recordingStreams();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_server;
    QProcess *m_daemon = nullptr;
    QList<QProcess *> m_children;
};

QProcess *tst_MicrophoneWatch::start(const QString &program, const QStringList &args)
{
    auto *child = new QProcess(this);
    child->setProcessEnvironment(PulseTesting::environment(m_dir->path()));
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->setStandardOutputFile(QProcess::nullDevice());
    child->start(program, args);
    m_children.append(child);
    return child->waitForStarted() ? child : nullptr;
}

QProcess *tst_MicrophoneWatch::record(const QString &source)
{
    return start(QStringLiteral("parecord"),
                 {QStringLiteral("--server=") + m_server, QStringLiteral("-d"), source,
                  QStringLiteral("--raw"), QProcess::nullDevice()});
}

// The recording streams the server has, as pactl lists them; -1 when pactl fails.
int tst_MicrophoneWatch::recordingStreams()
{
    return PulseTesting::recordingStreams(m_server, kDeadlineMs);
}

void tst_MicrophoneWatch::init()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parecord")).isEmpty())
        QSKIP("pulseaudio and parecord are needed (scripts/setup installs them)");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString socket = m_dir->filePath(QStringLiteral("native"));
    m_server = QStringLiteral("unix:") + socket;
    m_daemon = start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                      QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                      QStringLiteral("-L"), QStringLiteral("module-null-source source_name=mic"),
                      QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    QVERIFY(m_daemon);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), kDeadlineMs);
}

void tst_MicrophoneWatch::cleanup()
{
    for (QProcess *child : std::as_const(m_children)) {
        child->kill();
        child->waitForFinished();
        delete child;
    }
    m_children.clear();
    m_daemon = nullptr;
    m_dir.reset();
}

void tst_MicrophoneWatch::recordingByAnotherProgramFlipsTheFact()
{
    MicrophoneWatch watch(m_server);
    QSignalSpy spy(&watch, &MicrophoneWatch::inUseChanged);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);

    QProcess *recorder = record();
    QVERIFY(recorder);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);

    recorder->kill();
    QVERIFY(recorder->waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    QCOMPARE(spy.count(), 3);   // Unknown -> No -> Yes -> No
    QCOMPARE(watch.failures(), 0);
}

// EasyEffects, cava, level meters and a screen recorder's desktop audio record a speaker's
// monitor all day long; none of them is a call.
void tst_MicrophoneWatch::recordingFromASpeakersMonitorIsNoMeeting()
{
    MicrophoneWatch watch(m_server);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);

    QProcess *meter = record(QStringLiteral("null.monitor"));
    QVERIFY(meter);
    QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), 1, kDeadlineMs);
    // A call starts and ends while the meter goes on: every listing from here on sees the
    // monitor stream, and the last one must not count it.
    QProcess *call = record();
    QVERIFY(call);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);
    call->kill();
    QVERIFY(call->waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), 1, kDeadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::No, kDeadlineMs);
    QCOMPARE(meter->state(), QProcess::Running);
}

void tst_MicrophoneWatch::streamsOfOurOwnProcessDoNotCount()
{
    MicrophoneWatch other(m_server);
    QProcess *recorder = record();
    QVERIFY(recorder);
    QTRY_COMPARE_WITH_TIMEOUT(other.inUse(), Known::Yes, kDeadlineMs);

    // The same stream seen by a watch that takes the recorder for its own process.
    MicrophoneWatch self(m_server, recorder->processId());
    QTRY_COMPARE_WITH_TIMEOUT(self.inUse(), Known::No, kDeadlineMs);
    QCOMPARE(other.inUse(), Known::Yes);
}

void tst_MicrophoneWatch::noServerIsUnknown()
{
    MicrophoneWatch watch(QStringLiteral("unix:") + m_dir->filePath(QStringLiteral("absent")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.failures() >= 1, kDeadlineMs);
    QCOMPARE(watch.inUse(), Known::Unknown);
}

void tst_MicrophoneWatch::lostServerIsUnknown()
{
    MicrophoneWatch watch(m_server);
    QProcess *recorder = record();
    QVERIFY(recorder);
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Yes, kDeadlineMs);

    m_daemon->kill();
    QVERIFY(m_daemon->waitForFinished());
    // A call may still run; we just cannot tell any more.
    QTRY_COMPARE_WITH_TIMEOUT(watch.inUse(), Known::Unknown, kDeadlineMs);
    QVERIFY(watch.failures() >= 1);
}

QTEST_GUILESS_MAIN(tst_MicrophoneWatch)
#include "tst_MicrophoneWatch.moc"
