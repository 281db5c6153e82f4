#pragma once

#include "session/SessionState.h"

#include <QObject>
#include <QString>
#include <QTimer>

struct pa_context;
struct pa_threaded_mainloop;

// Whether another program records from a microphone: an uncorked recording stream (a source
// output) from a real input source on the PulseAudio server, or on PipeWire through its Pulse
// server. A stream from a speaker's monitor source is no call (level meters, EasyEffects,
// cava, a screen recorder's desktop audio record those all day). The server tells
// us of every stream that comes, goes or changes; nothing is polled. libpulse runs its own
// thread; every answer is handed to this object's thread as a queued call.
//
// Unknown while no server answers. A lost server is asked again every kRetryMs.
class MicrophoneWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 30000;

    // `server` as libpulse takes it ("unix:/path/native"); empty for the session's default.
    // Streams of `ownPid` (our own process when -1) are not counted.
    explicit MicrophoneWatch(QString server = {}, qint64 ownPid = -1, QObject *parent = nullptr);
    ~MicrophoneWatch() override;

    SessionState::Known inUse() const { return m_inUse; }
    // How often a connection failed or was lost; tests read it.
    int failures() const { return m_failures; }

Q_SIGNALS:
    void inUseChanged();

private:
    struct Listing;
    void onState();   // on libpulse's thread
    void list();   // on libpulse's thread
    void connectServer();
    void disconnectServer();
    void apply(SessionState::Known now, bool failed);

    QString m_server;
    QByteArray m_ownPid;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QTimer m_retry;
    SessionState::Known m_inUse = SessionState::Known::Unknown;
    int m_failures = 0;
};
