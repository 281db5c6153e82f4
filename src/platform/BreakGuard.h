#pragma once

#include "platform/LockedChannel.h"

#include <QObject>
#include <QString>

// One break at a time per user, across processes. A show takes the guard for its length;
// whoever finds it taken knows a break is already on the screen.
//
// It lives in the same private directory as InstanceGuard: "break.lock", a QLockFile whose
// holder is the process showing the break, and a local socket on which that holder listens
// ("break.socket" there on Linux, a named pipe of this user's on Windows). A process that
// wants a break shown while one runs (Preview, "Take a break now") sends it one byte of
// value 0 there; the holder answers with bringForwardRequested().
//
// The lock is given up by release() or with the guard. A holder that was killed leaves its
// files behind; the next tryTake() sees by the PID that nobody holds them and takes over.
//
// Use from the thread that runs the event loop, once the application object exists.
class BreakGuard : public QObject
{
    Q_OBJECT

public:
    // `runtimeDir` is the private directory itself (created when missing).
    explicit BreakGuard(const QString &runtimeDir, QObject *parent = nullptr);
    // In the default directory (InstanceGuard::defaultRuntimeDir()).
    explicit BreakGuard(QObject *parent = nullptr);
    ~BreakGuard() override;

    BreakGuard(const BreakGuard &) = delete;
    BreakGuard &operator=(const BreakGuard &) = delete;

    // True: this process may show its break. It then holds the lock and listens for requests
    // until release() - or, when no guard can be had at all (the directory is not private,
    // the lock file cannot be made), it runs without one after a line on stderr: a break
    // shown twice is better than no break. False: another break holds the lock.
    bool tryTake();
    // Gives the lock and the socket up; nothing happens when they are not held.
    void release();

    // True while this guard holds the lock / takes requests.
    bool holdsLock() const { return m_channel.holdsLock(); }
    bool isListening() const { return m_channel.isListening(); }

    // Whether some holder listens now. Cheap (one local connect, no lock taken), so the
    // resident copy can ask it every minute before it starts a show; a holder that is just
    // taking the lock may not listen yet, which is no harm: its show process finds the lock.
    bool isBreakRunning() const;

    // Asks the running break to come to the front. True when a holder took the request;
    // false when nobody listens (no break, or one whose holder was killed).
    bool requestBringForward() const;
    // Asks the running break to end now, as its Close button would; also a break that offers
    // no Close (a strict one). True when a holder took the request.
    bool requestEnd() const;

    const QString &runtimeDir() const { return m_channel.runtimeDir(); }
    QString lockFilePath() const { return m_channel.lockFilePath(); }
    QString socketPath() const { return m_channel.socketPath(); }

Q_SIGNALS:
    // Another process asked for the break this guard holds.
    void bringForwardRequested();
    // Another process asked the break this guard holds to end.
    void endRequested();

private:
    LockedChannel m_channel;
};
