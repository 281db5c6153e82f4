/*
 * Checks the desktop file named at compile time by PALVORA_DESKTOP_FILE, first with
 * desktopFileProblems() and then by searching its bytes for exact lines.
 */
#include "DesktopValidate.h"

#include <QFile>
#include <QTest>

class tst_DesktopFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installedEntryIsValid();
};

void tst_DesktopFile::installedEntryIsValid()
{
    const QString path = QStringLiteral(PALVORA_DESKTOP_FILE);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QString problems = desktopFileProblems(path);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The main entry starts the resident program; its actions ask the running copy.
    QVERIFY(text.contains("\nExec=palvora\n"));
    // The newlines at both ends make the whole line match, so an added or reordered action fails.
    QVERIFY(text.contains("\nActions=TakeBreak;Pause;Resume;\n"));
    // Header, Name and Exec are one search text, so they must stay adjacent.
    QVERIFY(text.contains("[Desktop Action TakeBreak]\nName=Take a break now\nExec=palvora --break-now\n"));
    QVERIFY(text.contains("[Desktop Action Pause]\nName=Pause for an hour\nExec=palvora --pause 60\n"));
    QVERIFY(text.contains("[Desktop Action Resume]\nName=Resume breaks\nExec=palvora --resume\n"));
}

QTEST_GUILESS_MAIN(tst_DesktopFile)
#include "tst_DesktopFile.moc"
