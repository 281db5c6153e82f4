#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

using GSettings = struct _GSettings;

// One key of a GSettings schema, read through GIO, with the change signal GSettings gives
// (dconf tells every reader when another program writes). GLib hands those signals over in
// its main loop, which Qt's event dispatcher runs on Linux unless Qt was built or started
// without it (QT_NO_GLIB); there the key cannot be followed and is not opened at all.
class GSettingsKey : public QObject
{
    Q_OBJECT
public:
    // The key, or nullptr when its schema is not installed, the schema has no such key, or
    // this thread's events do not run through GLib's main loop. Never aborts the way
    // g_settings_new does on a missing schema.
    static std::unique_ptr<GSettingsKey> open(const QByteArray &schema, const QByteArray &key,
                                              QObject *parent = nullptr);
    // Whether GLib's main loop runs the calling thread's events, so its signals arrive.
    static bool glibLoopRuns();

    ~GSettingsKey() override;

    // The value, when the key holds a boolean.
    std::optional<bool> toBool() const;

Q_SIGNALS:
    void changed();

private:
    GSettingsKey(GSettings *settings, QByteArray key, QObject *parent);

    GSettings *m_settings;
    QByteArray m_key;
    unsigned long m_handler = 0;
};
