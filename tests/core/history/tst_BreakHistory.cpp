#include "core/history/BreakHistory.h"

#include "FakeClock.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

Q_DECLARE_METATYPE(HistoryEvent)
Q_DECLARE_METATYPE(HistoryCounts)

// Counts in a failure message.
char *toString(const HistoryCounts &c)
{
    return QTest::toString(QStringLiteral("taken %1, early %2, skipped %3, postponed %4, natural %5")
                               .arg(c.taken).arg(c.takenEarly).arg(c.skipped).arg(c.postponed).arg(c.natural));
}

using Kind = HistoryEvent::Kind;
using Type = HistoryEvent::Type;

namespace {

constexpr qint64 HourMs = 60 * 60 * 1000;
constexpr qint64 MinuteMs = 60 * 1000;

// A history of its own in a temporary folder, on a clock that moves when the test says.
struct Fixture
{
    explicit Fixture(const QDateTime &start = QDateTime(QDate(2026, 3, 2), QTime(9, 16, 40), Qt::UTC),
                     int days = 365)
        : clock(start)
        , path(dir.filePath(QStringLiteral("state/palvora/history.db")))
        , history(std::make_unique<BreakHistory>(clock, path, days))
        , failures(history.get(), &BreakHistory::failed)
    {
    }

    QTemporaryDir dir;
    FakeClock clock;
    QString path;
    std::unique_ptr<BreakHistory> history;
    QSignalSpy failures;
};

qint64 durationMs(const QString &text)
{
    const qint64 n = text.chopped(1).toLongLong();
    switch (text.back().toLatin1()) {
    case 'h':
        return n * HourMs;
    case 'm':
        return n * MinuteMs;
    default:
        return n * 1000;
    }
}

// Plays a day written as steps separated by ";":
//   +90m             the clock moves on
//   start, quit, pause, resume
//   sleep 30m        the machine sleeps that long; the sleep is recorded on waking
//   away break 10m   away that long, counted as a natural break of the kind
//   break ran-out 5m a break of the kind starts and ends that way after that long
//   skip short, postpone break
void play(Fixture &f, const QString &script)
{
    for (const QString &rawStep : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = rawStep.trimmed().split(QLatin1Char(' '));
        const auto kind = [&](int i) { return *HistoryCodes::kind(w.at(i)); };
        if (w[0].startsWith(QLatin1Char('+'))) {
            f.clock.advance(durationMs(w[0].mid(1)));
        } else if (w[0] == QLatin1String("start")) {
            f.history->record(HistoryEvent::of(Type::ProgramStart));
        } else if (w[0] == QLatin1String("quit")) {
            f.history->record(HistoryEvent::of(Type::ProgramQuit));
        } else if (w[0] == QLatin1String("pause")) {
            f.history->record(HistoryEvent::of(Type::Paused));
        } else if (w[0] == QLatin1String("resume")) {
            f.history->record(HistoryEvent::of(Type::Resumed));
        } else if (w[0] == QLatin1String("sleep")) {
            f.clock.suspend(durationMs(w[1]));
            f.history->record(HistoryEvent::sleep(durationMs(w[1]) / 1000));
        } else if (w[0] == QLatin1String("away")) {
            f.clock.advance(durationMs(w[2]));
            f.history->record(HistoryEvent::naturalBreak(kind(1), durationMs(w[2]) / 1000));
        } else if (w[0] == QLatin1String("skip")) {
            f.history->record(HistoryEvent::of(Type::Skipped, kind(1)));
        } else if (w[0] == QLatin1String("postpone")) {
            f.history->record(HistoryEvent::of(Type::Postponed, kind(1)));
        } else {
            QCOMPARE_EQ(w.size(), 3);
            f.history->record(HistoryEvent::started(kind(0), HistoryEvent::Start::Due));
            f.clock.advance(durationMs(w[2]));
            f.history->record(HistoryEvent::ended(kind(0), *HistoryCodes::end(w[1]),
                                                  durationMs(w[2]) / 1000));
        }
    }
}

HistoryCounts countsOf(int taken, int early, int skipped, int postponed, int natural)
{
    return HistoryCounts{taken, early, skipped, postponed, natural};
}

// A connection of the test's own beside the history's, as an SQLite shell would be.
class RawFile
{
public:
    explicit RawFile(const QString &path)
        : m_name(QStringLiteral("raw-") + path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawFile()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    bool exec(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql);
    }
    qint64 rows() const { return value(QStringLiteral("SELECT count(*) FROM events")).toLongLong(); }

private:
    QString m_name;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sqliteDriverMapped()
{
    return fileBytes(QStringLiteral("/proc/self/maps")).contains("libqsqlite");
}

HistoryDay emptyDay(QDate date)
{
    HistoryDay day;
    day.day = date;
    return day;
}

const QString FailurePrefix = QStringLiteral("The break history cannot be written: ");
const QString FailureSuffix = QStringLiteral("; breaks go on without it");

} // namespace

class tst_BreakHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void driverLoadsOnFirstEvent();
    void eventsAreStoredAsCodes_data();
    void eventsAreStoredAsCodes();
    void fileHasSchemaVersionAndWal();
    void noHistoryWritesNothing();
    void counts_data();
    void counts();
    void timeAtComputer_data();
    void timeAtComputer();
    void dayBoundarySplitsTimeAndCounts();
    void daysFollowTheZone_data();
    void daysFollowTheZone();
    void rowsOfALaterVersionArePassedOver();
    void pruneDropsOldEventsOncePerDay();
    void unusableFileIsReportedOnce_data();
    void unusableFileIsReportedOnce();
    void lockedFileLosesOnlyThatEvent();
    void csvQuotesAndUtcTimes();
    void historiesAreApart();
};

