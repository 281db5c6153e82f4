#include "notice/NoticeWindow.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Our own notice window, where the notification server has no buttons: a corner of the
// primary screen, the person's typing left alone, the choices as signals.

namespace {

// A property as xprop prints it (X11 only).
QString xprop(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(20000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

} // namespace

class tst_NoticeWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownInTheCornerWithoutTakingTheFocus();
    void buttonsEmitTheirChoice_data();
    void buttonsEmitTheirChoice();
    void postponeOnlyWhileOffered();
    void timeLeftCountsDown();
    void largeFontStillFitsTheCorner_data();
    void largeFontStillFitsTheCorner();
};

void tst_NoticeWindow::shownInTheCornerWithoutTakingTheFocus()
{
    QLineEdit editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&editor));

    NoticeWindow notice;
    notice.show({30, true, 5, QString()});
    QWidget *window = notice.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The offscreen platform activates every window it shows, whatever the flags say: the
    // focus itself is checked where a window manager decides it (tests/e2e/notice_e2e.sh).
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Once the window manager has framed the notice it has also decided the focus: the
        // active window is still the editor.
        const QString noticeId = QString::number(window->winId());
        QVERIFY(QTest::qWaitFor(
            [&] { return xprop({QStringLiteral("-id"), noticeId, QStringLiteral("_NET_FRAME_EXTENTS")})
                      .contains(QLatin1Char('=')); },
            20000));
        const QString active = xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        const QString editorId = QStringLiteral("0x%1").arg(editor.winId(), 0, 16);
        QVERIFY2(active.trimmed().endsWith(editorId), qPrintable(active + QStringLiteral(" vs ") + editorId));
        QCOMPARE(QApplication::activeWindow(), &editor);
        QCOMPARE(QApplication::focusWidget(), &editor);
    }
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window->windowType(), Qt::Tool);
    QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
    for (QPushButton *button : {notice.startNowButton(), notice.postponeButton(),
                                notice.skipButton()})
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // Bottom right of the free area, wholly inside it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x()).arg(frame.y())
                                                  .arg(frame.width()).arg(frame.height())));
    QVERIFY(frame.left() > area.center().x());
    QVERIFY(frame.top() > area.center().y());
    // Every word fits: the window is as large as its layout asks.
    QVERIFY(window->width() >= window->sizeHint().width());
    QVERIFY(window->height() >= window->sizeHint().height());

    notice.close();
    QVERIFY(!window->isVisible());
}

void tst_NoticeWindow::buttonsEmitTheirChoice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("choice"); // 0 start now, 1 postpone, 2 skip

    QTest::newRow("start now") << QStringLiteral("btnStartNow") << 0;
    QTest::newRow("postpone") << QStringLiteral("btnPostpone") << 1;
    QTest::newRow("skip") << QStringLiteral("btnSkip") << 2;
}

void tst_NoticeWindow::buttonsEmitTheirChoice()
{
    QFETCH(QString, button);
    QFETCH(int, choice);

    NoticeWindow notice;
    QSignalSpy startNow(&notice, &BreakNotice::startNow);
    QSignalSpy postpone(&notice, &BreakNotice::postpone);
    QSignalSpy skip(&notice, &BreakNotice::skip);
    notice.show({30, true, 5, QString()});
    QVERIFY(QTest::qWaitForWindowExposed(notice.window()));
    auto *pushButton = notice.window()->findChild<QPushButton *>(button);
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    QCOMPARE(startNow.count(), choice == 0 ? 1 : 0);
    QCOMPARE(postpone.count(), choice == 1 ? 1 : 0);
    QCOMPARE(skip.count(), choice == 2 ? 1 : 0);
}

void tst_NoticeWindow::postponeOnlyWhileOffered()
{
    NoticeWindow notice;
    notice.show({30, true, 7, QString()});
    QVERIFY(notice.postponeButton()->isVisible());
    QCOMPARE(notice.postponeButton()->text(), QStringLiteral("Postpone 7 min"));
    QCOMPARE(notice.startNowButton()->text(), QStringLiteral("Start now"));
    QCOMPARE(notice.skipButton()->text(), QStringLiteral("Skip this break"));

    // Shown anew after the last postpone: the same window, without the choice.
    notice.show({30, false, 7, QStringLiteral("it was held for 60 minutes")});
    QVERIFY(notice.window()->isVisible());
    QVERIFY(!notice.postponeButton()->isVisible());
    QVERIFY(notice.startNowButton()->isVisible());
    QVERIFY(notice.skipButton()->isVisible());
    QVERIFY(QRegularExpression(QStringLiteral(
                                   "^A break comes in 0:[0-3]\\d; it was held for 60 minutes$"))
                .match(notice.lineLabel()->text())
                .hasMatch());

    // A strict break: no skipping, postponing as offered.
    notice.show({30, true, 7, QString(), false});
    QVERIFY(!notice.skipButton()->isVisible());
    QVERIFY(notice.postponeButton()->isVisible());
    QVERIFY(notice.startNowButton()->isVisible());
}

void tst_NoticeWindow::timeLeftCountsDown()
{
    NoticeWindow notice;
    notice.show({2, true, 5, QString()});
    QVERIFY(notice.lineLabel()->text().startsWith(QStringLiteral("A break comes in 0:0")));
    QVERIFY(notice.lineLabel()->text() != QStringLiteral("A break comes in 0:00"));
    QTRY_COMPARE_WITH_TIMEOUT(notice.lineLabel()->text(), QStringLiteral("A break comes in 0:00"),
                              20000);
}

void tst_NoticeWindow::largeFontStillFitsTheCorner_data()
{
    QTest::addColumn<int>("pointSize");

    QTest::newRow("small") << 7;
    QTest::newRow("large") << 28;
}

void tst_NoticeWindow::largeFontStillFitsTheCorner()
{
    QFETCH(int, pointSize);

    const QFont saved = QApplication::font();
    QFont font = saved;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    NoticeWindow notice;
    notice.show({600, true, 5, QStringLiteral("it was held for 60 minutes")});
    QApplication::setFont(saved);

    // Every word and button is whole at this font, and the whole window in the free area.
    const QLabel *label = notice.lineLabel();
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    for (const QPushButton *button : {notice.startNowButton(), notice.postponeButton(),
                                      notice.skipButton()}) {
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
        QVERIFY(button->height() >= button->fontMetrics().height());
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = notice.window()->frameGeometry();
    QVERIFY(area.contains(frame));
    // Bottom right, as far from either edge.
    QCOMPARE(area.right() - frame.right(), area.bottom() - frame.bottom());
    QVERIFY(area.bottom() - frame.bottom() < frame.height());
}

QTEST_MAIN(tst_NoticeWindow)
#include "tst_NoticeWindow.moc"
