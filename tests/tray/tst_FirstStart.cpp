#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/TfrmMain.h"
#include "session/SessionState.h"
#include "TestEnvironment.h"
#include "tray/TrayController.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcherBase>
#include <QTimer>
#include <QTest>

#include <memory>

// The tray's word on the first start of the resident program: where it runs, when the first
// break comes, and whether the picture folder still needs choosing.
class tst_FirstStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void messageOnFirstStart_data();
    void messageOnFirstStart();
    void noMessageWithASettingsFile();
    void noTrayMessageWithoutATrayHost();

private:
    struct Message
    {
        QString title;
        QString text;
        QSystemTrayIcon::MessageIcon icon;
    };
    void makeTray(bool trayHost);
    TqzPrjInfo::Location location() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TqzPrjInfo> m_info;
    // Knows nothing of the session: breaks come as the minute countdown has them.
    SessionState m_session;
    std::unique_ptr<TrayController> m_tray;
    QList<Message> m_messages;
};

void tst_FirstStart::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_messages.clear();
}

void tst_FirstStart::cleanup()
{
    m_tray.reset();
    m_info.reset();
    m_env.reset();
}

// Where locate() puts the settings, with the Pictures folder inside the test's home: on Windows
// that known folder follows no variable a test could set, and the test must not touch the
// real one. Its name is not ASCII, so the message must carry it through unchanged.
TqzPrjInfo::Location tst_FirstStart::location() const
{
    TqzPrjInfo::Location location = TqzPrjInfo::locate();
    location.defaultDirImage = pathBytes(m_env->home() + QStringLiteral("/Bilder ü 사진/"));
    return location;
}

void tst_FirstStart::makeTray(bool trayHost)
{
    ProgramServices hooks;
    hooks.trayAvailable = [trayHost] { return trayHost; };
    hooks.autostartEnabled = [] { return false; };
    hooks.applyAutostart = [](bool) {};
    hooks.launchShow = [](const QStringList &) { return true; };
    hooks.breakRunning = [] { return false; };
    hooks.trayMessage = [this](const QString &title, const QString &text,
                               QSystemTrayIcon::MessageIcon icon) {
        m_messages.append({title, text, icon});
    };
    m_info = std::make_unique<TqzPrjInfo>(location());
    m_tray = std::make_unique<TrayController>(*m_info, m_session, hooks.withDefaults());
    if (auto *timer = m_tray->findChild<QTimer *>(QStringLiteral("tmrCenter")))
        timer->stop();
}

void tst_FirstStart::messageOnFirstStart_data()
{
    QTest::addColumn<QStringList>("tree"); // below the default picture folder; "-": no folder
    QTest::addColumn<QString>("folderLine"); // the second line, naming the folder; "" for none

    const QString missing = QStringLiteral("The picture folder %1 does not exist: choose your "
                                           "picture folder in Settings.");
    const QString empty = QStringLiteral("The picture folder %1 holds no JPEG picture: choose "
                                         "your picture folder in Settings.");
    QTest::newRow("no picture folder") << QStringList{QStringLiteral("-")} << missing;
    QTest::newRow("an empty tree")
        << QStringList{QStringLiteral("a/b/"), QStringLiteral("c/")} << empty;
    QTest::newRow("only other files")
        << QStringList{QStringLiteral("a/x.png"), QStringLiteral("b/y.jpeg")} << empty;
    QTest::newRow("a picture deep in the tree")
        << QStringList{QStringLiteral("a/"), QStringLiteral("b/c/d/x.jpg")} << QString();
}

void tst_FirstStart::messageOnFirstStart()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, folderLine);

    const QString folder = pathText(location().defaultDirImage);
    QVERIFY(!QFile::exists(location().iniFileName));
    if (tree != QStringList{QStringLiteral("-")}) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &entry : tree) {
            const QString path = folder + QLatin1Char('/') + entry;
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                QVERIFY(TestEnvironment::writeJpeg(path, 4, 4));
            }
        }
    }

    makeTray(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 60000);
    const Message &message = m_messages.first();
    QCOMPARE(message.title, TqzPrjInfo::TitleText());
    QCOMPARE(message.icon, QSystemTrayIcon::Information);
    QString expected = QStringLiteral("Palvora runs in the system tray; its icon there opens the "
                                      "settings. The first break comes in 45 minutes.");
    if (!folderLine.isEmpty())
        expected += QLatin1Char('\n') + folderLine.arg(folder);
    QCOMPARE(message.text, expected);
    // The settings window stays hidden, as on every start with a tray host.
    QVERIFY(!m_tray->form() || !m_tray->form()->isVisible());
    // One message, not one per event loop turn.
    QCoreApplication::processEvents();
    QCOMPARE(m_messages.size(), 1);
}

void tst_FirstStart::noMessageWithASettingsFile()
{
    // A folder without pictures would be worth a word, but this is not a first start.
    const QString iniFileName = location().iniFileName;
    QVERIFY(QDir().mkpath(QFileInfo(iniFileName).absolutePath()));
    QVERIFY(TestEnvironment::writeBytes(iniFileName, "[PROGRAM]\ntmrAlarmBetween=5\n"));
    makeTray(true);
    // No check started, so no answer can bring a message later.
    QVERIFY(!m_tray->findChild<QFutureWatcherBase *>());
    QCoreApplication::processEvents();
    QVERIFY(m_messages.isEmpty());
}

void tst_FirstStart::noTrayMessageWithoutATrayHost()
{
    // The settings window shown at start is the way in; no message goes to a tray that is not
    // there. Off X11 the icon is not shown either: Qt's XEmbed fallback would only warn that
    // it cannot watch for a tray (the offscreen platform stands in for Wayland here).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("systemTrayWindowChanged")));
    makeTray(false);
    QVERIFY(m_tray->form());
    QVERIFY(m_tray->form()->isVisible());
    QVERIFY(!m_tray->trayIcon()->isVisible());
    QVERIFY(!m_tray->findChild<QFutureWatcherBase *>());
    QCoreApplication::processEvents();
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(tst_FirstStart)
#include "tst_FirstStart.moc"