// The SQL driver (and SQLite) must cost the resident program nothing until it has something
// to write: a history made at start and never used must not load them. First in this file,
// before any other test loads the driver into the process.
void tst_BreakHistory::driverLoadsOnFirstEvent()
{
    Fixture f;
    QVERIFY(!sqliteDriverMapped());
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    QCOMPARE(f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total, emptyDay(QDate(2026, 3, 2)));
    QVERIFY(!sqliteDriverMapped());
    QVERIFY(!QFileInfo::exists(f.path));

    f.history->record(HistoryEvent::of(Type::ProgramStart));
    QVERIFY(sqliteDriverMapped());
    QVERIFY(QFileInfo::exists(f.path));
    QCOMPARE(f.failures.count(), 0);
}

// The file holds short stable codes: renaming one would leave every older file unreadable.
void tst_BreakHistory::eventsAreStoredAsCodes_data()
{
    QTest::addColumn<HistoryEvent>("event");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QVariant>("how");
    QTest::addColumn<QVariant>("seconds");
    using E = HistoryEvent;
    const QVariant none;
    const auto text = [](const char *s) { return QVariant(QString::fromLatin1(s)); };
    QTest::newRow("break due") << E::of(Type::Due, Kind::Break) << "due" << text("break") << none << none;
    QTest::newRow("short break due") << E::of(Type::Due, Kind::Short) << "due" << text("short") << none << none;
    QTest::newRow("notice") << E::of(Type::NoticeShown, Kind::Break) << "notice" << text("break") << none << none;
    QTest::newRow("started when due") << E::started(Kind::Break, E::Start::Due) << "started" << text("break") << text("due") << none;
    QTest::newRow("started now") << E::started(Kind::Short, E::Start::StartNow) << "started" << text("short") << text("start-now") << none;
    QTest::newRow("started from tray") << E::started(Kind::Break, E::Start::Tray) << "started" << text("break") << text("tray") << none;
    QTest::newRow("started by command") << E::started(Kind::Break, E::Start::CommandLine) << "started" << text("break") << text("command-line") << none;
    QTest::newRow("ran out") << E::ended(Kind::Break, E::End::RanOut, 300) << "ended" << text("break") << text("ran-out") << QVariant(300);
    QTest::newRow("closed") << E::ended(Kind::Break, E::End::Close, 12) << "ended" << text("break") << text("close") << QVariant(12);
    QTest::newRow("escape") << E::ended(Kind::Short, E::End::Escape, 3) << "ended" << text("short") << text("escape") << QVariant(3);
    QTest::newRow("lock") << E::ended(Kind::Break, E::End::Lock, 100) << "ended" << text("break") << text("lock") << QVariant(100);
    QTest::newRow("quit") << E::ended(Kind::Break, E::End::Quit, 7) << "ended" << text("break") << text("quit") << QVariant(7);
    QTest::newRow("skipped") << E::of(Type::Skipped, Kind::Short) << "skipped" << text("short") << none << none;
    QTest::newRow("postponed") << E::of(Type::Postponed, Kind::Break) << "postponed" << text("break") << none << none;
    QTest::newRow("held locked") << E::held(Kind::Break, E::Hold::Locked, 90) << "held" << text("break") << text("locked") << QVariant(90);
    QTest::newRow("held fullscreen") << E::held(Kind::Break, E::Hold::Fullscreen, 1) << "held" << text("break") << text("fullscreen") << QVariant(1);
    QTest::newRow("held dnd") << E::held(Kind::Short, E::Hold::DoNotDisturb, 2) << "held" << text("short") << text("dnd") << QVariant(2);
    QTest::newRow("held meeting") << E::held(Kind::Break, E::Hold::Meeting, 3600) << "held" << text("break") << text("meeting") << QVariant(3600);
    QTest::newRow("natural") << E::naturalBreak(Kind::Break, 640) << "natural" << text("break") << none << QVariant(640);
    QTest::newRow("paused") << E::of(Type::Paused) << "paused" << none << none << none;
    QTest::newRow("resumed") << E::of(Type::Resumed) << "resumed" << none << none << none;
    QTest::newRow("sleep") << E::sleep(5400) << "sleep" << none << none << QVariant(5400);
    QTest::newRow("program start") << E::of(Type::ProgramStart) << "program-start" << none << none << none;
    QTest::newRow("program quit") << E::of(Type::ProgramQuit) << "program-quit" << none << none << none;
}

