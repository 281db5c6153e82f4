#include "core/history/BreakHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;

// The field as RFC 4180 has it: quoted where it holds a quote, a comma or a line break.
QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('"') || bytes.contains(',') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

} // namespace

BreakHistory::BreakHistory(const Clock &clock, const QString &path, int days, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_path(path)
    // Qt's connections are named process-wide: two histories (a test's, a window's) must
    // not share one.
    , m_connection(QStringLiteral("palvora-history-%1").arg(quintptr(this), 0, 16))
    , m_days(days)
{
}

BreakHistory::~BreakHistory()
{
    if (m_state == State::Closed)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString BreakHistory::defaultPath()
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"))
        + QStringLiteral("/Palvora/history.db");
#else
    // The XDG base directory rules ignore a relative path.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/palvora/history.db");
#endif
}

void BreakHistory::setDays(int days)
{
    m_days = days;
    // A new length is applied with the next event.
    m_prunedOn = QDate();
}

void BreakHistory::fail(const QString &reason)
{
    m_problem = reason;
    if (m_reported)
        return;
    m_reported = true;
    Q_EMIT failed(tr("The break history cannot be written: %1; breaks go on without it").arg(reason));
}

bool BreakHistory::open(bool create)
{
    if (m_state == State::Open)
        return reopen();
    if (m_state == State::Broken)
        return false;
    if (!create && !QFileInfo::exists(m_path))
        return false;

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_state = State::Broken;
        fail(tr("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // The driver, and SQLite with it, load here: on the first event of a run, not at start.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_state = State::Broken;
    if (!db.isValid()) {
        fail(tr("Qt's SQLite driver is missing"));
        return false;
    }
    db.setDatabaseName(m_path);
    // Another program holding the file (an SQLite shell) costs an event, never a break's
    // time: wait for it only briefly.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    if (!db.open()) {
        fail(tr("%1 cannot be opened (%2)").arg(QDir::toNativeSeparators(m_path), db.lastError().text()));
        return false;
    }
    if (!prepareSchema(db)) {
        db.close();
        return false;
    }
    m_state = State::Open;
    return reopen();
}

bool BreakHistory::reopen()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen() && !db.open()) {
        fail(tr("%1 cannot be opened (%2)").arg(QDir::toNativeSeparators(m_path), db.lastError().text()));
        return false;
    }
    // NORMAL syncs at checkpoints, not at each event: a power cut may cost the last events,
    // a crash none. It holds for the connection, so it is said on each opening.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        fail(tr("%1 cannot be written (%2)").arg(QDir::toNativeSeparators(m_path), query.lastError().text()));
        return false;
    }
    return true;
}

void BreakHistory::rest()
{
    // Between events the file stays closed: an open connection keeps SQLite's caches (some
    // 120 kB) in a program that idles all day, for an event every few minutes.
    QSqlDatabase::database(m_connection, false).close();
}

bool BreakHistory::prepareSchema(QSqlDatabase &db)
{
    const QString file = QDir::toNativeSeparators(m_path);
    QSqlQuery query(db);
    // The first read of the file: garbage fails here, before anything is written to it.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        fail(tr("%1 is not a break history (%2)").arg(file, query.lastError().text()));
        return false;
    }
    const int version = query.value(0).toInt();
    if (version > SchemaVersion) {
        fail(tr("%1 was written by a later version of Palvora").arg(file));
        return false;
    }
    // WAL: a reader (the history window, an SQLite shell) never waits for a writer.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        fail(tr("%1 cannot be written (%2)").arg(file, query.lastError().text()));
        return false;
    }
    if (version == SchemaVersion)
        return true;

    const bool made = db.transaction()
        && query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS events ("
            " id INTEGER PRIMARY KEY," // the order events came in
            " at INTEGER NOT NULL,"    // wall time, UTC, ms since 1970
            " event TEXT NOT NULL,"
            " kind TEXT,"              // break, short; none where no break is meant
            " how TEXT,"
            " seconds INTEGER)"))
        && query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS events_at ON events (at)"))
        && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion))
        && db.commit();
    if (!made) {
        const QString reason = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
        db.rollback();
        fail(tr("%1 cannot be written (%2)").arg(file, reason));
    }
    return made;
}

void BreakHistory::pruneIfDue()
{
    const QDateTime now = m_clock.nowUtc();
    const QDate today = now.toTimeZone(m_clock.timeZone()).date();
    if (m_prunedOn == today)
        return;
    m_prunedOn = today;
    // By the index on `at`: a day's worth of rows at most, once a day.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM events WHERE at < ?"));
    query.addBindValue(now.toMSecsSinceEpoch() - m_days * DayMs);
    if (!query.exec())
        fail(query.lastError().text());
}

void BreakHistory::record(const HistoryEvent &event)
{
    if (m_days <= 0 || !open(true))
        return;
    writeEvent(event);
    rest();
}

void BreakHistory::writeEvent(const HistoryEvent &event)
{
    pruneIfDue();
    // One statement outside a transaction is a transaction of its own in SQLite.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO events (at, event, kind, how, seconds) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(m_clock.nowUtc().toMSecsSinceEpoch());
    query.addBindValue(HistoryCodes::type(event.type));
    query.addBindValue(event.kind ? QVariant(HistoryCodes::kind(*event.kind)) : QVariant());
    query.addBindValue(event.how.isEmpty() ? QVariant() : QVariant(event.how));
    query.addBindValue(event.seconds ? QVariant(*event.seconds) : QVariant());
    if (!query.exec())
        fail(query.lastError().text());
}

HistorySummary BreakHistory::summary(QDate fromDay, QDate toDay)
{
    HistoryTally tally(fromDay, toDay, m_clock.timeZone(), m_clock.nowUtc().toMSecsSinceEpoch());
    if (m_days <= 0 || !open(false))
        return tally.finish();
    readRows(tally);
    rest();
    return tally.finish();
}

void BreakHistory::readRows(HistoryTally &tally)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // From the last start before the range: whether the program ran, was paused, and where
    // the stretch that goes on into the range began.
    query.prepare(QStringLiteral(
        "SELECT at, event, kind, how, seconds FROM events"
        " WHERE at >= coalesce((SELECT max(at) FROM events WHERE event = ? AND at < ?), ?)"
        " AND at < ? ORDER BY id"));
    query.addBindValue(HistoryCodes::type(HistoryEvent::Type::ProgramStart));
    query.addBindValue(tally.fromMs());
    query.addBindValue(tally.fromMs());
    query.addBindValue(tally.toMs());
    if (!query.exec())
        return;
    while (query.next()) {
        const QVariant seconds = query.value(4);
        tally.add(query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                  query.value(3).toString(),
                  seconds.isNull() ? std::nullopt : std::optional<qint64>(seconds.toLongLong()));
    }
}

bool BreakHistory::exportCsv(QIODevice &out)
{
    const QByteArray header = "order,time_utc,event,kind,how,seconds\r\n";
    if (out.write(header) != header.size())
        return false;
    if (m_days <= 0 || !open(false))
        return m_state != State::Broken;
    const bool written = writeCsvRows(out);
    rest();
    return written;
}

bool BreakHistory::writeCsvRows(QIODevice &out)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, at, event, kind, how, seconds FROM events ORDER BY id")))
        return false;
    while (query.next()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
        QByteArray line = query.value(0).toString().toUtf8();
        line += ',' + at.toString(Qt::ISODateWithMs).toUtf8();
        for (int column : {2, 3, 4, 5})
            line += ',' + csvField(query.value(column).toString());
        line += "\r\n";
        if (out.write(line) != line.size())
            return false;
    }
    return true;
}
