#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>

// A private corner of the file system for one test: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR
// (mode 0700) and a scratch folder, all inside one temporary directory that is removed
// afterwards. Construct it in initTestCase() (or per test) before anything reads the
// environment.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;
    QString runtimeDir() const;
    QString scratch() const;            // an empty folder for the test's own files

    // Writes a baseline JPEG of the given size filled with `color`. Returns false on failure.
    static bool writeJpeg(const QString &path, int width, int height, const QColor &color = Qt::red);
    // Creates a file with raw-byte name `name` (which need not be UTF-8) inside `dir`.
    static bool writeJpegRaw(const QByteArray &dir, const QByteArray &name, int width, int height,
                             const QColor &color = Qt::red);

    // Whole-file helpers for fixtures: a file that cannot be read reads as "<unreadable>".
    static QByteArray fileBytes(const QString &path);
    static bool writeBytes(const QString &path, const QByteArray &bytes);

    // Path of a built helper program of the test suite.
    static QString binaryPath(const QString &relative);

private:
    QTemporaryDir m_dir;
    QByteArray m_savedHome, m_savedConfig, m_savedRuntime;
};
