#include "AppFontSize.h"
#include "core/PathBytes.h"
#include "show/PictureView.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

QLabel *nameLabel(const TfrmImgViewer &window)
{
    return window.findChild<QLabel *>(QStringLiteral("labImgName"));
}

QProgressBar *gauge(const TfrmImgViewer &window)
{
    return window.findChild<QProgressBar *>(QStringLiteral("barGauge"));
}

PictureView *photo(const TfrmImgViewer &window)
{
    return window.findChild<PictureView *>(QStringLiteral("imgPhoto"));
}

// A folder path inside the image folder far wider than any screen at any font: five names of
// 200 characters each.
QByteArray deepFolder()
{
    QByteArray folder;
    for (char c = 'a'; c < 'f'; ++c)
        folder += QByteArray(200, c) + '/';
    return folder;
}

const QString NoticeDetailStart = QStringLiteral("No JPEG pictures in ");

// Qt marks what it left out with "…", or with "..." in a font without that character.
bool elided(const QString &text)
{
    return text.contains(QChar(0x2026)) || text.contains(QLatin1String("..."));
}

} // namespace

// What the break window says besides the picture: the time left on the gauge, the name label
// at any path length, the notice's second line, and controls that hold their texts.
class tst_ShowLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void timeLeftCountsDown_data();
    void timeLeftCountsDown();
    void controlsHoldTheirTexts_data();
    void controlsHoldTheirTexts();
    void longLabelElidedInTheMiddle_data();
    void longLabelElidedInTheMiddle();
    void noticeNamesTheFolder();
    void noticeDetailShortensOnlyTheFolder();
};

void tst_ShowLayout::timeLeftCountsDown_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");

    QTest::newRow("at start") << 120 << 0 << "2:00";
    QTest::newRow("after one tick") << 120 << 1 << "1:59";
    QTest::newRow("one minute gone") << 120 << 60 << "1:00";
    QTest::newRow("under a minute") << 120 << 61 << "0:59";
    QTest::newRow("last second") << 120 << 119 << "0:01";
    QTest::newRow("long break, no hours") << 5400 << 1 << "89:59";
    QTest::newRow("shorter than a minute") << 45 << 0 << "0:45";
}

void tst_ShowLayout::timeLeftCountsDown()
{
    QFETCH(int, duration);
    QFETCH(int, ticks);
    QFETCH(QString, shown);

    ShowFixture fixture;
    fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(duration, 60);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    for (int t = 0; t < ticks; ++t)
        QVERIFY(ShowDriver::tick(window));
    QVERIFY(!window.isFinished());
    QProgressBar *bar = gauge(window);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->text(), shown);
    QCOMPARE(bar->value(), ticks); // the bar itself still fills as before
}

// At a user's font size the gauge, Close and the label still show their whole texts, and the
// gauge and the button do not overlap.
void tst_ShowLayout::controlsHoldTheirTexts_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("20 pt") << 20;
    QTest::newRow("32 pt") << 32;
}

void tst_ShowLayout::controlsHoldTheirTexts()
{
    QFETCH(int, pointSize);
    const AppFontSize userFont(pointSize);

    ShowFixture fixture;
    const QByteArray path = fixture.addPicture("a.jpg", 64, 48);
    auto info = fixture.settings(5400, 60); // "90:00": the widest text of a long break
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QProgressBar *bar = gauge(window);
    QCOMPARE(bar->text(), QStringLiteral("90:00"));
    const QFontMetrics barMetrics = bar->fontMetrics();
    QVERIFY2(barMetrics.horizontalAdvance(bar->text()) < bar->width()
                 && barMetrics.height() <= bar->height(),
             qPrintable(QStringLiteral("gauge %1x%2 for a text of %3x%4")
                            .arg(bar->width())
                            .arg(bar->height())
                            .arg(barMetrics.horizontalAdvance(bar->text()))
                            .arg(barMetrics.height())));
    QVERIFY(bar->width() >= 150 && bar->height() >= 17);

    auto *close = window.findChild<QPushButton *>(QStringLiteral("btnClose"));
    QVERIFY(close->width() >= close->sizeHint().width());
    QVERIFY(close->height() >= close->sizeHint().height());
    QVERIFY(close->x() > bar->geometry().right());

    // The label keeps the form's 8-point font; it ends on the screen, not below it.
    QLabel *label = nameLabel(window);
    QCOMPARE(label->font().pointSize(), 8);
    QCOMPARE(label->text(), pathText(path));
    QVERIFY(label->height() >= label->sizeHint().height());
    QVERIFY(label->geometry().bottom() < window.height());
    QCOMPARE(label->x(), 5);
}

void tst_ShowLayout::longLabelElidedInTheMiddle_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("picture") << false;
    QTest::newRow("error about a picture") << true;
}

