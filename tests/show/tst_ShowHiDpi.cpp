#include "core/PathBytes.h"
#include "show/BreakLayout.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

// The break window on a screen of 192 logical DPI (Qt's own scaling off, as on a desktop that
// sets the DPI and leaves the pixels alone): every control at twice its size, and the label's
// 8-point text twice as tall, so that nothing is as small as at 96 DPI. Moved to a 96-DPI
// screen beside it, the window lays itself out again for that one.

// A two-minute break with one picture, shown on the primary screen, and the controls the
// tests measure.
struct ShownBreak
{
    ShowFixture fixture;
    const QByteArray path = fixture.addPicture("a.jpg", 64, 48);
    const std::unique_ptr<TqzPrjInfo> info = fixture.settings(120, 60);
    TfrmImgViewer window{*info, listFolder, TfrmImgViewer::Ticks::Manual};
    QProgressBar *const bar = window.findChild<QProgressBar *>(QStringLiteral("barGauge"));
    QPushButton *const close = window.findChild<QPushButton *>(QStringLiteral("btnClose"));
    QLabel *const label = window.findChild<QLabel *>(QStringLiteral("labImgName"));

    bool show()
    {
        return bar && close && label && ShowDriver::start(window)
               && QTest::qWaitForWindowExposed(&window);
    }
};

class tst_ShowHiDpi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void controlsScaleWithTheScreen();
    void movedToAnotherScreen();
};

void tst_ShowHiDpi::controlsScaleWithTheScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The test is only worth something on the screen it was written for.
    QCOMPARE(screen->logicalDotsPerInch(), 192.0);
    QCOMPARE(screen->geometry(), QRect(0, 0, 1920, 1080));
    QCOMPARE(QGuiApplication::primaryScreen(), QGuiApplication::screens().first());

    ShownBreak shown;
    QVERIFY(shown.show());
    QProgressBar *bar = shown.bar;
    QPushButton *close = shown.close;
    QLabel *label = shown.label;

    QCOMPARE(bar->pos(), QPoint(20, 10));
    QCOMPARE(bar->width(), 300);
    QVERIFY(bar->height() >= 34);
    QVERIFY(bar->fontMetrics().height() <= bar->height());
    QCOMPARE(bar->text(), QStringLiteral("2:00"));

    QCOMPARE(close->pos(), QPoint(330, 4));
    QVERIFY(close->width() >= 102 && close->height() >= 50);
    QVERIFY(close->height() >= close->sizeHint().height());

    QCOMPARE(label->text(), pathText(shown.path));
    QCOMPARE(label->x(), 10);
    QVERIFY(label->geometry().bottom() < 1080);
    QVERIFY(label->y() <= 1080 - 40);
    // 8 points at 192 DPI are about 21 pixels; at 96 DPI they would be about 11.
    QVERIFY2(label->fontMetrics().height() >= 20,
             qPrintable(QString::number(label->fontMetrics().height())));
}

void tst_ShowHiDpi::movedToAnotherScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QScreen *plain = screens.at(1);
    QCOMPARE(plain->logicalDotsPerInch(), 96.0);

    ShownBreak shown;
    QVERIFY(shown.show());
    QProgressBar *bar = shown.bar;
    QPushButton *close = shown.close;
    QLabel *label = shown.label;
    QCOMPARE(bar->geometry().topLeft(), QPoint(20, 10));
    const int hiDpiLabelHeight = label->height();

    shown.window.windowHandle()->setScreen(plain);
    shown.window.setGeometry(plain->geometry());
    QTRY_COMPARE_WITH_TIMEOUT(bar->geometry().topLeft(), QPoint(10, 5), ShowDriver::DeadlineMs);
    QCOMPARE(bar->width(), 150);
    QCOMPARE(close->pos(), QPoint(165, 2));
    QVERIFY(close->width() >= 51 && close->height() >= 25);
    QVERIFY(close->height() >= close->sizeHint().height());
    QCOMPARE(label->x(), 5);
    // The 8-point text follows the screen: about half as tall as on the 192-DPI screen.
    QVERIFY2(label->height() < hiDpiLabelHeight,
             qPrintable(QStringLiteral("%1 then %2").arg(hiDpiLabelHeight).arg(label->height())));
}

QTEST_MAIN(tst_ShowHiDpi)
#include "tst_ShowHiDpi.moc"
