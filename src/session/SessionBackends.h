#pragma once

class SessionStateSet;

// Adds every backend that tells this system's session facts. On Linux D-Bus comes first:
// Mutter's idle monitor, whenever it is on the bus, sees input to every window, where the X
// server sees only its own clients' (an X11 client of a GNOME Wayland session). Without it,
// idle comes from X11 or the Wayland compositor; full-screen only X11 tells. On Windows one
// backend tells them all.
void addSystemBackends(SessionStateSet &session);