void tst_BreakHistory::eventsAreStoredAsCodes()
{
    QFETCH(HistoryEvent, event);
    QFETCH(QString, code);
    QFETCH(QVariant, kind);
    QFETCH(QVariant, how);
    QFETCH(QVariant, seconds);

    Fixture f;
    f.history->record(HistoryEvent::of(Type::ProgramStart));
    f.clock.advance(1500);
    f.history->record(event);
    QCOMPARE(f.failures.count(), 0);

    RawFile raw(f.path);
    QCOMPARE(raw.rows(), 2);
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("raw-") + f.path));
    QVERIFY(q.exec(QStringLiteral("SELECT id, at, event, kind, how, seconds FROM events ORDER BY id DESC LIMIT 1")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 2);
    QCOMPARE(q.value(1).toLongLong(), f.clock.nowUtc().toMSecsSinceEpoch());
    QCOMPARE(q.value(2).toString(), code);
    QCOMPARE(q.value(3).isNull(), kind.isNull());
    QCOMPARE(q.value(3).toString(), kind.toString());
    QCOMPARE(q.value(4).isNull(), how.isNull());
    QCOMPARE(q.value(4).toString(), how.toString());
    QCOMPARE(q.value(5).isNull(), seconds.isNull());
    QCOMPARE(q.value(5).toLongLong(), seconds.toLongLong());
}

// A reader of a later version tells the layout by PRAGMA user_version; without WAL every
// event would wait for the history window's reads.
void tst_BreakHistory::fileHasSchemaVersionAndWal()
{
    Fixture f;
    f.history->record(HistoryEvent::of(Type::ProgramStart));
    RawFile raw(f.path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), BreakHistory::SchemaVersion);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(f.failures.count(), 0);
}

// HistoryDays=0: someone who wants no history gets no file, not even a folder.
void tst_BreakHistory::noHistoryWritesNothing()
{
    Fixture f(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), 0);
    play(f, QStringLiteral("start; +1h; break ran-out 5m; skip break; +1h; quit"));
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QVERIFY(f.history->exportCsv(csv));
    QCOMPARE(csv.data(), QByteArray("order,time_utc,event,kind,how,seconds\r\n"));
    QCOMPARE(f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total.breaks, HistoryCounts());
    QVERIFY(!QFileInfo::exists(QFileInfo(f.path).absolutePath()));
    QCOMPARE(f.failures.count(), 0);

    // Turned on during the run, it starts from the next event.
    f.history->setDays(30);
    play(f, QStringLiteral("skip short"));
    QVERIFY(QFileInfo::exists(f.path));
    QCOMPARE(RawFile(f.path).rows(), 1);
}

