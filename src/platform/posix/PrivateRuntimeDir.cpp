#include "platform/PrivateRuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes `path` with mode 0700 and whatever of its parents is missing, as the base directory
// rules ask of folders a program makes there: a new account may have no cache folder yet.
// False with errno set when `path` cannot be made; a `path` that exists is no failure.
bool makeWithParents(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeWithParents(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

namespace PrivateRuntimeDir {

QString defaultPath()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QFileInfo(xdg).isDir())
        return QDir::cleanPath(xdg) + QStringLiteral("/palvora");
    // Not the temp dir: anyone may make a folder there, and another user who makes ours
    // first switches off both guards (two resident copies, breaks over breaks). The cache
    // folder lies in the user's home, where nobody else can make anything; its name is the
    // one the base directory rules give it.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache) + QStringLiteral("/palvora-runtime");
}

// The checks run on an open descriptor, so what we check is what we chmod.
QString problem(const QString &dir, bool create)
{
    const QByteArray path = QFile::encodeName(dir);
    bool created = false;
    if (create) {
        if (::mkdir(path.constData(), 0700) == 0)
            created = true;
        else if (errno == ENOENT && makeWithParents(path))
            created = true;
        else if (errno != EEXIST)
            return QStringLiteral("it cannot be created (%1)").arg(errnoText(errno));
    }

    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link;
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (error == ENOTDIR)
            return QStringLiteral("it is not a directory");
        return QStringLiteral("it cannot be opened (%1)").arg(errnoText(error));
    }

    QString reason;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = QStringLiteral("it cannot be examined (%1)").arg(errnoText(errno));
    } else if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    } else {
        if (created && (st.st_mode & 07777) != 0700) {
            // A strict umask took bits off; the directory is new and ours, so set it right.
            if (::fchmod(fd, 0700) == 0)
                ::fstat(fd, &st);
        }
        if ((st.st_mode & 07777) != 0700)
            reason = QStringLiteral("its mode is %1 instead of 0700")
                         .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
    }
    ::close(fd);
    return reason;
}

QString socketName(const QString &dir, const QString &stem)
{
    return dir + QLatin1Char('/') + stem + QStringLiteral(".socket");
}

} // namespace PrivateRuntimeDir
