#pragma once

#include "tray/BreakControl.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The resident program on the session bus: org.palvora.Palvora at /org/palvora/Palvora,
// interface org.palvora.Palvora1 (org.palvora.Palvora1.xml, its adaptor generated from it).
// Every method asks BreakControl; a refusal is the error org.palvora.Palvora1.Error.Refused
// with the program's words. The properties are BreakControl's state, and PropertiesChanged
// tells each change.
class DBusControl : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(qlonglong NextBreak READ nextBreak)
    Q_PROPERTY(qlonglong NextShortBreak READ nextShortBreak)
    Q_PROPERTY(QString HeldBy READ heldBy)
    Q_PROPERTY(qlonglong PausedUntil READ pausedUntil)
    Q_PROPERTY(uint PostponesLeft READ postponesLeft)
    Q_PROPERTY(qlonglong LastBreak READ lastBreak)

public:
    static const QString ServiceName;
    static const QString ObjectPath;
    static const QString InterfaceName;

    // `control` outlives this object.
    DBusControl(BreakControl &control, const QDBusConnection &bus, QObject *parent = nullptr);
    ~DBusControl() override;

    // Puts the object on the bus and claims the name. Empty when done, else why not (no bus,
    // the name held by another program); then nothing of ours stays on the bus.
    QString publish();

    QString state() const { return m_last.state; }
    qlonglong nextBreak() const;
    qlonglong nextShortBreak() const;
    QString heldBy() const { return m_last.heldBy; }
    qlonglong pausedUntil() const;
    uint postponesLeft() const { return uint(m_last.postponesLeft); }
    qlonglong lastBreak() const;

public Q_SLOTS:
    void BreakNow();
    void ShortBreakNow();
    void Pause(uint minutes);
    void PauseUntilTomorrow();
    void Resume();
    void Skip();
    void Postpone();

private:
    // The properties as the bus sees them, by name.
    QVariantMap properties() const;
    void stateChanged(const BreakControl::State &state);
    void refuseIfAny(const QString &refusal);

    BreakControl &m_control;
    QDBusConnection m_bus;
    BreakControl::State m_last;
    bool m_published = false;
};
