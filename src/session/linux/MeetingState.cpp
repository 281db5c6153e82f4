/*
 * Answers the camera and microphone questions from two child watchers and forwards their signals
 * as its own changed(). That signal does not say which one changed, so listeners ask again.
 */
#include "session/linux/MeetingState.h"

#include "session/linux/CameraWatch.h"
#include "session/linux/MicrophoneWatch.h"

// The -1 makes the microphone watch leave out this process's own streams.
MeetingState::MeetingState(const QString &procRoot, const QString &devDir,
                           const QString &audioServer, QObject *parent)
    : SessionState(parent),
      m_camera(new CameraWatch(procRoot, devDir, -1, this)),
      m_microphone(new MicrophoneWatch(audioServer, -1, this))
{
    connect(m_camera, &CameraWatch::inUseChanged, this, &SessionState::changed);
    connect(m_microphone, &MicrophoneWatch::inUseChanged, this, &SessionState::changed);
}

MeetingState::~MeetingState() = default;

SessionState::Known MeetingState::cameraInUse() const
{
    return m_camera->inUse();
}

SessionState::Known MeetingState::microphoneInUse() const
{
    return m_microphone->inUse();
}
