#include "core/settings/IniFile.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const auto fileBytes = &TestEnvironment::fileBytes;
const auto writeBytes = &TestEnvironment::writeBytes;

QString writerPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/settings_iniwriter.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/settings_iniwriter");
#endif
}

// A hand-kept file: comments, unknown keys, another section after ours. Large enough that
// writing it takes a moment, so that kills land in the middle of writes too.
QByteArray seedFile()
{
    QByteArray seed = "; kept by hand\n[PROGRAM]\nDirImage=/p/\nUnknown = stays \n# note\n\n[Other]\n";
    for (int i = 0; i < 1500; ++i)
        seed += "Filler" + QByteArray::number(i) + "=" + QByteArray(32, char('a' + i % 26)) + "\n";
    seed += "; tail without line end";
    return seed;
}

// The file's lines without those of the given keys, joined again: what must equal the seed.
QByteArray withoutKeys(const QByteArray &content, const QList<QByteArray> &keys)
{
    QByteArray rest;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool skip = false;
        for (const QByteArray &key : keys)
            skip = skip || lines[i].startsWith(key + '=');
        if (skip)
            continue;
        rest += lines[i];
        if (i + 1 < lines.size())
            rest += '\n';
    }
    return rest;
}

int countLines(const QByteArray &content, const QByteArray &prefix)
{
    int n = 0;
    for (const QByteArray &line : content.split('\n'))
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// These tests are about locking and whole-file replacement, not about the disk: on a busy
// machine three fsyncs per write make hundreds of writes take far too long, so the files go on
// a RAM file system when there is one (renames and O_TMPFILE behave the same there).
class WorkDir
{
public:
    WorkDir()
        : m_ram(QStringLiteral("/dev/shm/palvora-settings-XXXXXX"))
    {
        m_path = m_ram.isValid() ? m_ram.path() : m_env.scratch();
    }
    const QString &path() const { return m_path; }

private:
    TestEnvironment m_env;
    QTemporaryDir m_ram;
    QString m_path;
};

QStringList entriesOf(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Files a user keeps beside Palvora.ini, several named the way temp files of other writers
// are named. A write never removes any of them.
QStringList userFileNames()
{
    QStringList names{QStringLiteral("Palvora.ini.Backup"), QStringLiteral("Palvora.ini.Copy01"),
                      QStringLiteral("Palvora.ini.2024Q1"), QStringLiteral("Palvora.ini.backup"),
                      QStringLiteral("Palvora.ini.202405"), QStringLiteral("Palvora.ini.Ab3xYz"),
                      QStringLiteral("Palvora.ini.QWERTY"), QStringLiteral("Palvora.ini.a1b2c3"),
                      QStringLiteral("Palvora.ini.Ab3xYz7"), QStringLiteral("Palvora.ini.Ab-xYz"),
                      QStringLiteral("Palvora.ini~"), QStringLiteral(".Palvora.ini.swp"),
                      QStringLiteral("Palvora.ini.palvora-new"), QStringLiteral("Palvora.ini.lock.bak"),
                      QStringLiteral("Other.ini.Ab3xYz")};
    // Six random letters, as a temp file name would end.
    QRandomGenerator random(1312);
    for (int i = 0; i < 8; ++i) {
        QString name = QStringLiteral("Palvora.ini.");
        for (int k = 0; k < 6; ++k) {
            const int c = random.bounded(52);
            name += QLatin1Char(static_cast<char>(c < 26 ? 'a' + c : 'A' + c - 26));
        }
        names << name;
    }
    names.removeDuplicates();
#ifdef Q_OS_WIN
    // Names that differ in case alone are one file there.
    QStringList distinct;
    for (const QString &name : std::as_const(names)) {
        if (!distinct.contains(name, Qt::CaseInsensitive))
            distinct << name;
    }
    names = distinct;
#endif
    return names;
}

} // namespace

class tst_IniConcurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parallelWritersLoseNothing();
    void killedLockHolderDoesNotBlock();
    void lockOfWriterKilledBeforeItsPidIsCleared();
    void liveLockIsNeverTaken();
    void killedWritersNeverTearTheFile();
};

void tst_IniConcurrency::initTestCase()
{
    QVERIFY2(QFileInfo(writerPath()).isExecutable(), qPrintable(writerPath()));
}

void tst_IniConcurrency::parallelWritersLoseNothing()
{
    const WorkDir work;
    const QString path = work.path() + QStringLiteral("/Palvora.ini");
    const QByteArray seed = seedFile();
    QVERIFY(writeBytes(path, seed));

    const QList<QByteArray> keys{"W1", "W2", "W3", "W4"};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QByteArray &key : keys) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(writerPath(), {QStringLiteral("write"), path, QString::fromLatin1(key),
                                      QStringLiteral("200")});
        QVERIFY(process->waitForStarted());
        writers.push_back(std::move(process));
    }

    // Readers take no lock: whatever moment they look, they see a whole file.
    int looks = 0;
    for (;;) {
        bool running = false;
        for (auto &w : writers) {
            if (w->state() != QProcess::NotRunning && !w->waitForFinished(1))
                running = true;
        }
        const QByteArray now = fileBytes(path);
        QCOMPARE(withoutKeys(now, keys), seed);
        ++looks;
        if (!running)
            break;
    }
    qDebug("looked at the file %d times during the writes", looks);

    for (auto &w : writers) {
        QCOMPARE(w->exitStatus(), QProcess::NormalExit);
        QCOMPARE(w->exitCode(), 0);
    }
    const QByteArray final = fileBytes(path);
    QCOMPARE(withoutKeys(final, keys), seed);
    const IniFile ini(path);
    for (const QByteArray &key : keys) {
        QCOMPARE(countLines(final, key + '='), 1);
        QCOMPARE(ini.readString("PROGRAM", key, "<missing>"), QByteArray("200"));
    }
    QCOMPARE(entriesOf(work.path()), QStringList{QStringLiteral("Palvora.ini")});
}

