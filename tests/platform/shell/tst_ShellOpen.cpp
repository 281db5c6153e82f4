#include "platform/ShellOpen.h"
#include "TestEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <memory>

// Stands in for the desktop's URL and file handlers, so nothing is really opened.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class tst_ShellOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void argumentsArriveUnchanged_data();
    void argumentsArriveUnchanged();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void documentsAndWebPages_data();
    void documentsAndWebPages();
    void otherSchemesAreRefused_data();
    void otherSchemesAreRefused();

private:
    std::unique_ptr<TestEnvironment> m_env;
    QString m_recorder;
    QString m_savedCwd;
    UrlCatcher m_catcher;
};

static const QStringList CaughtSchemes = {"http", "https", "file", "javascript", "ftp",
                                          "data", "mailto", "vbscript", "sftp"};

void tst_ShellOpen::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();

    // Writes its working directory, its argument count and each argument, NUL-separated, to
    // the file named by RECORD_TO; the rename makes the file appear complete or not at all.
#ifdef Q_OS_WIN
    // A program of the suite does it on Windows (args_recorder.cpp), copied to a path with a
    // space, as the script's is. (Copied while the working directory is still the build's: the
    // build's path may lack a drive letter under wine.)
    m_recorder = m_env->scratch() + QStringLiteral("/record args.exe");
    QVERIFY(QFile::copy(
        TestEnvironment::binaryPath(QStringLiteral("tests/platform/shell/args_recorder.exe")),
        m_recorder));
#else
    m_recorder = m_env->scratch() + QStringLiteral("/record args.sh");
    QFile script(m_recorder);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "{ printf '%s\\0' \"$PWD\" \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                 " > \"$RECORD_TO.part\" && mv \"$RECORD_TO.part\" \"$RECORD_TO\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#endif
    m_savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_env->scratch()));

    for (const QString &scheme : CaughtSchemes)
        QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
}

void tst_ShellOpen::cleanupTestCase()
{
    for (const QString &scheme : CaughtSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QDir::setCurrent(m_savedCwd);
    m_env.reset();
}

void tst_ShellOpen::argumentsArriveUnchanged_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::newRow("no parameters at all") << QStringList();
    QTest::newRow("ShowTime") << QStringList{"ShowTime"};
    QTest::newRow("spaces and semicolons stay one argument") << QStringList{"a b; rm -rf x"};
    QTest::newRow("no shell expansion") << QStringList{"$(id)", "`id`", "*", "$HOME", "a|b>c"};
    QTest::newRow("empty argument kept") << QStringList{"", "x"};
    QTest::newRow("quotes and non-ASCII") << QStringList{QStringLiteral(u"\"Ünïcødé\" 'q'")};
    QTest::newRow("backslashes before quotes") << QStringList{"a\\\"b", "c\\", "d e\\"};
    QTest::newRow("no cmd.exe expansion") << QStringList{"%PATH%", "^&", "!x!"};
}

void tst_ShellOpen::argumentsArriveUnchanged()
{
    QFETCH(QStringList, params);
    const QString record = m_env->scratch() + QStringLiteral("/record-") + QTest::currentDataTag();
    qputenv("RECORD_TO", QFile::encodeName(record));

    QVERIFY(ShellOpenFile(m_recorder, params));
    // The program runs detached: its record file is the only sign of it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 60000);

    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> fields = file.readAll().split('\0');
    QCOMPARE(fields.takeLast(), QByteArray()); // after the last terminator
    QVERIFY(fields.size() >= 2);
    // Our working directory, in whichever spelling the system gives it.
    QCOMPARE(QDir::fromNativeSeparators(QString::fromUtf8(fields.takeFirst())), m_env->scratch());
    QCOMPARE(fields.takeFirst().toInt(), params.size());
    QStringList arrived;
    for (const QByteArray &field : fields)
        arrived << QString::fromUtf8(field);
    QCOMPARE(arrived, params);
}

void tst_ShellOpen::programThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << "/nonexistent/palvora-helper";
    QTest::newRow("missing, bare name") << "palvora-no-such-program";
    QTest::newRow("empty") << "";
    QTest::newRow("a directory") << "/";
}

void tst_ShellOpen::programThatCannotStart()
{
    QFETCH(QString, program);
    QVERIFY(!ShellOpenFile(program, {QStringLiteral("ShowTime")}));
    QVERIFY(!ShellOpenFile(program));
}

void tst_ShellOpen::documentsAndWebPages_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("https") << "https://example.org/palvora?x=1#top"
                           << QUrl("https://example.org/palvora?x=1#top");
    QTest::newRow("http") << "http://example.org/" << QUrl("http://example.org/");
    QTest::newRow("scheme in capitals") << "HTTPS://example.org/" << QUrl("https://example.org/");
    QTest::newRow("local file, absolute") << "@scratch/note.txt" << QUrl();
    QTest::newRow("local file, relative") << "note.txt" << QUrl();
#ifdef Q_OS_WIN
    // No colon in a Windows file name; a folder opens in Explorer and runs nothing.
    QTest::newRow("local folder") << "@scratch" << QUrl();
#else
    QTest::newRow("local file named like a scheme") << "javascript:note" << QUrl();
#endif
}

void tst_ShellOpen::documentsAndWebPages()
{
    QFETCH(QString, target);
    QFETCH(QUrl, expected);
    QStringList names{QStringLiteral("note.txt")};
#ifndef Q_OS_WIN
    names << QStringLiteral("javascript:note");
#endif
    for (const QString &name : names) {
        QFile note(m_env->scratch() + QLatin1Char('/') + name);
        QVERIFY(note.open(QIODevice::WriteOnly));
    }
    target.replace(QStringLiteral("@scratch"), m_env->scratch());
    if (expected.isEmpty()) // local files open as file URLs of their absolute paths
        expected = QUrl::fromLocalFile(QDir(m_env->scratch()).absoluteFilePath(target));

    m_catcher.opened.clear();
    QVERIFY(ShellOpenDocument(target));
    QCOMPARE(m_catcher.opened, QList<QUrl>{expected});
}

void tst_ShellOpen::otherSchemesAreRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("vbscript") << "vbscript:msgbox(1)";
    QTest::newRow("file URL") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://example.org/x";
    QTest::newRow("sftp") << "sftp://example.org/x";
    QTest::newRow("data") << "data:text/html,<b>hi</b>";
    QTest::newRow("mailto") << "mailto:ann@example.org";
    QTest::newRow("http without host") << "http:relative/path";
    QTest::newRow("https without host") << "https://";
    QTest::newRow("missing local file") << "/nonexistent/readme.txt";
    QTest::newRow("empty") << "";
#ifdef Q_OS_WIN
    // Windows' shell would run these rather than open them.
    QTest::newRow("a program") << "@scratch/setup.exe";
    QTest::newRow("a batch file, suffix in capitals") << "@scratch/run.BAT";
    QTest::newRow("a shortcut") << "@scratch/notes.lnk";
    QTest::newRow("a script") << "@scratch/hello.vbs";
#endif
}

void tst_ShellOpen::otherSchemesAreRefused()
{
    QFETCH(QString, target);
    if (target.startsWith(QLatin1String("@scratch/"))) {
        target.replace(QStringLiteral("@scratch"), m_env->scratch());
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_catcher.opened.clear();
    QVERIFY(!ShellOpenDocument(target));
    QCOMPARE(m_catcher.opened, QList<QUrl>());
}

QTEST_MAIN(tst_ShellOpen)
#include "tst_ShellOpen.moc"
