#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// One running probe program of the test suite: instance_probe (see instance_probe.cpp) unless
// another is named by its path below the build directory. It inherits the test's environment,
// so it uses the test's XDG_RUNTIME_DIR. Killed and reaped when destroyed.
class ProbeProcess
{
public:
    explicit ProbeProcess(const QStringList &arguments = {},
                          const QString &program = QStringLiteral(
                              "tests/platform/instance/instance_probe"));
    ~ProbeProcess();

    ProbeProcess(const ProbeProcess &) = delete;
    ProbeProcess &operator=(const ProbeProcess &) = delete;

    bool hasStarted() const { return m_started; }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    // Ended by itself with exit code 0.
    bool endedCleanly() const;

    // Everything printed so far.
    QByteArray output();
    QByteArray errors();
    // How often `line` has been printed as a whole line.
    int count(const QByteArray &line);
    bool said(const QByteArray &line) { return count(line) > 0; }

    void send(const QByteArray &text);
    // SIGKILL, then wait until the process is reaped: a zombie still owns its PID.
    void killHard();

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
    bool m_started = false;
};
