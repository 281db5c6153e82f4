#include "core/breaks/BreakOptions.h"
#include "core/settings/TqzPrjInfo.h"
#include "show/CaptionBand.h"
#include "show/ScreenCover.h"
#include "show/ShowRequest.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// The break screen says what it is: the caption band on every screen, counting down with the
// gauge; a short break's own length, one picture and its line of advice; and the Postpone
// button, which ends the break only when the resident program has heard it. Runs on a
// 192-DPI primary screen beside a 96-DPI one, so that the band is seen at both scales.
class tst_BreakScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void captionSaysWhatAndHowLong_data();
    void captionSaysWhatAndHowLong();
    void bandAndButtonFollowTheScreen();
    void shortBreakKeepsOnePictureAndEndsByItself();
    void postpone_data();
    void postpone();
};

namespace {

const QString Advice = QStringLiteral("Short break: look at something far away");

// One break window with what a test sets: its kind, the caption's key, a postpone offered.
struct Break
{
    explicit Break(const ShowRequest &request = {}, bool caption = true,
                   TfrmImgViewer::PostponeSender send = {}, int showSeconds = 120,
                   int changeSeconds = 60)
        : info(fixture.settings(showSeconds, changeSeconds))
    {
        fixture.addPicture("a.jpg", 64, 48);
        fixture.addPicture("b.jpg", 64, 48);
        fixture.addPicture("c.jpg", 64, 48);
        BreakOptions options = info->breakOptions();
        options.breakCaption = caption ? 1 : 0;
        info->SetBreakOptions(options);
        window = std::make_unique<TfrmImgViewer>(*info, listFolder, TfrmImgViewer::Ticks::Manual,
                                                 PositionStore::Writer{}, BreakKeys::Clock{},
                                                 request, std::move(send));
    }

    CaptionBand *band() const { return window->findChild<CaptionBand *>(); }
    QPushButton *button(const char *name) const
    {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }
    bool ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!ShowDriver::tick(*window))
                return false;
        }
        return true;
    }

    ShowFixture fixture;
    std::unique_ptr<TqzPrjInfo> info;
    std::unique_ptr<TfrmImgViewer> window;
};

ShowRequest request(QByteArrayList words)
{
    return ShowRequest::parse(words);
}

} // namespace

void tst_BreakScreen::initTestCase()
{
    // Worth something only on the screens it was written for.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 192.0);
    QCOMPARE(QGuiApplication::screens().at(1)->logicalDotsPerInch(), 96.0);
}

void tst_BreakScreen::captionSaysWhatAndHowLong_data()
{
    QTest::addColumn<QByteArrayList>("words");
    QTest::addColumn<bool>("caption"); // BreakCaption
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("line");   // the caption line; empty: none
    QTest::addColumn<QString>("advice"); // the short break's line; empty: none
    QTest::addColumn<QString>("gauge");

    QTest::newRow("break at start") << QByteArrayList{} << true << 0
                                    << QStringLiteral("Break \u00b7 2:00 left") << QString()
                                    << "2:00";
    QTest::newRow("break, 37 s gone") << QByteArrayList{} << true << 37
                                      << QStringLiteral("Break \u00b7 1:23 left") << QString()
                                      << "1:23";
    QTest::newRow("short at start") << QByteArrayList{"short", "20"} << true << 0
                                    << QStringLiteral("Short break \u00b7 0:20 left") << Advice
                                    << "0:20";
    QTest::newRow("short, 6 s gone") << QByteArrayList{"short", "20"} << true << 6
                                     << QStringLiteral("Short break \u00b7 0:14 left") << Advice
                                     << "0:14";
    // The advice is the short break's content, not the caption: it stays.
    QTest::newRow("short, caption off") << QByteArrayList{"short", "20"} << false << 6 << QString()
                                        << Advice << "0:14";
    QTest::newRow("break, caption off") << QByteArrayList{} << false << 1 << QString() << QString()
                                        << "1:59";
}

void tst_BreakScreen::captionSaysWhatAndHowLong()
{
    QFETCH(QByteArrayList, words);
    QFETCH(bool, caption);
    QFETCH(int, ticks);
    QFETCH(QString, line);
    QFETCH(QString, advice);
    QFETCH(QString, gauge);

    Break shown(request(words), caption);
    QVERIFY(ShowDriver::start(*shown.window));
    QVERIFY(shown.ticks(ticks));
    QVERIFY(!shown.window->isFinished());

    // The line counts down with the gauge, on the window's own second: the two never differ.
    QCOMPARE(shown.window->findChild<QProgressBar *>()->text(), gauge);
    CaptionBand *band = shown.band();
    QVERIFY(band);
    QCOMPARE(band->caption(), line);
    QCOMPARE(band->note(), advice);
    QCOMPARE(band->isVisible(), !line.isEmpty() || !advice.isEmpty());

    // The other screen says the same.
    QCOMPARE(shown.window->covers().size(), 1);
    CaptionBand *coverBand = shown.window->covers().first()->band();
    QCOMPARE(coverBand->caption(), line);
    QCOMPARE(coverBand->note(), advice);
    QCOMPARE(coverBand->isVisible(), band->isVisible());
}

