/*
 * Tests the wording of an error message through ErrorBox::text, then the box itself through
 * ErrorBox::show. The wording is checked row by row without a window. The box is modal and blocks
 * its caller, so a timer answers it from inside and copies out what it showed, while a capture of
 * stderr keeps what was written.
 */
#include "core/settings/TqzPrjInfo.h"
#include "forms/ErrorBox.h"
#include "StderrCapture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

class tst_ErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullStop_data();
    void fullStop();
    void showsBoxAndWritesStderr();
};

void tst_ErrorBox::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // Whether a full stop is added turns on where the last character sorts against '.' (0x2E): '!'
    // (0x21) and ')' (0x29) come before it and stay as they are, '/' (0x2F) and '?' (0x3F) come
    // after it and gain one.
    QTest::newRow("plain") << "abc" << "abc.";
    QTest::newRow("full stop") << "abc." << "abc.";
    QTest::newRow("exclamation") << "abc!" << "abc!";
    QTest::newRow("parenthesis") << "abc)" << "abc)";
    QTest::newRow("quote") << "'Palvora'" << "'Palvora'";
    QTest::newRow("blank") << "abc " << "abc ";
    QTest::newRow("question mark sorts after the full stop") << "abc?" << "abc?.";
    QTest::newRow("slash sorts after the full stop") << "/tmp/x/" << "/tmp/x/.";
    QTest::newRow("letter beyond ASCII") << QString::fromUtf8("종료") << QString::fromUtf8("종료.");
    QTest::newRow("empty") << "" << ".";
}

void tst_ErrorBox::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::text(message), shown);
}

void tst_ErrorBox::showsBoxAndWritesStderr()
{
    StderrCapture capture;
    QVERIFY(capture.isCapturing());

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Answers the box as soon as its modal loop runs.
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        // No message box yet means another try at the next timeout.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            closer.stop();
            box->accept();
        }
    });
    // Has to be started before show, which returns only once the box is answered.
    closer.start();
    ErrorBox::show(nullptr, QStringLiteral("Unable to write to /x/Palvora.ini"));
    const QByteArray written = capture.bytes();

    QCOMPARE(title, TqzPrjInfo::TitleText());
    QCOMPARE(text, QStringLiteral("Unable to write to /x/Palvora.ini."));
    QCOMPARE(icon, QMessageBox::Critical);
    // Qt may have said something of its own meanwhile: look for our line among the lines.
    const QList<QByteArray> lines = QByteArray(written).replace("\r\n", "\n").split('\n');
    QVERIFY2(lines.contains("Unable to write to /x/Palvora.ini."), lines.join('|').constData());
}

QTEST_MAIN(tst_ErrorBox)
#include "tst_ErrorBox.moc"
