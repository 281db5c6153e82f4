#include "core/PathBytes.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>

#include <cwchar>
#endif

#ifndef Q_OS_WIN

QByteArray pathBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString pathText(const QByteArray &path)
{
    return QFile::decodeName(path);
}

#else

// QFile::encodeName() would give the ANSI code page there, which cannot hold every name.
QByteArray pathBytes(const QString &path)
{
    return path.toUtf8();
}

QString pathText(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

std::wstring widePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    // "C:" alone is the drive's current folder, which no path of ours means.
    if (native.size() == 2 && native.at(1) == QLatin1Char(':'))
        native += QLatin1Char('\\');
    // MAX_PATH counts the terminating NUL; a folder also needs room for "\*" when listed.
    if (native.size() >= MAX_PATH - 2 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        const QString clean = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
        if (clean.startsWith(QLatin1String("\\\\")))
            native = QLatin1String("\\\\?\\UNC\\") + clean.mid(2);
        else if (clean.size() >= 3 && clean.at(1) == QLatin1Char(':') && clean.at(2) == QLatin1Char('\\'))
            native = QLatin1String("\\\\?\\") + clean;
        // A relative path stays as it is: the long form knows no current folder.
    }
    return native.toStdWString();
}

std::wstring widePath(const QByteArray &path)
{
    return widePath(pathText(path));
}

QByteArray nameBytes(const wchar_t *name)
{
    return QString::fromWCharArray(name, qsizetype(std::wcslen(name))).toUtf8();
}

QString windowsErrorText(unsigned long error)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString result = length ? QString::fromWCharArray(text, qsizetype(length)).trimmed()
                            : QStringLiteral("error %1").arg(error);
    ::LocalFree(text);
    // The system's sentences end in a full stop; ours go on after the text.
    if (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

#endif
