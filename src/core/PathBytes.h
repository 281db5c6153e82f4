#pragma once

#include <QByteArray>
#include <QString>

#ifdef Q_OS_WIN
#include <string>
#endif

// Paths travel through the program (walker, settings file, show) as bytes. On Linux they are
// the file system's own bytes, which need not be UTF-8: a name that is not must still be
// shown and stored. On Windows names are UTF-16 and the bytes are their UTF-8 form, which is
// also how the settings file stores them there.
QByteArray pathBytes(const QString &path);
QString pathText(const QByteArray &path);

#ifdef Q_OS_WIN
// The path for the wide-character Windows API: native separators, and the "\\?\" form for an
// absolute path too long for the classic limit, so that deep picture trees stay reachable.
std::wstring widePath(const QByteArray &path);
std::wstring widePath(const QString &path);
// A name from the wide-character API, as the program's bytes.
QByteArray nameBytes(const wchar_t *name);
// Windows' own words for an error code (GetLastError()).
QString windowsErrorText(unsigned long error);
#endif
