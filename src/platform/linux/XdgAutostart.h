#pragma once

#include <QCoreApplication>
#include <QString>

// "Run program at startup": the per-user XDG autostart entry
// $XDG_CONFIG_HOME/autostart/palvora.desktop, which the desktop reads at login and which
// starts the resident program from the absolute path of the running executable.
class XdgAutostart
{
public:
    explicit XdgAutostart(QString entryPath = defaultPath(),
                            QString executable = QCoreApplication::applicationFilePath());

    static QString defaultPath();

    const QString &entryPath() const { return m_entryPath; }
    const QString &executable() const { return m_executable; }

    // The entry exists, is a readable desktop entry and is not switched off (Hidden=true, or
    // the GNOME session's X-GNOME-Autostart-enabled=false).
    bool isEnabled() const;

    // Checked: writes the entry when it is missing, switched off, or starts another program.
    // Unchecked: deletes it. Throws PalvoraError with "Failed to set data for 'Palvora'" when
    // the entry cannot be written and "Invalid data type for 'Palvora'" when something that
    // is not a desktop entry stands at its path (it is then left alone).
    void apply(bool enabled) const;

    // The Exec value for `program`: quoted by the Exec rules, before the string-value
    // escaping of the file.
    static QString execValue(const QString &program);
    // The whole entry as written to the file.
    static QByteArray entryText(const QString &program);

private:
    QString m_entryPath;
    QString m_executable;
};
