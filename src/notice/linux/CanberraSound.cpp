#include "notice/linux/CanberraSound.h"

#include "core/Logging.h"

#include <QByteArray>

#include <canberra.h>
#include <gio/gio.h>

#include <optional>

namespace {

// What GNOME (and the desktops that share its settings) says about event sounds; nothing
// where its schema is not installed, and the sound plays with the default theme.
struct DesktopSoundSettings
{
    bool eventSounds = true;
    QByteArray themeName;
};

DesktopSoundSettings desktopSoundSettings()
{
    DesktopSoundSettings out;
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return out;
    GSettingsSchema *schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE);
    if (!schema)
        return out;
    if (g_settings_schema_has_key(schema, "event-sounds")
        && g_settings_schema_has_key(schema, "theme-name")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        out.eventSounds = g_settings_get_boolean(settings, "event-sounds") != FALSE;
        gchar *theme = g_settings_get_string(settings, "theme-name");
        out.themeName = theme;
        g_free(theme);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return out;
}

// Runs on libcanberra's own thread once the sound has played or failed; `userdata` is the
// event id, a string literal.
void soundFinished(ca_context *, uint32_t, int error, void *userdata)
{
    const char *id = static_cast<const char *>(userdata);
    if (error == CA_SUCCESS)
        qCInfo(lcSound, "sound %s played", id);
    else
        qCInfo(lcSound, "sound %s not played: %s", id, ca_strerror(error));
}

} // namespace

CanberraSound::CanberraSound()
{
    m_worker.setMaxThreadCount(1);
}

CanberraSound::~CanberraSound()
{
    m_worker.waitForDone();
    if (m_context)
        ca_context_destroy(m_context);
}

const char *CanberraSound::eventId(Event event)
{
    switch (event) {
    case Event::Notice:
        return "message-new-instant";
    case Event::BreakEnd:
        return "complete";
    }
    return "bell";
}

void CanberraSound::play(Event event)
{
    m_worker.start([this, event] { playOnWorker(event); });
}

void CanberraSound::playOnWorker(Event event)
{
    const char *id = eventId(event);
    const DesktopSoundSettings desktop = desktopSoundSettings();
    if (!desktop.eventSounds) {
        qCInfo(lcSound, "sound %s not played: event sounds are off in the desktop's settings", id);
        return;
    }
    if (!m_context) {
        ca_context *context = nullptr;
        if (const int error = ca_context_create(&context); error != CA_SUCCESS) {
            qCInfo(lcSound, "sound %s not played: %s", id, ca_strerror(error));
            return;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Palvora",
                                CA_PROP_APPLICATION_ID, "org.palvora.Palvora",
                                CA_PROP_APPLICATION_ICON_NAME, "palvora", nullptr);
        m_context = context;
    }
    ca_proplist *props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return;
    ca_proplist_sets(props, CA_PROP_EVENT_ID, id);
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION,
                     event == Event::Notice ? "A break is coming" : "Back to work");
    if (!desktop.themeName.isEmpty())
        ca_proplist_sets(props, CA_PROP_CANBERRA_XDG_THEME_NAME, desktop.themeName.constData());
    // Event sounds are not kept in the sound server's sample cache: two a break are not worth
    // its memory.
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    // libcanberra opens its backend here the first time; with no sound server at all this
    // fails, and the only trace is the log line.
    const int error = ca_context_play_full(m_context, 0, props, soundFinished,
                                           const_cast<char *>(id));
    ca_proplist_destroy(props);
    if (error != CA_SUCCESS)
        qCInfo(lcSound, "sound %s not played: %s", id, ca_strerror(error));
}
