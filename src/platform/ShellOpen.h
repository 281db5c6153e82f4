#pragma once

#include <QString>
#include <QStringList>

// Starts `program` with exactly these arguments, detached, without a shell: an argument with
// spaces or semicolons arrives as one argument, and empty params pass no argument at all. The
// child inherits our working directory. True when the program was started.
bool ShellOpenFile(const QString &program, const QStringList &params = QStringList());

// Opens a web page (http and https only) or an existing local file with the desktop's
// handler. Any other scheme (javascript:, file:, ftp:, ...) is refused, and so, on Windows, is
// a local file that the shell would run rather than open (a program, a script, a shortcut).
// True when the desktop accepted the request.
bool ShellOpenDocument(const QString &target);
