#pragma once

#include "core/Clock.h"
#include "core/history/HistoryEvent.h"
#include "core/history/HistorySummary.h"

#include <QDate>
#include <QObject>
#include <QString>

class QIODevice;
class QSqlDatabase;

// The break history: every event that matters to a break, kept in an SQLite file (one table
// of events, its schema version in PRAGMA user_version, WAL), and summed up per day for the
// history window.
//
// The history never holds a break up. The file is opened on the first event of a run, so a
// program that records nothing loads no SQL driver. A file that cannot be made, opened or
// written costs the events of that time and nothing else: failed() says so once a run, and a
// damaged file is left exactly as it is (it is the person's data), the history stops writing
// for this run instead.
class BreakHistory : public QObject
{
    Q_OBJECT

public:
    // The version of the table this program writes, kept in PRAGMA user_version.
    static constexpr int SchemaVersion = 1;

    // `days`: how long events are kept (HistoryDays); 0 keeps none and makes no file.
    BreakHistory(const Clock &clock, const QString &path, int days, QObject *parent = nullptr);
    ~BreakHistory() override;

    // $XDG_STATE_HOME/palvora/history.db (~/.local/state/palvora/), on Windows
    // %LOCALAPPDATA%\Palvora\history.db.
    static QString defaultPath();

    QString path() const { return m_path; }
    void setDays(int days);
    int days() const { return m_days; }

    // Writes the event, stamped with the clock's wall time, in a transaction of its own. Old
    // events are dropped on the first event of each day of a run.
    void record(const HistoryEvent &event);

    // Per local day (in the clock's zone) from `fromDay` to `toDay`, both included.
    HistorySummary summary(QDate fromDay, QDate toDay);
    // Every event, oldest first: a header line, then order, UTC time, event, kind, how and
    // seconds, quoted as RFC 4180 has it. False when the history cannot be read or `out`
    // cannot be written.
    bool exportCsv(QIODevice &out);

    // Why the history cannot be used in this run, in the program's words; empty while it can
    // (an event lost to a busy file leaves it usable). Kept after failed() has told it once,
    // for a window that asks later.
    QString problem() const { return m_state == State::Broken ? m_problem : QString(); }

Q_SIGNALS:
    // In the program's words, once a run.
    void failed(const QString &message);

private:
    enum class State { Closed, Open, Broken };

    // Opens the file (making it when `create`), once. False when it is not there to read,
    // or broken for this run.
    bool open(bool create);
    bool prepareSchema(QSqlDatabase &db);
    // Opens the file again for the next event or read; false (said once) when it cannot.
    bool reopen();
    // Closes the file until the next event or read.
    void rest();
    void writeEvent(const HistoryEvent &event);
    void readRows(HistoryTally &tally);
    bool writeCsvRows(QIODevice &out);
    void fail(const QString &reason);
    void pruneIfDue();

    const Clock &m_clock;
    const QString m_path;
    const QString m_connection;
    int m_days;
    State m_state = State::Closed;
    bool m_reported = false;
    QString m_problem;
    QDate m_prunedOn;
};
