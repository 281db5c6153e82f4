#include "MeetingState.h"

#include "CameraWatch.h"

MeetingState::MeetingState(const QString &procRoot, const QString &devDir, QObject *parent)
    : SessionState(parent), m_camera(new CameraWatch(procRoot, devDir, -1, this))
{
    connect(m_camera, &CameraWatch::inUseChanged, this, &SessionState::changed);
}

MeetingState::~MeetingState() = default;

SessionState::Known MeetingState::cameraInUse() const
{
    return m_camera->inUse();
}
