#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// A private corner of the file system for one test: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR
// (mode 0700) and a scratch folder, all inside one temporary directory that is removed
// afterwards. On Windows the same folders stand behind USERPROFILE, APPDATA and LOCALAPPDATA.
// Construct it in initTestCase() (or per test) before anything reads the environment.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;         // the user's settings folder (Windows: APPDATA)
    QString runtimeDir() const;         // Windows: LOCALAPPDATA
    QString scratch() const;            // an empty folder for the test's own files
    // Where the program keeps its settings file in this environment (not portable mode).
    QString settingsFile() const;

    // Writes a baseline JPEG of the given size filled with `color`. Returns false on failure.
    static bool writeJpeg(const QString &path, int width, int height, const QColor &color = Qt::red);
    // Creates a file named `name` inside `dir`, both bytes as the program keeps paths
    // (PathBytes.h): raw bytes that need not be UTF-8 on Linux, UTF-8 on Windows.
    static bool writeJpegRaw(const QByteArray &dir, const QByteArray &name, int width, int height,
                             const QColor &color = Qt::red);

    // Whole-file helpers for fixtures: a file that cannot be read reads as "<unreadable>".
    static QByteArray fileBytes(const QString &path);
    static bool writeBytes(const QString &path, const QByteArray &bytes);

    // Path of a built helper program of the test suite.
    static QString binaryPath(const QString &relative);

private:
    QTemporaryDir m_dir;
    QList<std::pair<const char *, QByteArray>> m_saved;
};
