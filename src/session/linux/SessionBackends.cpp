#include "session/SessionBackends.h"

#include "session/linux/DBusSessionState.h"
#include "session/linux/MeetingState.h"
#include "session/linux/WaylandIdleState.h"
#include "session/linux/X11SessionState.h"

void addSystemBackends(SessionStateSet &session)
{
    session.add(new DBusSessionState);
    if (std::unique_ptr<X11SessionState> x11 = X11SessionState::probe())
        session.add(x11.release());
    // Idle from the Wayland compositor, behind Mutter's idle monitor where GNOME has one.
    if (std::unique_ptr<WaylandIdleState> wayland = WaylandIdleState::probe())
        session.add(wayland.release());
    session.add(new MeetingState);
}
