#pragma once

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// GSettings of a test's own, on the real dconf: its database in a temporary XDG_CONFIG_HOME,
// the dconf service started on demand by the test's private session bus with that same
// folder, so nothing reaches the person's own settings. Make it before anything in the
// process reads GSettings: GLib picks its backend once.
class PrivateGSettings
{
public:
    explicit PrivateGSettings(const QDBusConnection &bus)
    {
        if (!m_dir.isValid() || !bus.isConnected())
            return;
        // dconf keeps a file named "user" both in the settings folder and in the runtime
        // folder: each needs a folder of its own.
        QMap<QString, QString> activation;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
            const QString folder = m_dir.filePath(QString::fromLatin1(name).toLower());
            if (!QDir().mkpath(folder)
                || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner
                                                      | QFile::ExeOwner))
                return;
            activation.insert(QLatin1String(name), folder);
            qputenv(name, QFile::encodeName(folder));
        }
        qunsetenv("GSETTINGS_BACKEND");
        m_env = QProcessEnvironment::systemEnvironment();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage update = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
        update.setArguments({QVariant::fromValue(activation)});
        m_ok = bus.call(update).type() == QDBusMessage::ReplyMessage;
    }

    bool ok() const { return m_ok; }
    // The settings folder (XDG_CONFIG_HOME) of the test, for other programs' settings too.
    QString configHome() const { return m_dir.filePath(QStringLiteral("xdg_config_home")); }
    const QProcessEnvironment &environment() const { return m_env; }

    // Runs the `gsettings` tool, another program writing the settings; true when it succeeded.
    bool gsettings(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(QStringLiteral("gsettings"), arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit
               && tool.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    bool m_ok = false;
};