// Each break's fate lands in one count of its own kind: a break closed early is not taken, a
// short break is not a picture break.
void tst_BreakHistory::counts_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<HistoryCounts>("breaks");
    QTest::addColumn<HistoryCounts>("shortBreaks");

    QTest::newRow("ran out: taken") << "break ran-out 5m" << countsOf(1, 0, 0, 0, 0) << HistoryCounts();
    QTest::newRow("lock: taken, the person left") << "break lock 2m" << countsOf(1, 0, 0, 0, 0) << HistoryCounts();
    QTest::newRow("close: early") << "break close 40s" << countsOf(0, 1, 0, 0, 0) << HistoryCounts();
    QTest::newRow("escape: early") << "break escape 3s" << countsOf(0, 1, 0, 0, 0) << HistoryCounts();
    QTest::newRow("quit: early") << "break quit 1m" << countsOf(0, 1, 0, 0, 0) << HistoryCounts();
    QTest::newRow("skipped") << "skip break" << countsOf(0, 0, 1, 0, 0) << HistoryCounts();
    QTest::newRow("postponed twice, then taken")
        << "postpone break; +5m; postpone break; +5m; break ran-out 5m" << countsOf(1, 0, 0, 2, 0) << HistoryCounts();
    QTest::newRow("natural") << "away break 10m" << countsOf(0, 0, 0, 0, 1) << HistoryCounts();
    QTest::newRow("short breaks apart")
        << "short ran-out 20s; +20m; short escape 4s; skip short; postpone short; away short 1m"
        << HistoryCounts() << countsOf(1, 1, 1, 1, 1);
    QTest::newRow("a mixed day")
        << "break ran-out 5m; +1h; skip break; +1h; short ran-out 20s; break close 10s; away break 6m"
        << countsOf(1, 1, 1, 0, 1) << countsOf(1, 0, 0, 0, 0);
}

void tst_BreakHistory::counts()
{
    QFETCH(QString, day);
    QFETCH(HistoryCounts, breaks);
    QFETCH(HistoryCounts, shortBreaks);

    Fixture f;
    play(f, QStringLiteral("start; +30m; ") + day + QStringLiteral("; +10m; quit"));
    const HistorySummary s = f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2));
    QCOMPARE(s.days.size(), 1);
    QCOMPARE(s.days[0].breaks, breaks);
    QCOMPARE(s.days[0].shortBreaks, shortBreaks);
    QCOMPARE(s.total.breaks, breaks);
    QCOMPARE(s.total.shortBreaks, shortBreaks);
    QCOMPARE(f.failures.count(), 0);
}

// What counts as time at the computer and what ends a stretch without a break.
void tst_BreakHistory::timeAtComputer_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<qint64>("atComputerMs");
    QTest::addColumn<qint64>("longestMs");

    QTest::newRow("one run") << "start; +2h; quit" << 2 * HourMs << 2 * HourMs;
    QTest::newRow("paused time is not at the computer, and a pause rests")
        << "start; +1h; pause; +30m; resume; +70m; quit" << 130 * MinuteMs << 70 * MinuteMs;
    QTest::newRow("asleep")
        << "start; +1h; sleep 30m; +50m; quit" << 110 * MinuteMs << 60 * MinuteMs;
    QTest::newRow("away as long as a break rests")
        << "start; +1h; away break 10m; +40m; quit" << 100 * MinuteMs << 60 * MinuteMs;
    QTest::newRow("away as long as a short break does not rest")
        << "start; +1h; away short 1m; +40m; quit" << 100 * MinuteMs << 100 * MinuteMs;
    QTest::newRow("a break taken rests, one closed early does not")
        << "start; +50m; break ran-out 5m; +50m; break close 1m; +50m; quit" << 150 * MinuteMs << 100 * MinuteMs;
    QTest::newRow("a short break does not rest")
        << "start; +20m; short ran-out 20s; +20m; quit" << 40 * MinuteMs << 40 * MinuteMs;
    QTest::newRow("the run still going counts up to now") << "start; +3h" << 3 * HourMs << 3 * HourMs;
    QTest::newRow("a run without its quit ends with its last event")
        << "start; +1h; skip break; +5h; start; +45m; quit" << 105 * MinuteMs << 60 * MinuteMs;
    QTest::newRow("longest of several") << "start; +40m; break ran-out 5m; +80m; break lock 5m; +30m; quit"
                                        << 150 * MinuteMs << 80 * MinuteMs;
}