void tst_IniConcurrency::killedLockHolderDoesNotBlock()
{
    // A writer killed while it held the lock: the next write goes ahead at once. The files
    // beside Palvora.ini are the user's, whatever their names look like, and stay.
    const WorkDir work;
    const QString dir = work.path();
    const QString path = dir + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, "[PROGRAM]\nk=1\n"));
    const QStringList kept = userFileNames();
    for (const QString &name : kept)
        QVERIFY(writeBytes(dir + QLatin1Char('/') + name, "[PROGRAM]\nk=torn"));

    QProcess holder;
    holder.start(writerPath(), {QStringLiteral("hold"), path});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    QVERIFY(QFile::exists(path + QStringLiteral(".lock")));
    holder.kill();
    QVERIFY(holder.waitForFinished());

    IniFile ini(path);
    ini.setLockTimeout(5000);
    QVERIFY2(ini.writeString("PROGRAM", "k", "2"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nk=2\n"));
    QStringList expected = kept;
    expected << QStringLiteral("Palvora.ini");
    expected.sort();
    QCOMPARE(entriesOf(dir), expected);
}

void tst_IniConcurrency::lockOfWriterKilledBeforeItsPidIsCleared()
{
    // An empty lock file that nobody holds: its writer died before it wrote its PID. Waiting
    // for it to grow stale (3 s) would run past this write's wait of 2 s.
    const WorkDir work;
    const QString path = work.path() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path + QStringLiteral(".lock"), QByteArray()));
    IniFile ini(path);
    ini.setLockTimeout(2000);
    QVERIFY2(ini.writeString("PROGRAM", "k", "v"), qPrintable(ini.errorString()));
    QCOMPARE(entriesOf(work.path()), QStringList{QStringLiteral("Palvora.ini")});
}

void tst_IniConcurrency::liveLockIsNeverTaken()
{
    const WorkDir work;
    const QString path = work.path() + QStringLiteral("/Palvora.ini");
    QVERIFY(writeBytes(path, "[PROGRAM]\nk=1\n"));
    QProcess holder;
    holder.start(writerPath(), {QStringLiteral("hold"), path});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    IniFile ini(path);
    ini.setLockTimeout(1000);
    QVERIFY(!ini.writeString("PROGRAM", "k", "2"));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nk=1\n"));
    QVERIFY(QFile::exists(path + QStringLiteral(".lock")));

    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY2(ini.writeString("PROGRAM", "k", "2"), qPrintable(ini.errorString()));
    QCOMPARE(fileBytes(path), QByteArray("[PROGRAM]\nk=2\n"));
}

void tst_IniConcurrency::killedWritersNeverTearTheFile()
{
    const WorkDir work;
    const QString dir = work.path();
    const QString path = dir + QStringLiteral("/Palvora.ini");
    const QByteArray seed = seedFile();
    QVERIFY(writeBytes(path, seed));
    QStringList expectedEntries = userFileNames();
    for (const QString &name : expectedEntries)
        QVERIFY(writeBytes(dir + QLatin1Char('/') + name, "mine"));
    expectedEntries << QStringLiteral("Palvora.ini");
    expectedEntries.sort();
    const QList<QByteArray> keys{"Loop", "Next"};
    QRandomGenerator random(4711);

    for (int round = 0; round < 50; ++round) {
        const QByteArray where = "round " + QByteArray::number(round);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(writerPath(), {QStringLiteral("loop"), path, QStringLiteral("Loop"),
                                    QStringLiteral("1500")});
        QVERIFY2(writer.waitForStarted(), where);
        QVERIFY2(writer.waitForReadyRead(30000), where);
        QThread::usleep(random.bounded(20000));
        writer.kill();
        QVERIFY2(writer.waitForFinished(), where);
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        // Whole, parsable, every key there: the seed plus exactly one line of each of ours.
        const QByteArray now = fileBytes(path);
        QVERIFY2(withoutKeys(now, keys) == seed, where);
        QCOMPARE(countLines(now, "Loop="), 1);
        const IniFile snapshot(path);
        const QByteArray loop = snapshot.readString("PROGRAM", "Loop", "<missing>");
        QVERIFY2(loop.endsWith('-' + QByteArray(1500, 'p')), where);
        QCOMPARE(snapshot.readString("PROGRAM", "DirImage", "<missing>"), QByteArray("/p/"));
        QCOMPARE(snapshot.readString("Other", "Filler1499", "<missing>"), QByteArray(32, char('a' + 1499 % 26)));

        // The next writer gets past the dead one's lock and leaves nothing of it behind: at
        // most the one private name survived the kill, and this write removes it. The user's
        // files are all still there.
        IniFile next(path);
        QVERIFY2(next.writeString("PROGRAM", "Next", QByteArray::number(round)),
                 qPrintable(next.errorString()));
        QCOMPARE(IniFile(path).readString("PROGRAM", "Next", ""), QByteArray::number(round));
        QCOMPARE(IniFile(path).readString("PROGRAM", "Loop", ""), loop);
        QCOMPARE(entriesOf(dir), expectedEntries);
        for (const QString &name : userFileNames())
            QCOMPARE(fileBytes(dir + QLatin1Char('/') + name), QByteArray("mine"));
    }
}

QTEST_GUILESS_MAIN(tst_IniConcurrency)
#include "tst_IniConcurrency.moc"
