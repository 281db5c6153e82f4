#include "session/linux/GSettingsKey.h"

#include "PrivateGSettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr int kDeadlineMs = 20000;
const QByteArray kNotifications("org.gnome.desktop.notifications");
const QByteArray kShowBanners("show-banners");
} // namespace

// Against the real dconf on the test's own session bus (dbus-run-session), with the schemas
// of gsettings-desktop-schemas.
class tst_GSettingsKey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void missingSchemaOrKeyIsNoKey_data();
    void missingSchemaOrKeyIsNoKey();
    void followsWritesOfOtherPrograms();
    void notOpenedWithoutGlibLoop();

private:
    std::unique_ptr<PrivateGSettings> m_settings;
};

void tst_GSettingsKey::initTestCase()
{
    if (qEnvironmentVariableIsSet("PALVORA_GSETTINGS_CHILD"))
        return;
    m_settings = std::make_unique<PrivateGSettings>(QDBusConnection::sessionBus());
    QVERIFY2(m_settings->ok(), "the test runs under dbus-run-session");
}

void tst_GSettingsKey::missingSchemaOrKeyIsNoKey_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("schema not installed") << QByteArray("org.palvora.NoSuchSchema") << kShowBanners;
    QTest::newRow("key not in the schema") << kNotifications << QByteArray("no-such-key");
}

// g_settings_new aborts the whole program on a schema that is not installed (a desktop
// without gsettings-desktop-schemas); asking must just say "no such key".
void tst_GSettingsKey::missingSchemaOrKeyIsNoKey()
{
    QFETCH(QByteArray, schema);
    QFETCH(QByteArray, key);
    QVERIFY(!GSettingsKey::open(schema, key));
    // The same schema does open with its real key, so the answer above is not a blanket no.
    QVERIFY(GSettingsKey::open(kNotifications, kShowBanners));
}

void tst_GSettingsKey::followsWritesOfOtherPrograms()
{
    QVERIFY(m_settings->gsettings({QStringLiteral("set"), QString::fromLatin1(kNotifications),
                                   QString::fromLatin1(kShowBanners), QStringLiteral("false")}));
    const std::unique_ptr<GSettingsKey> key = GSettingsKey::open(kNotifications, kShowBanners);
    QVERIFY(key);
    QSignalSpy changed(key.get(), &GSettingsKey::changed);
    QCOMPARE(key->toBool(), std::optional<bool>(false));

    QVERIFY(m_settings->gsettings({QStringLiteral("set"), QString::fromLatin1(kNotifications),
                                   QString::fromLatin1(kShowBanners), QStringLiteral("true")}));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, kDeadlineMs);
    QCOMPARE(key->toBool(), std::optional<bool>(true));

    changed.clear();
    QVERIFY(m_settings->gsettings({QStringLiteral("set"), QString::fromLatin1(kNotifications),
                                   QString::fromLatin1(kShowBanners), QStringLiteral("false")}));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, kDeadlineMs);
    QCOMPARE(key->toBool(), std::optional<bool>(false));
}

// Where Qt does not run GLib's main loop (QT_NO_GLIB), GSettings' signals would never come:
// the key must not be opened, so the caller falls back. Checked in a child run of this test
// started that way.
void tst_GSettingsKey::notOpenedWithoutGlibLoop()
{
    if (qEnvironmentVariableIsSet("PALVORA_GSETTINGS_CHILD")) {
        QVERIFY(!GSettingsKey::glibLoopRuns());
        QVERIFY(!GSettingsKey::open(kNotifications, kShowBanners));
        return;
    }
    QVERIFY(GSettingsKey::glibLoopRuns());
    QProcess child;
    QProcessEnvironment env = m_settings->environment();
    env.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    env.insert(QStringLiteral("PALVORA_GSETTINGS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("notOpenedWithoutGlibLoop")});
    QVERIFY(child.waitForFinished(kDeadlineMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_GSettingsKey)
#include "tst_GSettingsKey.moc"
