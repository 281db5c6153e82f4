#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;
class QTimer;

// A conversation on the resident copy's socket, for the command line: after the notice byte
// that opens it, the asker writes one request line; the resident copy answers with lines and
// closes, or, for a request that follows changes, writes a line per change until the asker
// goes. The first answer line is "ok" or "refused <why>"; what follows is for the asker to
// print.
//
// The resident end is made by the notice server for the connection it hands over; it deletes
// itself once the connection is gone. ask() is the asking end, blocking, for a process that
// does nothing else.
class ControlSession : public QObject
{
    Q_OBJECT

public:
    // A longer request is no request of ours: the connection is dropped.
    static constexpr int MaxRequestBytes = 256;

    // Takes `socket` over. Unless a whole request line has come within `patienceMs`, the
    // connection is dropped.
    ControlSession(QLocalSocket *socket, int patienceMs, QObject *parent = nullptr);
    ~ControlSession() override;

    // One line of the answer (a line break is added; none may be inside).
    void answer(const QByteArray &line);
    // Closes the conversation once the answer has left.
    void finish();
    bool isOpen() const;

    enum class Outcome {
        Answered,   // the resident copy answered and closed (or, following, closed later)
        NotRunning, // nobody listens at `path`
        NoAnswer,   // it took the request but closed without an answer: it is older than us
    };
    // The asking end: opens the conversation at `path` with the notice byte `kind`, sends
    // `request` and hands each answer line (without its line break) to `onLine`, until the
    // resident copy closes. It waits `answerBudgetMs` at most between lines; -1 waits for
    // ever (following).
    static Outcome ask(const QString &path, char kind, const QByteArray &request,
                       int answerBudgetMs, const std::function<void(const QByteArray &)> &onLine);

Q_SIGNALS:
    // The request line, without its line break; once.
    void requested(const QByteArray &request);
    // The asker went (or the conversation was finished): no answer is read any more.
    void closed();

private:
    void readRequest();
    void drop();

    QLocalSocket *m_socket;
    QTimer *m_patience;
    bool m_requested = false;
    bool m_closed = false;
};
