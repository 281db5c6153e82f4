/*
 * Runs the default hooks of ProgramServices and compares what they show and return with what is
 * expected. The two dialog hooks block until answered, so their tests first hand an answer to
 * whenModal, whose timer fires inside the dialog's loop, and then make the call; the answer copies
 * the dialog's properties into locals that are compared afterwards. The break hooks need no
 * dialog: there the test takes a BreakGuard itself, or leaves it untaken, and watches its signal.
 */
#include "forms/ProgramServices.h"
#include "platform/BreakGuard.h"
#include "platform/InstanceGuard.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <functional>

// The real services behind the settings window's hooks, where they can run without a desktop:
// the exit question and the folder dialog. Each modal box is answered from inside its own
// loop as soon as it is up.
class tst_ProgramServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confirmExit_data();
    void confirmExit();
    void chooseFolder_data();
    void chooseFolder();
    void breakHooksSeeTheRunningBreak_data();
    void breakHooksSeeTheRunningBreak();

private:
    // Calls `answer` with the first modal widget that appears.
    void whenModal(const std::function<void(QWidget *)> &answer);
};

// Returns at once, so it must be called before the hook that blocks. `answer` is copied into the
// timer's slot because this call is over by the time the slot runs; whatever `answer` captures by
// reference has to live until the dialog is closed.
void tst_ProgramServices::whenModal(const std::function<void(QWidget *)> &answer)
{
    auto *poll = new QTimer(this);
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, this, [poll, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped first, so that events handled while answering cannot run `answer` a second
            // time.
            poll->stop();
            poll->deleteLater();
            QPointer<QWidget> guard(modal);
            answer(modal);
            // A failed check above leaves the box up: close it rather than hang.
            if (guard && guard->isVisible())
                guard->close();
        }
    });
    poll->start();
}

void tst_ProgramServices::confirmExit_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Esc") << "Esc" << false;
    QTest::newRow("Enter takes the default") << "Enter" << true;
}

void tst_ProgramServices::confirmExit()
{
    QFETCH(QString, answer);
    QFETCH(bool, confirmed);

    const ProgramServices hooks = ProgramServices().withDefaults();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A failure here leaves the lambda alone, and whenModal then closes the box.
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        if (answer == QLatin1String("OK"))
            box->button(QMessageBox::Ok)->click();
        else if (answer == QLatin1String("Cancel"))
            box->button(QMessageBox::Cancel)->click();
        else if (answer == QLatin1String("Esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::keyClick(box, Qt::Key_Return);
    });
    // The lambda above runs during this call, so the locals hold the box's properties only from
    // here on.
    QCOMPARE(hooks.confirmExit(nullptr), confirmed);
    QCOMPARE(title, QStringLiteral("Confirm"));
    QCOMPARE(text, QStringLiteral("Palvora 을(를) 종료할까요?"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

void tst_ProgramServices::chooseFolder_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void tst_ProgramServices::chooseFolder()
{
    QFETCH(bool, accept);
    TestEnvironment env;
    const QString preset = env.scratch() + QStringLiteral("/pics");
    QVERIFY(QDir().mkpath(preset));

    const ProgramServices hooks = ProgramServices().withDefaults();
    QString shownDir;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        shownDir = dialog->directory().absolutePath();
        // QFileDialog's own accept is protected; the virtual call through QDialog still reaches
        // it.
        if (accept)
            static_cast<QDialog *>(dialog)->accept();
        else
            dialog->reject();
    });
    // The folder goes in with a trailing slash and is expected without it, both in the dialog and
    // in the result. Cancelling gives an empty string.
    const QString chosen = hooks.chooseFolder(nullptr, preset + QLatin1Char('/'));
    QCOMPARE(shownDir, preset);
    QCOMPARE(chosen, accept ? preset : QString());
}

// The real one-break hooks find a break held in the user's runtime directory, and only there.
void tst_ProgramServices::breakHooksSeeTheRunningBreak_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("no break") << false;
    QTest::newRow("a break runs") << true;
}

void tst_ProgramServices::breakHooksSeeTheRunningBreak()
{
    QFETCH(bool, running);
    TestEnvironment env;
    BreakGuard show(InstanceGuard::defaultRuntimeDir());
    QSignalSpy forward(&show, &BreakGuard::bringForwardRequested);
    if (running)
        QVERIFY(show.tryTake());

    const ProgramServices hooks = ProgramServices().withDefaults();
    QCOMPARE(hooks.breakRunning(), running);
    // Asking whether a break runs must not bring it forward: the signal is due only after the next
    // call.
    QCOMPARE(forward.count(), 0);
    // The result comes back at once, while the signal may need the event loop to arrive, hence the
    // wait below.
    QCOMPARE(hooks.bringBreakForward(), running);
    if (running)
        QTRY_COMPARE_WITH_TIMEOUT(forward.count(), 1, 20000);
}

QTEST_MAIN(tst_ProgramServices)
#include "tst_ProgramServices.moc"