void tst_BreakScreen::bandAndButtonFollowTheScreen()
{
    Break shown(request({"short", "20", "postpone", "5"}));
    QVERIFY(ShowDriver::start(*shown.window));
    QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
    TfrmImgViewer &window = *shown.window;

    QPushButton *close = shown.button("btnClose");
    QPushButton *postpone = shown.button("btnPostpone");
    QVERIFY(postpone);
    QVERIFY(postpone->isVisible());
    QCOMPARE(postpone->text(), QStringLiteral("Postpone 5 min"));
    // Beside Close, in its row, as tall, and whole at its font.
    QVERIFY(postpone->x() > close->geometry().right());
    QCOMPARE(postpone->y(), close->y());
    QVERIFY(postpone->height() >= close->height());
    QVERIFY(postpone->width() >= postpone->sizeHint().width());
    // Close is where it always was at this DPI: (165, 2) scaled by 2.
    QCOMPARE(close->pos(), QPoint(330, 4));

    // The band: below the row, across the screen, above the path label; each line whole.
    CaptionBand *band = shown.band();
    const int rowBottom = qMax(close->geometry().bottom(), postpone->geometry().bottom());
    QVERIFY(band->y() > rowBottom);
    QCOMPARE(band->width(), window.width());
    auto *pathLabel = window.findChild<QLabel *>(QStringLiteral("labImgName"));
    QVERIFY(band->geometry().bottom() < pathLabel->y());
    const auto *captionLine = band->findChild<QLabel *>(QStringLiteral("labCaption"));
    const auto *adviceLine = band->findChild<QLabel *>(QStringLiteral("labShortBreak"));
    for (const QLabel *line : {captionLine, adviceLine}) {
        const QFontMetrics metrics(line->font());
        QVERIFY(line->width() >= metrics.horizontalAdvance(line->text()));
        QVERIFY(line->height() >= metrics.height());
        QVERIFY(band->rect().contains(line->geometry()));
    }

    // The cover of the 96-DPI screen: the same band at half the size, below its time left.
    ScreenCover *cover = window.covers().first();
    CaptionBand *coverBand = cover->band();
    const QLabel *coverCaption = coverBand->findChild<QLabel *>(QStringLiteral("labCaption"));
    const int primaryPixels = captionLine->font().pixelSize();
    const int coverPixels = coverCaption->font().pixelSize();
    QVERIFY2(qAbs(primaryPixels - 2 * coverPixels) <= 1,
             qPrintable(QStringLiteral("caption %1 px at 192 DPI, %2 px at 96 DPI")
                            .arg(primaryPixels)
                            .arg(coverPixels)));
    // Readable from a step back: larger than the time left the cover had before.
    auto *timeLeft = cover->findChild<QLabel *>(QStringLiteral("labTimeLeft"));
    QVERIFY(QFontMetrics(coverCaption->font()).height()
            > QFontMetrics(timeLeft->font()).height());
    QVERIFY(coverBand->y() > timeLeft->geometry().bottom());
    QCOMPARE(coverBand->width(), cover->width());
}

void tst_BreakScreen::shortBreakKeepsOnePictureAndEndsByItself()
{
    // A new picture every second by the settings: a short break must not follow that.
    Break shown(request({"short", "5"}), true, {}, 120, 1);
    QSignalSpy finished(shown.window.get(), &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(*shown.window));
    QVERIFY(shown.window->isShortBreak());
    QCOMPARE(shown.window->findChild<QProgressBar *>()->maximum(), 5);
    QVERIFY(shown.ticks(4));
    QVERIFY(!shown.window->isFinished());
    QCOMPARE(shown.window->changesMade(), 1);
    QVERIFY(shown.ticks(1));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(shown.window->changesMade(), 1);
    // The walk went on by the one picture shown, as for a break.
    QCOMPARE(shown.fixture.storedImgFileName(), QByteArray("a.jpg"));
}

void tst_BreakScreen::postpone_data()
{
    QTest::addColumn<QByteArrayList>("words");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("heard");    // the resident program heard the notice
    QTest::addColumn<bool>("offered");  // a Postpone button to press
    QTest::addColumn<bool>("ends");

    QTest::newRow("heard") << QByteArrayList{"postpone", "5"} << false << true << true << true;
    QTest::newRow("heard, short break") << QByteArrayList{"short", "20", "postpone", "10"} << false
                                        << true << true << true;
    // Nobody counts it: the break goes on, and the button no longer offers it.
    QTest::newRow("not heard") << QByteArrayList{"postpone", "5"} << false << false << true
                               << false;
    QTest::newRow("not offered") << QByteArrayList{} << false << true << false << false;
    // Strict wins over a request that should never have come.
    QTest::newRow("strict") << QByteArrayList{"postpone", "5"} << true << true << false << false;
}

void tst_BreakScreen::postpone()
{
    QFETCH(QByteArrayList, words);
    QFETCH(bool, strict);
    QFETCH(bool, heard);
    QFETCH(bool, offered);
    QFETCH(bool, ends);

    int sent = 0;
    Break shown(request(words), true, [&sent, heard] {
        ++sent;
        return heard;
    });
    if (strict)
        shown.window->makeStrict();
    QSignalSpy finished(shown.window.get(), &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(*shown.window));
    QPushButton *button = shown.button("btnPostpone");
    QCOMPARE(button && button->isVisible(), offered);
    if (!offered) {
        QVERIFY(!button || !button->isVisible());
        QCOMPARE(sent, 0);
        return;
    }
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(sent, 1);
    QCOMPARE(shown.window->isFinished(), ends);
    QCOMPARE(finished.count(), ends ? 1 : 0);
    if (ends) {
        // Ended as on Close: the position of the picture shown is in the file.
        QCOMPARE(shown.fixture.storedImgFileName(), QByteArray("a.jpg"));
        return;
    }
    QVERIFY(!button->isEnabled());
    // Still a running break: the gauge ticks on.
    QVERIFY(ShowDriver::tick(*shown.window));
    QVERIFY(!shown.window->isFinished());
    QCOMPARE(shown.window->findChild<QProgressBar *>()->value(), 1);
}

QTEST_MAIN(tst_BreakScreen)
#include "tst_BreakScreen.moc"
