#pragma once

#include <QString>

// The per-user directory in which Palvora's processes find each other (locks and local
// sockets). Shared by InstanceGuard and BreakGuard.
namespace PrivateRuntimeDir {

// $XDG_RUNTIME_DIR/palvora when XDG_RUNTIME_DIR names an existing directory by an absolute
// path; otherwise <temp dir>/palvora-<uid>. No trailing "/".
QString defaultPath();

// Empty when `dir` is a directory that only we can reach: not a symlink, owned by our
// effective uid, mode exactly 0700. Otherwise the reason, in words for the user. With
// `create`, a missing directory is made first (and its mode set, whatever the umask).
QString problem(const QString &dir, bool create);

// One line on stderr, prefixed with the program's name.
void warn(const QString &line);

} // namespace PrivateRuntimeDir
