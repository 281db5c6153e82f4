#pragma once

#include "session/SessionState.h"

#include <QString>

class CameraWatch;
class MicrophoneWatch;

// Whether the person is in a call: a camera held open, or a microphone recorded from, by
// another program. Everything else about the session stays Unknown here, for other backends
// to answer.
class MeetingState : public SessionState
{
    Q_OBJECT
public:
    // `procRoot` and `devDir` are where processes and devices are looked up, `audioServer`
    // the sound server as libpulse names it (empty: the session's own); tests pass fakes.
    explicit MeetingState(const QString &procRoot = QStringLiteral("/proc"),
                          const QString &devDir = QStringLiteral("/dev"),
                          const QString &audioServer = QString(), QObject *parent = nullptr);
    ~MeetingState() override;

    Known cameraInUse() const override;
    Known microphoneInUse() const override;

private:
    CameraWatch *m_camera;
    MicrophoneWatch *m_microphone;
};
