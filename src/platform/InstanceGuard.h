#pragma once

#include "platform/LockedChannel.h"

#include <QObject>
#include <QString>

// Keeps one resident copy per user and lets a later start wake the running one.
//
// Everything hangs on one private directory (see defaultRuntimeDir()): "palvora.lock", a
// QLockFile whose holder is the resident copy, and a local socket on which the resident copy
// listens once it can answer (its tray controller exists): "palvora.socket" in that directory
// on Linux, a named pipe for this user and directory on Windows (see socketPath()). A later
// copy that finds the lock taken connects there, sends one byte of value 0 (the notice) and
// ends; the resident copy answers with noticeReceived(). `palvora --options` sends a byte of
// value 1 instead, which the resident copy answers with breakOptionsRequested(). A break's
// "Postpone" button (the `palvora ShowTime` process) sends a byte of value 2, answered with
// postponeBreakRequested(): the break ends there, and the resident copy counts the postpone.
// The command line's requests (`palvora --status`, `--pause 30`, ...) open a conversation
// with a byte of value 3 (see ControlSession), answered through controlRequested().
//
// The directory must be ours (PrivateRuntimeDir::problem(): on Linux a real directory owned
// by our uid, mode 0700). If it is not, the guard says so in one line on stderr and stands
// aside: this copy runs as the resident copy without a guard, and nothing is sent there.
//
// Use from the GUI thread only, once the application object exists. The resident road:
//     InstanceGuard guard;
//     if (!guard.CheckSingleInstance())
//         return 0;                          // the running copy has been told
//     ... create what answers the notice ...
//     connect(&guard, &InstanceGuard::noticeReceived, tray, ...);
//     guard.ListenForNotices();
//     keep `guard` alive until the program ends: destroying it releases the lock.
class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    // What a later start asks of the resident copy: the byte it sends.
    enum class Notice : char {
        ShowSettings = 0,     // a second start: show the settings window
        ShowBreakOptions = 1, // `palvora --options`: show the "Break options" window
        PostponeBreak = 2,    // the break on the screen was postponed from its own button
        Control = 3,          // a request of the command line, answered on its connection
    };

    // PrivateRuntimeDir::defaultPath(): $XDG_RUNTIME_DIR/palvora on Linux,
    // %LOCALAPPDATA%\Palvora on Windows.
    static QString defaultRuntimeDir();

    // `runtimeDir` is the private directory itself; it is created (on Linux mode 0700) when
    // missing, with its missing parents. Nothing is touched before CheckSingleInstance().
    explicit InstanceGuard(const QString &runtimeDir = defaultRuntimeDir(),
                           QObject *parent = nullptr);
    ~InstanceGuard() override;

    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // True: this copy goes on as the resident copy (it holds the lock for the guard's life, or
    // no guard could be had: unusable directory, lock file not writable). False: another
    // resident copy holds the lock and has been sent `notice`.
    bool CheckSingleInstance(Notice notice = Notice::ShowSettings);

    // When this copy holds the lock, starts listening for notices (removing a socket left
    // behind by a killed copy first). Call after CheckSingleInstance() returned true, once
    // the signals below are connected; later calls do nothing.
    void ListenForNotices();

    // Sends `notice` to the resident copy, waiting well under a second at most. When nobody
    // listens (the resident copy is not listening yet, or it was killed) the notice is dropped
    // silently. True when the notice has left for a copy that listens. Called by
    // CheckSingleInstance(); public for the turned-away road, `palvora --options` and tests.
    bool NotifyRunningInstance(Notice notice = Notice::ShowSettings);

    // Asks the resident copy `request` (one line) and hands each line of its answer to
    // `onLine`, waiting `answerBudgetMs` at most between lines (-1: for as long as it writes).
    ControlSession::Outcome Ask(const QByteArray &request, int answerBudgetMs,
                                const std::function<void(const QByteArray &)> &onLine) const;

    const QString &runtimeDir() const { return m_channel.runtimeDir(); }
    QString lockFilePath() const { return m_channel.lockFilePath(); }
    QString socketPath() const { return m_channel.socketPath(); }

    // True while this copy holds the lock.
    bool holdsLock() const { return m_channel.holdsLock(); }
    // True while notices can reach this copy.
    bool isListening() const { return m_channel.isListening(); }

    // How long a connected client may stay silent before it is dropped (default 2000 ms).
    void setClientPatience(int milliseconds);

Q_SIGNALS:
    // A later start asked for this copy (one byte of value 0 arrived).
    void noticeReceived();
    // `palvora --options` asked for the "Break options" window (one byte of value 1 arrived).
    void breakOptionsRequested();
    // The break on the screen was ended with its "Postpone" button (one byte of value 2).
    void postponeBreakRequested();
    // A request of the command line: connect to the session's requested() at once, answer
    // there and finish it (or keep it open to follow changes).
    void controlRequested(ControlSession *session);

private:
    LockedChannel m_channel;
    int m_clientPatienceMs;
};
