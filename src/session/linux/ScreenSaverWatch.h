#pragma once

#include "session/linux/DBusWatch.h"

// The lock as one screen saver tells it (org.freedesktop.ScreenSaver, org.gnome.ScreenSaver):
// active is locked. Each saver is a source of its own.
class ScreenSaverWatch : public DBusWatch
{
    Q_OBJECT
public:
    // `service` is both the saver's bus name and its interface; `path` its object.
    ScreenSaverWatch(const QDBusConnection &bus, const QString &service, const QString &path,
                     QObject *parent = nullptr);

    Known locked() const override { return fact(); }

private Q_SLOTS:
    void onActiveChanged(bool active);

private:
    void appeared();

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};
