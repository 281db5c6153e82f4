#pragma once

// What the guard tests share about the per-user directory and the local sockets in it, in
// the form each system gives them.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QString>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace GuardTest {

#ifdef Q_OS_WIN
// Where the per-user directory comes from, and its name in there.
inline const char *const RuntimeVariableName = "LOCALAPPDATA";
inline const QString DirName = QStringLiteral("Palvora");
// A named pipe goes with the last process that has it open: a killed holder leaves none.
inline constexpr bool KilledHolderLeavesSocket = false;

inline bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Whether anyone listens on the pipe: a connection that says nothing, which the guards'
// servers drop.
inline bool socketThere(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(5000);
    probe.abort();
    return connected;
}
#else
inline const char *const RuntimeVariableName = "XDG_RUNTIME_DIR";
inline const QString DirName = QStringLiteral("palvora");
// A socket file outlives a holder that was killed.
inline constexpr bool KilledHolderLeavesSocket = true;

// Seen without following a link.
inline bool exists(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline bool socketThere(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}
#endif

// Points the per-user directory's variable at `dir` for the life of the object; the probes
// inherit it, so every copy in a test meets the others there.
class RuntimeDirOverride
{
public:
    explicit RuntimeDirOverride(const QString &dir)
        : m_was(qEnvironmentVariableIsSet(GuardTest::RuntimeVariableName)),
          m_saved(qgetenv(GuardTest::RuntimeVariableName))
    {
        qputenv(GuardTest::RuntimeVariableName, QFile::encodeName(dir));
    }
    ~RuntimeDirOverride()
    {
        if (m_was)
            qputenv(GuardTest::RuntimeVariableName, m_saved);
        else
            qunsetenv(GuardTest::RuntimeVariableName);
    }
    RuntimeDirOverride(const RuntimeDirOverride &) = delete;
    RuntimeDirOverride &operator=(const RuntimeDirOverride &) = delete;

private:
    bool m_was;
    QByteArray m_saved;
};

} // namespace GuardTest
