#pragma once

#include "platform/ControlSession.h"

#include <QString>

#include <functional>

#include <memory>

class NoticeServer;
class QLockFile;

// What both guards are made of: a lock file in the private runtime directory, whose holder
// is "the one" (the resident copy, the break on the screen), and a local socket beside it on
// which the holder takes one-byte notices from the user's other processes. `stem` names both:
// "<stem>.lock" and the socket "<stem>.socket" (a named pipe of this user's on Windows).
//
// The guards differ only in what they say when no guard can be had; `Words` carries that.
class LockedChannel
{
public:
    struct Words
    {
        QString purpose;   // "keep a single copy running"
        QString who;       // "This copy"
        QString guardName; // "single-copy guard"
    };

    enum class Take {
        Held,      // this process holds the lock now
        Busy,      // another process holds it
        Unguarded, // no guard can be had here (said on stderr): go on without one
    };

    LockedChannel(const QString &runtimeDir, const QString &stem, Words words);
    ~LockedChannel();

    LockedChannel(const LockedChannel &) = delete;
    LockedChannel &operator=(const LockedChannel &) = delete;

    // Takes the lock unless this process holds it already (then Held again).
    Take take();
    // Listens for notices of `kinds` kinds once the lock is held (a socket left behind by a
    // holder that was killed is removed first). `consequence` ends the line on stderr when it
    // cannot listen. The server is returned so the guard can connect to it; null on failure.
    NoticeServer *listen(int clientPatienceMs, int kinds, const QString &consequence);
    // Socket first, lock last: a process taking the lock in between must not lose its fresh
    // socket to our clean-up.
    void release();

    // The sending end, for whoever does not hold the lock; false when the directory is not
    // private (anybody's socket could stand there) or nobody listens.
    bool send(char notice, int budgetMs) const;
    bool anyoneListening(int budgetMs) const;
    // A conversation with the holder (see ControlSession::ask); NotRunning also when the
    // directory is not private.
    ControlSession::Outcome ask(char kind, const QByteArray &request, int answerBudgetMs,
                                const std::function<void(const QByteArray &)> &onLine) const;

    bool holdsLock() const;
    bool isListening() const;
    const QString &runtimeDir() const { return m_runtimeDir; }
    QString lockFilePath() const;
    QString socketPath() const;

private:
    bool directoryIsPrivate() const;

    QString m_runtimeDir;
    QString m_stem;
    Words m_words;
    // Declared before the server on purpose: the server (and with it the socket file) goes
    // before the lock.
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<NoticeServer> m_server;
};
