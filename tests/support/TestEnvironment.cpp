#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TestEnvironment::TestEnvironment()
    : m_savedHome(qgetenv("HOME")), m_savedConfig(qgetenv("XDG_CONFIG_HOME")),
      m_savedRuntime(qgetenv("XDG_RUNTIME_DIR"))
{
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("home"));
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    d.mkpath(QStringLiteral("scratch"));
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
}

TestEnvironment::~TestEnvironment()
{
    qputenv("HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
}

QString TestEnvironment::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TestEnvironment::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TestEnvironment::runtimeDir() const { return m_dir.path() + QStringLiteral("/runtime"); }
QString TestEnvironment::scratch() const { return m_dir.path() + QStringLiteral("/scratch"); }

bool TestEnvironment::writeJpeg(const QString &path, int width, int height, const QColor &color)
{
    return writeJpegRaw(QFile::encodeName(QFileInfo(path).absolutePath()),
                        QFile::encodeName(QFileInfo(path).fileName()), width, height, color);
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
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

QString TestEnvironment::binaryPath(const QString &relative)
{
    const QByteArray root = qgetenv("PALVORA_TEST_BINARY_DIR");
    return QFile::decodeName(root) + QLatin1Char('/') + relative;
}

QByteArray TestEnvironment::fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool TestEnvironment::writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
