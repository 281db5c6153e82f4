#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// "Run program at startup" on Windows: the value "Palvora" in this user's Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), holding the quoted path of the running
// executable, which Windows starts at logon.
//
// Task Manager's Startup tab switches such a value off without touching it: it writes a binary
// value of the same name under ...\Explorer\StartupApproved\Run whose first byte is odd (0x03
// off, 0x02 or 0x06 on), followed by the time of the change. The program then does not start,
// so the check box must not say it does.
class RunKeyAutostart
{
public:
    // Both keys are paths below HKEY_CURRENT_USER; tests pass keys of their own.
    explicit RunKeyAutostart(QString runKey = defaultRunKey(),
                             QString approvedKey = defaultApprovedKey(),
                             QString executable = QCoreApplication::applicationFilePath());

    static QString defaultRunKey();
    static QString defaultApprovedKey();

    const QString &runKey() const { return m_runKey; }
    const QString &approvedKey() const { return m_approvedKey; }
    const QString &executable() const { return m_executable; }

    // The Run value is there, starts this executable (and nothing else: no arguments), and
    // Task Manager has not switched it off.
    bool isEnabled() const;

    // Checked: writes the Run value when it is missing or starts another program, and takes
    // back Task Manager's "off". Unchecked: removes the value and Task Manager's record of it.
    // Throws PalvoraError with "Failed to set data for 'Palvora'" when the registry refuses,
    // and "Invalid data type for 'Palvora'" when the value is not text (it is then left alone:
    // it starts nothing, and it is not ours).
    void apply(bool enabled) const;

    // The Run value's text for `program`: its native path in double quotes.
    static QString commandLine(const QString &program);
    // The program a Run value's text starts, when it starts one without arguments: the text
    // in quotes, or the whole text without them. None otherwise.
    static std::optional<QString> programOf(const QString &commandLine);

private:
    QString m_runKey;
    QString m_approvedKey;
    QString m_executable;
};
