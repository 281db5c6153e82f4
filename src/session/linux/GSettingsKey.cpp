/*
 * Opens one GSettings key and relays its changes as a Qt signal that carries no value, so
 * listeners call toBool() again. open() checks each precondition before the private constructor
 * connects the handler, and the object then owns the GSettings reference until its destructor.
 */
#include "session/linux/GSettingsKey.h"

#include <QAbstractEventDispatcher>

#include <gio/gio.h>

bool GSettingsKey::glibLoopRuns()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Qt's GLib dispatcher, or the GUI platform's kinds of it (xcb, offscreen, Wayland).
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

std::unique_ptr<GSettingsKey> GSettingsKey::open(const QByteArray &schema, const QByteArray &key,
                                                 QObject *parent)
{
    if (!glibLoopRuns())
        return nullptr;
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema *found = g_settings_schema_source_lookup(source, schema.constData(), TRUE);
    if (!found)
        return nullptr;
    // GLib aborts the program when a key missing from the schema is read, so this check must come
    // before any read.
    const bool hasKey = g_settings_schema_has_key(found, key.constData());
    GSettings *settings = hasKey ? g_settings_new_full(found, nullptr, nullptr) : nullptr;
    // The settings object holds its own reference to the schema, so the one from the lookup is
    // released on both outcomes.
    g_settings_schema_unref(found);
    if (!settings)
        return nullptr;
    return std::unique_ptr<GSettingsKey>(new GSettingsKey(settings, key, parent));
}

GSettingsKey::GSettingsKey(GSettings *settings, QByteArray key, QObject *parent)
    : QObject(parent), m_settings(settings), m_key(std::move(key))
{
    // "changed::<key>" fires for this key only; GSettings sends it for writes by any program.
    const QByteArray signal = "changed::" + m_key;
    using Handler = void (*)(GSettings *, const gchar *, gpointer);
    const Handler onChanged = [](GSettings *, const gchar *, gpointer self) {
        Q_EMIT static_cast<GSettingsKey *>(self)->changed();
    };
    m_handler = g_signal_connect(m_settings, signal.constData(), G_CALLBACK(onChanged), this);
}

GSettingsKey::~GSettingsKey()
{
    // The handler holds a bare pointer to this object, and others may keep the GSettings alive, so
    // it is disconnected before the reference is dropped.
    g_signal_handler_disconnect(m_settings, m_handler);
    g_object_unref(m_settings);
}

std::optional<bool> GSettingsKey::toBool() const
{
    // The value comes with a reference of its own, released below whatever its type.
    GVariant *value = g_settings_get_value(m_settings, m_key.constData());
    std::optional<bool> out;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        out = g_variant_get_boolean(value) != FALSE;
    if (value)
        g_variant_unref(value);
    return out;
}
