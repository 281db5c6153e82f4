#include "platform/PrivateRuntimeDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <qt_windows.h>
#include <sddl.h>

namespace {

QString lastErrorText(DWORD error)
{
    return qt_error_string(int(error));
}

// The SID of the user this process runs as, in its "S-1-5-21-..." form; empty when Windows
// does not say.
QString userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    QString text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t *sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            text = QString::fromWCharArray(sid);
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

} // namespace

namespace PrivateRuntimeDir {

QString defaultPath()
{
    // Windows sets LOCALAPPDATA for every process of the user; whoever changed it for us
    // (a portable setup, a test) meant it.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base = !local.isEmpty() && QDir::isAbsolutePath(local) && QFileInfo(local).isDir()
        ? local
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(QDir::fromNativeSeparators(base)) + QStringLiteral("/Palvora");
}

QString problem(const QString &dir, bool create)
{
    const std::wstring path = QDir::toNativeSeparators(dir).toStdWString();
    if (create && !CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            return QStringLiteral("it cannot be created (%1)").arg(lastErrorText(error));
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return QStringLiteral("it cannot be opened (%1)").arg(lastErrorText(GetLastError()));
    // A link could lead anywhere, a folder other users can write to included.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("it is a symbolic link or junction");
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("it is not a directory");
    return {};
}

QString socketName(const QString &dir, const QString &stem)
{
    static const QString sid = userSid();
    const QString user = sid.isEmpty() ? qEnvironmentVariable("USERNAME") : sid;
    // One folder, however it is spelt: Windows paths ignore case and take either slash.
    const QByteArray folder = QDir::cleanPath(QDir::fromNativeSeparators(dir)).toLower().toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("palvora-%1-%2-%3")
        .arg(user, QString::fromLatin1(digest), stem)
        .replace(QLatin1Char('\\'), QLatin1Char('-'));
}

} // namespace PrivateRuntimeDir
