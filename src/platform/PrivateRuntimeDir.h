#pragma once

#include <QString>

#include <cstdio>

// The per-user directory in which Palvora's processes find each other (locks and local
// sockets). Shared by InstanceGuard and BreakGuard.
namespace PrivateRuntimeDir {

// Linux: $XDG_RUNTIME_DIR/palvora when XDG_RUNTIME_DIR names an existing directory by an
// absolute path; otherwise palvora-runtime in the user's cache folder ($XDG_CACHE_HOME when
// that is an absolute path, else ~/.cache), a place no other user can make it first.
// Windows: %LOCALAPPDATA%\Palvora when LOCALAPPDATA names an existing directory by an absolute
// path; otherwise Palvora in the user's local application data folder as Windows names it.
// No trailing "/".
QString defaultPath();

// Empty when `dir` is a directory that only we can reach; otherwise the reason, in words for
// the user. With `create`, a missing directory is made first, with its missing parents.
// Linux: not a symlink, owned by our effective uid, mode exactly 0700 (a new directory gets
// that mode whatever the umask).
// Windows: a real directory, not a symbolic link or junction. Who may reach it is the ACL's
// business, and a folder in the user's profile inherits one that keeps other users out.
QString problem(const QString &dir, bool create);

// The name a local server listens on for the holder of the lock named `stem` in `dir`.
// Linux: the socket file <dir>/<stem>.socket.
// Windows: a named pipe, which lives in one namespace for the whole machine: its name carries
// the user's SID and a digest of `dir`, so that neither two users nor two directories meet.
QString socketName(const QString &dir, const QString &stem);

// One line on stderr, prefixed with the program's name.
inline void warn(const QString &line)
{
    std::fprintf(stderr, "Palvora: %s\n", qPrintable(line));
    std::fflush(stderr);
}

} // namespace PrivateRuntimeDir