void tst_BreakHistory::timeAtComputer()
{
    QFETCH(QString, day);
    QFETCH(qint64, atComputerMs);
    QFETCH(qint64, longestMs);

    Fixture f(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC));
    play(f, day);
    const HistorySummary s = f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2));
    QCOMPARE(s.days[0].atComputerMs, atComputerMs);
    QCOMPARE(s.days[0].longestStretchMs, longestMs);
    QCOMPARE(s.total.atComputerMs, atComputerMs);
    QCOMPARE(s.total.longestStretchMs, longestMs);
}

// Events go to the local day they happened on, time at the computer is split at midnight,
// and a stretch belongs to the day it ended on, whole.
void tst_BreakHistory::dayBoundarySplitsTimeAndCounts()
{
    Fixture f(QDateTime(QDate(2026, 3, 2), QTime(22, 0), Qt::UTC));
    play(f, QStringLiteral("start; +90m; skip break; +60m; skip break; postpone short; +30m; quit"));
    const HistorySummary s = f.history->summary(QDate(2026, 3, 1), QDate(2026, 3, 4));
    QCOMPARE(s.days.size(), 4);
    QCOMPARE(s.days[0], emptyDay(QDate(2026, 3, 1)));
    QCOMPARE(s.days[1].day, QDate(2026, 3, 2));
    QCOMPARE(s.days[1].breaks, countsOf(0, 0, 1, 0, 0));
    QCOMPARE(s.days[1].atComputerMs, 2 * HourMs);
    QCOMPARE(s.days[1].longestStretchMs, 0);
    QCOMPARE(s.days[2].day, QDate(2026, 3, 3));
    QCOMPARE(s.days[2].breaks, countsOf(0, 0, 1, 0, 0));
    QCOMPARE(s.days[2].shortBreaks, countsOf(0, 0, 0, 1, 0));
    QCOMPARE(s.days[2].atComputerMs, HourMs);
    QCOMPARE(s.days[2].longestStretchMs, 3 * HourMs);
    QCOMPARE(s.days[3], emptyDay(QDate(2026, 3, 4)));
    QCOMPARE(s.total.day, QDate(2026, 3, 1));
    QCOMPARE(s.total.breaks, countsOf(0, 0, 2, 0, 0));
    QCOMPARE(s.total.atComputerMs, 3 * HourMs);
    QCOMPARE(s.total.longestStretchMs, 3 * HourMs);

    // A range that starts after the run began still knows it was running.
    const HistorySummary later = f.history->summary(QDate(2026, 3, 3), QDate(2026, 3, 3));
    QCOMPARE(later.total.atComputerMs, HourMs);
    QCOMPARE(later.total.longestStretchMs, 3 * HourMs);
    QCOMPARE(later.total.breaks, countsOf(0, 0, 1, 0, 0));
}

// Days are the person's local days: a day the clocks change on is 23 or 25 hours long, and in
// a zone whose clocks skip midnight the day begins at one.
void tst_BreakHistory::daysFollowTheZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<qint64>("dayHours");

    QTest::newRow("Berlin, spring") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << qint64(23);
    QTest::newRow("Berlin, autumn") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25) << qint64(25);
    QTest::newRow("Santiago skips midnight") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << qint64(23);
    QTest::newRow("Berlin, a plain day") << QByteArray("Europe/Berlin") << QDate(2026, 5, 6) << qint64(24);
}

