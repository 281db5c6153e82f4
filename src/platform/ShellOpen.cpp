#include "ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool ShellOpenFile(const QString &program, const QStringList &params)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, params);
}

bool ShellOpenDocument(const QString &target)
{
    if (target.isEmpty())
        return false;

    // A file that exists is a file, even when its name looks like "name:rest".
    const QFileInfo file(target);
    if (file.exists())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));

    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
}
