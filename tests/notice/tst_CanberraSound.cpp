#include "notice/linux/CanberraSound.h"
#include "PulseTesting.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// The real libcanberra against a real sound server: a PulseAudio daemon of the test's own with
// a null sink for speakers, and parec recording that sink's monitor, which hears what was
// played. GNOME's settings come from GLib's memory backend, at their defaults (event sounds
// on); the sound theme is the installed freedesktop one.

namespace {

constexpr int kDeadlineMs = 20000;

QMutex soundLinesMutex;
QStringList soundLines;
QtMessageHandler previousHandler = nullptr;

// libcanberra reports from a thread of its own.
void collectSoundLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && std::strcmp(context.category, "palvora.sound") == 0) {
        const QMutexLocker lock(&soundLinesMutex);
        soundLines << text;
    } else if (previousHandler) {
        previousHandler(type, context, text);
    }
}

QStringList loggedSoundLines()
{
    const QMutexLocker lock(&soundLinesMutex);
    return soundLines;
}

// Whether a libcanberra backend (its sound server or ALSA driver) is mapped into this process.
bool backendLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/libcanberra-0.30/");
}

} // namespace

Q_DECLARE_METATYPE(EventSound::Event)

class tst_CanberraSound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void nothingLoadsBeforeTheFirstSound();
    void soundReachesTheSpeakers_data();
    void soundReachesTheSpeakers();
    void desktopWithEventSoundsOffIsSilent();
    void noSoundServerIsQuiet();

private:
    QProcess *start(const QString &program, const QStringList &args);
    // Records the null sink's monitor; fails the test unless the server lists the recording.
    void listen();
    int recordingStreams();
    bool heardSomething() const { return m_heard; }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_server;
    QList<QProcess *> m_children;
    QProcess *m_recorder = nullptr;
    bool m_heard = false;
};

void tst_CanberraSound::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // libcanberra keeps a cache of the theme's files there.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_env->scratch()));
    qputenv("GSETTINGS_BACKEND", "memory");
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.sound.info=true"));
    previousHandler = qInstallMessageHandler(collectSoundLines);
}

void tst_CanberraSound::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
    m_env.reset();
}

QProcess *tst_CanberraSound::start(const QString &program, const QStringList &args)
{
    auto *child = new QProcess(this);
    child->setProcessEnvironment(PulseTesting::environment(m_dir->path()));
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(program, args);
    m_children.append(child);
    return child->waitForStarted() ? child : nullptr;
}

int tst_CanberraSound::recordingStreams()
{
    return PulseTesting::recordingStreams(m_server, kDeadlineMs);
}

void tst_CanberraSound::listen()
{
    m_recorder = start(QStringLiteral("parec"),
                       {QStringLiteral("--server=") + m_server, QStringLiteral("-d"),
                        QStringLiteral("speakers.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                        QStringLiteral("--rate=48000"),
                        // With the default latency of seconds, the null sink renders that far
                        // ahead into its monitor and a short sound that comes meanwhile is
                        // rewound out of what the recording already has.
                        QStringLiteral("--latency-msec=20")});
    QVERIFY(m_recorder);
    connect(m_recorder, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray bytes = m_recorder->readAllStandardOutput();
        // Whole samples only matter for loudness; a split one at a read's edge does no harm.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const qint16 sample = qint16(quint16(quint8(bytes[i]))
                                         | quint16(quint16(quint8(bytes[i + 1])) << 8));
            if (std::abs(int(sample)) > 100)
                m_heard = true;
        }
    });
    // Anything played before the recording runs would go unheard.
    QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), 1, kDeadlineMs);
}

void tst_CanberraSound::init()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are needed (scripts/setup installs them)");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString socket = m_dir->filePath(QStringLiteral("native"));
    m_server = QStringLiteral("unix:") + socket;
    QProcess *daemon = start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers"),
         QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    QVERIFY(daemon);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socket).exists(), kDeadlineMs);
    // libcanberra connects where every Pulse client does; read when its context opens.
    qputenv("PULSE_SERVER", m_server.toUtf8());
    m_heard = false;
    const QMutexLocker lock(&soundLinesMutex);
    soundLines.clear();
}

void tst_CanberraSound::cleanup()
{
    for (QProcess *child : std::as_const(m_children)) {
        child->kill();
        child->waitForFinished();
        delete child;
    }
    m_children.clear();
    m_recorder = nullptr;
    m_dir.reset();
}

// The resident copy idles all day: a sound server connection and libcanberra's backends made
// at start would be held for hours before the first sound. The check is seen to bite too:
// after the first sound the backend is there.
void tst_CanberraSound::nothingLoadsBeforeTheFirstSound()
{
    QVERIFY(!backendLoaded());
    CanberraSound sound;
    QVERIFY(!backendLoaded());
    sound.play(EventSound::Event::Notice);
    QTRY_VERIFY_WITH_TIMEOUT(!loggedSoundLines().isEmpty(), kDeadlineMs);
    QVERIFY(backendLoaded());
}

void tst_CanberraSound::soundReachesTheSpeakers_data()
{
    QTest::addColumn<EventSound::Event>("event");
    QTest::addColumn<QString>("id");
    QTest::newRow("notice") << EventSound::Event::Notice << "message-new-instant";
    QTest::newRow("break end") << EventSound::Event::BreakEnd << "complete";
}

// A wrong event id, a theme not found or a context never opened: all are silence, which only
// a recording of the speakers tells from a sound.
void tst_CanberraSound::soundReachesTheSpeakers()
{
    QFETCH(EventSound::Event, event);
    QFETCH(QString, id);
    QCOMPARE(QString::fromLatin1(CanberraSound::eventId(event)), id);
    listen();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!heardSomething());

    CanberraSound sound;
    sound.play(event);
    QTRY_VERIFY_WITH_TIMEOUT(heardSomething(), kDeadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(loggedSoundLines(),
                              QStringList{QStringLiteral("sound %1 played").arg(id)}, kDeadlineMs);
}

// GNOME's "Event sounds" off silences every program's event sounds: ours too.
void tst_CanberraSound::desktopWithEventSoundsOffIsSilent()
{
    // The memory backend holds what this process writes, for this process alone.
    GSettings *settings = g_settings_new("org.gnome.desktop.sound");
    g_settings_set_boolean(settings, "event-sounds", FALSE);
    {
        CanberraSound sound;
        sound.play(EventSound::Event::Notice);
    }
    g_settings_reset(settings, "event-sounds");
    g_object_unref(settings);
    QCOMPARE(loggedSoundLines(),
             QStringList{QStringLiteral("sound message-new-instant not played: event sounds are "
                                        "off in the desktop's settings")});
}

void tst_CanberraSound::noSoundServerIsQuiet()
{
    qputenv("PULSE_SERVER", ("unix:" + m_dir->filePath(QStringLiteral("absent"))).toUtf8());
    {
        CanberraSound sound;
        sound.play(EventSound::Event::BreakEnd);
        // Gone with the sound object: a worker that hung on a missing server would hang here.
    }
    QTRY_VERIFY_WITH_TIMEOUT(!loggedSoundLines().isEmpty(), kDeadlineMs);
    const QStringList lines = loggedSoundLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.constFirst().startsWith(QLatin1String("sound complete not played: ")),
             qPrintable(lines.constFirst()));
}

QTEST_GUILESS_MAIN(tst_CanberraSound)
#include "tst_CanberraSound.moc"
