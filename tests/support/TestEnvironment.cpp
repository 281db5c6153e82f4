#include "TestEnvironment.h"

#include "core/PathBytes.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QThread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr const char *Variables[] = {"USERPROFILE", "APPDATA", "LOCALAPPDATA"};
#else
constexpr const char *Variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
#endif

} // namespace

TestEnvironment::TestEnvironment()
{
    for (const char *name : Variables)
        m_saved.append({name, qgetenv(name)});
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("home"));
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    d.mkpath(QStringLiteral("scratch"));
    const QString folders[] = {home(), configHome(), runtimeDir()};
#ifdef Q_OS_WIN
    // Wine sets these itself for every program; the test process sets its own before
    // anything reads them.
    for (int i = 0; i < 3; ++i)
        qputenv(Variables[i], QDir::toNativeSeparators(folders[i]).toUtf8());
#else
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    for (int i = 0; i < 3; ++i)
        qputenv(Variables[i], QFile::encodeName(folders[i]));
#endif
}

TestEnvironment::~TestEnvironment()
{
    for (const auto &[name, value] : m_saved)
        qputenv(name, value);
}

QString TestEnvironment::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TestEnvironment::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TestEnvironment::runtimeDir() const { return m_dir.path() + QStringLiteral("/runtime"); }
QString TestEnvironment::scratch() const { return m_dir.path() + QStringLiteral("/scratch"); }

QString TestEnvironment::settingsFile() const
{
#ifdef Q_OS_WIN
    return configHome() + QStringLiteral("/Palvora/Palvora.ini");
#else
    return configHome() + QStringLiteral("/palvora/Palvora.ini");
#endif
}

bool TestEnvironment::writeJpeg(const QString &path, int width, int height, const QColor &color)
{
    return writeJpegRaw(pathBytes(QFileInfo(path).absolutePath()),
                        pathBytes(QFileInfo(path).fileName()), width, height, color);
}

bool TestEnvironment::writeJpegRaw(const QByteArray &dir, const QByteArray &name, int width,
                                   int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 90))
        return false;
    const QByteArray path = dir + '/' + name;
#ifdef Q_OS_WIN
    return writeBytes(pathText(path), data);
#else
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
#endif
}

QString TestEnvironment::binaryPath(const QString &relative)
{
    const QByteArray root = qgetenv("PALVORA_TEST_BINARY_DIR");
    return pathText(root) + QLatin1Char('/') + relative;
}

QByteArray TestEnvironment::fileBytes(const QString &path)
{
    QFile file(path);
#ifdef Q_OS_WIN
    // While another process moves a new file over this one, Windows answers an open with
    // "access denied" for a moment: ask again for a while, as the program's own reader does.
    const QDeadlineTimer deadline(2000);
    while (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) || deadline.hasExpired())
            return QByteArray("<unreadable>");
        QThread::msleep(2);
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
#endif
    return file.readAll();
}

bool TestEnvironment::writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
