#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_WIN
namespace {

// Windows' shell runs a program, a script, an installer or a shortcut when asked to open it;
// none of those is a document. The suffixes the command line runs (PATHEXT), and the others
// the shell starts something for.
bool runsWhenOpened(const QFileInfo &file)
{
    if (file.isDir())
        return false;
    static const QStringList always = {
        QStringLiteral(".com"), QStringLiteral(".exe"), QStringLiteral(".bat"),
        QStringLiteral(".cmd"), QStringLiteral(".pif"), QStringLiteral(".scr"),
        QStringLiteral(".lnk"), QStringLiteral(".url"), QStringLiteral(".msi"),
        QStringLiteral(".hta"), QStringLiteral(".cpl"), QStringLiteral(".msc"),
        QStringLiteral(".js"),  QStringLiteral(".jse"), QStringLiteral(".vbs"),
        QStringLiteral(".vbe"), QStringLiteral(".wsf"), QStringLiteral(".wsh"),
        QStringLiteral(".ps1"), QStringLiteral(".reg")};
    const QStringList suffixes = always + qEnvironmentVariable("PATHEXT").split(QLatin1Char(';'));
    const QString name = file.fileName();
    return std::any_of(suffixes.cbegin(), suffixes.cend(), [&name](const QString &suffix) {
        const QString trimmed = suffix.trimmed();
        return !trimmed.isEmpty() && name.endsWith(trimmed, Qt::CaseInsensitive);
    });
}

} // namespace
#endif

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
    if (file.exists()) {
#ifdef Q_OS_WIN
        if (runsWhenOpened(file))
            return false;
#endif
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    }

    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
}
