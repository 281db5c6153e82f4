#pragma once

#include "SessionState.h"

#include <QString>

class CameraWatch;

// Whether the person is in a call: a camera held open by another program. Everything else
// about the session stays Unknown here, for other backends to answer.
class MeetingState : public SessionState
{
    Q_OBJECT
public:
    // `procRoot` and `devDir` are where processes and devices are looked up; tests pass a
    // fake tree.
    explicit MeetingState(const QString &procRoot = QStringLiteral("/proc"),
                          const QString &devDir = QStringLiteral("/dev"),
                          QObject *parent = nullptr);
    ~MeetingState() override;

    Known cameraInUse() const override;

private:
    CameraWatch *m_camera;
};
