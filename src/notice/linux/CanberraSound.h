#pragma once

#include "notice/EventSound.h"

#include <QThreadPool>

struct ca_context;

// Event sounds through libcanberra: the freedesktop sound theme's names, played on whatever
// sound server the session has (PulseAudio, PipeWire's Pulse server, ALSA).
//
// Nothing is opened before the first sound: the resident program idles all day, and
// libcanberra's backends and the sound server's connection would cost it memory and a socket
// for two short sounds an hour. Opening and playing happen on a worker thread of our own, so
// a slow or absent sound server never holds up the GUI thread. GNOME's setting for event
// sounds (org.gnome.desktop.sound) and its sound theme are followed where they are installed.
class CanberraSound : public EventSound
{
public:
    CanberraSound();
    ~CanberraSound() override;

    void play(Event event) override;

    // The freedesktop sound naming's event id for `event`.
    static const char *eventId(Event event);

private:
    void playOnWorker(Event event);

    // One worker, so sounds are played in order and the context is only touched there.
    QThreadPool m_worker;
    ca_context *m_context = nullptr;
};
