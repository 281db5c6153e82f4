#include "session/SessionBackends.h"

#include "session/windows/WinSessionState.h"

void addSystemBackends(SessionStateSet &session)
{
    // Cameras and microphones in use are not known on Windows.
    session.add(new WinSessionState);
}