void tst_BreakHistory::daysFollowTheZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(qint64, dayHours);

    const QTimeZone tz(zone);
    QVERIFY(tz.isValid());
    // From 23:00 the evening before to 01:00 the morning after, local time.
    const QDateTime from(day.addDays(-1), QTime(23, 0), tz);
    const QDateTime to(day.addDays(1), QTime(1, 0), tz);
    Fixture f(from.toUTC());
    f.clock.setZone(tz);
    play(f, QStringLiteral("start"));
    f.clock.advance(from.msecsTo(to));
    play(f, QStringLiteral("skip break; quit"));

    const HistorySummary s = f.history->summary(day.addDays(-1), day.addDays(1));
    QCOMPARE(s.days.size(), 3);
    QCOMPARE(s.days[0].atComputerMs, HourMs);
    QCOMPARE(s.days[1].atComputerMs, dayHours * HourMs);
    QCOMPARE(s.days[2].atComputerMs, HourMs);
    QCOMPARE(s.days[2].breaks.skipped, 1);
    QCOMPARE(s.days[2].longestStretchMs, (dayHours + 2) * HourMs);
}

// A file written by a later version may hold events and ways this one does not know: they
// are passed over, the rest still counts.
void tst_BreakHistory::rowsOfALaterVersionArePassedOver()
{
    Fixture f;
    play(f, QStringLiteral("start; +10m; break ran-out 5m"));
    {
        RawFile raw(f.path);
        const qint64 at = f.clock.nowUtc().toMSecsSinceEpoch();
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO events (at, event, kind) VALUES (%1, 'teleported', 'break')").arg(at)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO events (at, event, kind, how, seconds) VALUES (%1, 'ended', 'break', 'evaporated', 60)").arg(at)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO events (at, event, kind) VALUES (%1, 'skipped', 'long')").arg(at)));
    }
    play(f, QStringLiteral("skip break; +20m; quit"));
    const HistorySummary s = f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2));
    QCOMPARE(s.total.breaks, countsOf(1, 0, 1, 0, 0));
    QCOMPARE(s.total.shortBreaks, HistoryCounts());
    QCOMPARE(s.total.atComputerMs, 30 * MinuteMs);
    QCOMPARE(f.failures.count(), 0);
}

// Events older than HistoryDays go, on the first event of a day: not on every event, and not
// never while the program runs for weeks.
void tst_BreakHistory::pruneDropsOldEventsOncePerDay()
{
    Fixture f(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), 2);
    play(f, QStringLiteral("start; +1h; skip break"));
    RawFile raw(f.path);
    QCOMPARE(raw.rows(), 2);

    f.clock.advance(24 * HourMs);
    play(f, QStringLiteral("skip break"));
    QCOMPARE(raw.rows(), 3);

    // Three days on: the first day's events are older than two days.
    f.clock.advance(48 * HourMs);
    play(f, QStringLiteral("skip break"));
    QCOMPARE(raw.rows(), 2);

    // An old row that turns up later the same day stays until the next day's first event.
    const qint64 old = f.clock.nowUtc().addDays(-10).toMSecsSinceEpoch();
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO events (at, event) VALUES (%1, 'skipped')").arg(old)));
    play(f, QStringLiteral("+1h; skip short"));
    QCOMPARE(raw.rows(), 4);
    f.clock.advance(24 * HourMs);
    play(f, QStringLiteral("skip short"));
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM events WHERE at <= %1").arg(old)).toLongLong(), 0);
    QCOMPARE(f.failures.count(), 0);
}

// A file the history cannot use costs its events and nothing else: one message, no
// exception, and the person's file exactly as it was.
void tst_BreakHistory::unusableFileIsReportedOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("garbage bytes") << "garbage";
    QTest::newRow("a file where its folder belongs") << "folder is a file";
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("written by a later version") << "later version";
}