void tst_ShowLayout::longLabelElidedInTheMiddle()
{
    QFETCH(bool, damaged);

    ShowFixture fixture;
    const QByteArray folder = deepFolder();
    QVERIFY(QDir().mkpath(pathText(fixture.imageDir() + folder)));
    const QByteArray path = damaged ? fixture.addFile(folder + "x.jpg", "not a picture\n")
                                    : fixture.addPicture(folder + "x.jpg", 64, 48);
    QVERIFY(!path.isEmpty());
    auto info = fixture.settings(120, 60);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QLabel *label = nameLabel(window);
    const QString whole = label->toolTip();
    QVERIFY2(whole.startsWith(pathText(path)), qPrintable(whole));
    QCOMPARE(label->accessibleName(), whole);
    if (damaged)
        QVERIFY(whole.size() > path.size()); // the error follows the path

    const QString shown = label->text();
    QVERIFY2(shown != whole && elided(shown), qPrintable(shown));
    // Where the path starts and how the line ends are both still to be read.
    QVERIFY2(shown.startsWith(pathText(fixture.imageDir())), qPrintable(shown));
    const QString tail = damaged ? whole.mid(whole.lastIndexOf(QLatin1Char(':')))
                                 : QStringLiteral("/x.jpg");
    QVERIFY2(shown.endsWith(tail), qPrintable(shown));
    // The margin on the right is the margin on the left.
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= window.width() - 10);
    QVERIFY(label->geometry().right() < window.width() - 5 + 1);
    QVERIFY(!label->isHidden());
}

void tst_ShowLayout::noticeNamesTheFolder()
{
    ShowFixture fixture;
    auto info = fixture.settings(120, 60);
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual);
    QVERIFY(ShowDriver::start(window));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.showsNotice());

    const QString line = photo(window)->noticeDetailLine();
    QVERIFY2(line.startsWith(NoticeDetailStart + pathText(fixture.imageDir()) + QLatin1Char(' ')),
             qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("Settings")), qPrintable(line));

    // The line is drawn under "No Image File!!": ink in two blocks, a blank band between.
    const QImage screen = window.grab().toImage();
    QList<bool> inkRows(screen.height(), false);
    for (int y = 40; y < screen.height(); ++y) // the gauge and button lie above
        for (int x = 0; x < screen.width() && !inkRows[y]; x += 2)
            inkRows[y] = qGray(screen.pixel(x, y)) < 64;
    QVERIFY(inkRows[540]);
    int end = 540;
    while (end < screen.height() - 1 && inkRows[end + 1])
        ++end;
    int next = end + 1;
    while (next < screen.height() && !inkRows[next])
        ++next;
    QVERIFY2(next < screen.height() - 40, "nothing drawn under the notice");
    // Smaller than the notice: fewer rows than the notice's own ink.
    int start = 540;
    while (inkRows[start - 1])
        --start;
    int detailEnd = next;
    while (detailEnd + 1 < screen.height() && inkRows[detailEnd + 1])
        ++detailEnd;
    QVERIFY2(detailEnd - next < end - start,
             qPrintable(QStringLiteral("notice rows %1-%2, line rows %3-%4")
                            .arg(start).arg(end).arg(next).arg(detailEnd)));
}

void tst_ShowLayout::noticeDetailShortensOnlyTheFolder()
{
    const QString detail = NoticeDetailStart + QStringLiteral("%1 at all.");
    PictureView view;
    view.resize(1920, 1080);

    // Two arguments, as the notice always had: no second line.
    view.setNotice(QStringLiteral("No Image File!!"), QSize(1920, 1080));
    QVERIFY(view.showsNotice());
    QVERIFY(view.noticeDetailLine().isEmpty());

    const QString shortFolder = QStringLiteral("/home/u/Pictures/");
    view.setNotice(QStringLiteral("No Image File!!"), QSize(1920, 1080), detail, shortFolder);
    QCOMPARE(view.noticeDetailLine(), detail.arg(shortFolder));

    const QString longFolder = QStringLiteral("/home/u/") + pathText(deepFolder());
    view.setNotice(QStringLiteral("No Image File!!"), QSize(1920, 1080), detail, longFolder);
    const QString line = view.noticeDetailLine();
    const QFontMetrics metrics(view.noticeDetailFont(), &view);
    QVERIFY2(metrics.horizontalAdvance(line) <= 1920, qPrintable(line));
    QVERIFY2(elided(line), qPrintable(line));
    QVERIFY2(line.startsWith(NoticeDetailStart + QStringLiteral("/home/u/")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("/ at all.")), qPrintable(line));

    // A picture leaves the notice and its line behind.
    view.setPicture(QImage(8, 8, QImage::Format_RGB32));
    QVERIFY(view.noticeDetailLine().isEmpty());
}

QTEST_MAIN(tst_ShowLayout)
#include "tst_ShowLayout.moc"
