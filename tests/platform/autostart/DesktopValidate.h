#pragma once

#include <QProcess>
#include <QString>

// Runs desktop-file-validate on `path`. Empty when the file is valid, otherwise what the
// validator said (or why it could not run).
inline QString desktopFileProblems(const QString &path)
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForStarted())
        return QStringLiteral("desktop-file-validate did not start (package desktop-file-utils)");
    if (!validate.waitForFinished(-1))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(validate.readAll()).trimmed();
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(validate.exitCode()).arg(output);
    // Warnings and hints count too: the entry should be clean.
    return output;
}