void tst_BreakHistory::unusableFileIsReportedOnce()
{
    QFETCH(QString, how);

    QTemporaryDir dir;
    FakeClock clock;
    QString path = dir.filePath(QStringLiteral("history.db"));
    QString kept = path; // the file that must be left as it was
    if (how == QLatin1String("garbage")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 131 + 7) % 256);
        f.write(garbage);
    } else if (how == QLatin1String("folder is a file")) {
        QFile f(dir.filePath(QStringLiteral("palvora")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        kept = f.fileName();
        path = kept + QStringLiteral("/history.db");
    } else if (how == QLatin1String("read-only")) {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        path = folder + QStringLiteral("/history.db");
    } else {
        RawFile raw(path);
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY, at INTEGER)")));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 2")));
    }
    const QByteArray before = fileBytes(kept);

    {
        BreakHistory history(clock, path, 365);
        QSignalSpy failures(&history, &BreakHistory::failed);
        for (int i = 0; i < 3; ++i) {
            QVERIFY_THROWS_NO_EXCEPTION(history.record(HistoryEvent::of(Type::Skipped, Kind::Break)));
            clock.advance(MinuteMs);
        }
        QCOMPARE(failures.count(), 1);
        const QString message = failures.at(0).at(0).toString();
        QVERIFY2(message.startsWith(FailurePrefix) && message.endsWith(FailureSuffix), qPrintable(message));
        QVERIFY2(message.size() > FailurePrefix.size() + FailureSuffix.size(), qPrintable(message));

        QCOMPARE(history.summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total.breaks, HistoryCounts());
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QVERIFY(!history.exportCsv(csv));
        QCOMPARE(failures.count(), 1);
    }
    QCOMPARE(fileBytes(kept), before);
    if (how == QLatin1String("later version"))
        QCOMPARE(RawFile(path).value(QStringLiteral("SELECT count(*) FROM events")).toLongLong(), 0);
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

// Another program holding the file loses the events of that moment, says so once, and the
// history goes on writing once the file is free.
void tst_BreakHistory::lockedFileLosesOnlyThatEvent()
{
    Fixture f;
    play(f, QStringLiteral("start"));
    RawFile raw(f.path);
    QVERIFY(raw.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO events (at, event) VALUES (0, 'other')")));
    QVERIFY_THROWS_NO_EXCEPTION(play(f, QStringLiteral("+1m; skip break; postpone break")));
    QCOMPARE(f.failures.count(), 1);
    QVERIFY(f.failures.at(0).at(0).toString().startsWith(FailurePrefix));
    QVERIFY(raw.exec(QStringLiteral("ROLLBACK")));

    play(f, QStringLiteral("+1m; skip short; quit"));
    QCOMPARE(f.failures.count(), 1);
    QCOMPARE(raw.rows(), 3);
    QCOMPARE(f.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total.shortBreaks, countsOf(0, 0, 1, 0, 0));
}

// One line per event, times in UTC whatever the zone, and a field that holds a comma, a
// quote or a line break (a later version's text) quoted as RFC 4180 has it.
void tst_BreakHistory::csvQuotesAndUtcTimes()
{
    Fixture f(QDateTime(QDate(2026, 7, 1), QTime(23, 30), Qt::UTC));
    f.clock.setZone(QTimeZone("Europe/Berlin"));
    play(f, QStringLiteral("start; +1m; break ran-out 5m"));
    {
        RawFile raw(f.path);
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO events (at, event, kind, how) VALUES (1782949800123, 'held', 'break', 'a,\"b\"\nc')")));
    }
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QVERIFY(f.history->exportCsv(csv));
    QCOMPARE(csv.data(), QByteArray("order,time_utc,event,kind,how,seconds\r\n"
                                    "1,2026-07-01T23:30:00.000Z,program-start,,,\r\n"
                                    "2,2026-07-01T23:31:00.000Z,started,break,due,\r\n"
                                    "3,2026-07-01T23:36:00.000Z,ended,break,ran-out,300\r\n"
                                    "4,2026-07-01T23:50:00.123Z,held,break,\"a,\"\"b\"\"\nc\",\r\n"));
}

// Two histories in one process (the resident program's and a test's, or a window's) each
// have a connection of their own, and neither leaves one behind.
void tst_BreakHistory::historiesAreApart()
{
    Fixture a;
    Fixture b;
    play(a, QStringLiteral("start; skip break"));
    play(b, QStringLiteral("start; postpone break; postpone break"));
    QCOMPARE(QSqlDatabase::connectionNames().size(), 2);
    QCOMPARE(a.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total.breaks, countsOf(0, 0, 1, 0, 0));
    QCOMPARE(b.history->summary(QDate(2026, 3, 2), QDate(2026, 3, 2)).total.breaks, countsOf(0, 0, 0, 2, 0));
    a.history.reset();
    b.history.reset();
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

QTEST_GUILESS_MAIN(tst_BreakHistory)
#include "tst_BreakHistory.moc"
