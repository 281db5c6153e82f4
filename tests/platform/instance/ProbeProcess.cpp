#include "ProbeProcess.h"

#include "TestEnvironment.h"

ProbeProcess::ProbeProcess(const QStringList &arguments, const QString &program)
{
    m_process.setProgram(TestEnvironment::binaryPath(program));
    m_process.setArguments(arguments);
    m_process.start();
    m_started = m_process.waitForStarted(30000);
}

ProbeProcess::~ProbeProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        killHard();
}

bool ProbeProcess::endedCleanly() const
{
    return hasEnded() && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == 0;
}

QByteArray ProbeProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray ProbeProcess::errors()
{
    m_errors += m_process.readAllStandardError();
    return m_errors;
}

int ProbeProcess::count(const QByteArray &line)
{
    int n = 0;
    const QList<QByteArray> lines = output().split('\n');
    for (const QByteArray &each : lines)
        n += each == line ? 1 : 0;
    return n;
}

void ProbeProcess::send(const QByteArray &text)
{
    m_process.write(text);
    m_process.waitForBytesWritten(30000);
}

void ProbeProcess::killHard()
{
    m_process.kill();
    m_process.waitForFinished(30000);
}
