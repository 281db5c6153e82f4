#include "notice/NoticeChooser.h"
#include "notice/NoticeWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Without a desktop notice (Windows) the notice is always the corner window, made only when a
// notice first needs it: the resident program idles all day and may never show one.
class tst_NoticeWindowOnly : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowMadeOnceAtTheFirstNotice();
    void choicesComeThrough_data();
    void choicesComeThrough();
};

void tst_NoticeWindowOnly::windowMadeOnceAtTheFirstNotice()
{
    int made = 0;
    NoticeChooser chooser(nullptr, [&made] {
        ++made;
        return new NoticeWindow;
    });
    chooser.close();
    QCOMPARE(made, 0);
    QVERIFY(!chooser.window());

    chooser.show({30, true, 5, QString()});
    QCOMPARE(made, 1);
    QVERIFY(chooser.window());
    QVERIFY(chooser.window()->window()->isVisible());
    QVERIFY(chooser.window()->lineLabel()->text().contains(QStringLiteral("0:30")));

    // Shown anew: the same window says the new thing.
    chooser.show({90, false, 5, QStringLiteral("it was held for 60 minutes")});
    QCOMPARE(made, 1);
    QVERIFY(chooser.window()->lineLabel()->text().contains(QStringLiteral("held for 60")));
    QVERIFY(!chooser.window()->postponeButton()->isVisible());

    chooser.close();
    QVERIFY(!chooser.window()->window()->isVisible());
}

void tst_NoticeWindowOnly::choicesComeThrough_data()
{
    QTest::addColumn<int>("choice"); // 0 start now, 1 postpone, 2 skip
    QTest::newRow("start now") << 0;
    QTest::newRow("postpone") << 1;
    QTest::newRow("skip") << 2;
}

void tst_NoticeWindowOnly::choicesComeThrough()
{
    QFETCH(int, choice);
    NoticeChooser chooser(nullptr, [] { return new NoticeWindow; });
    QSignalSpy startNow(&chooser, &BreakNotice::startNow);
    QSignalSpy postpone(&chooser, &BreakNotice::postpone);
    QSignalSpy skip(&chooser, &BreakNotice::skip);
    chooser.show({30, true, 5, QString()});
    NoticeWindow *window = chooser.window();
    QPushButton *buttons[] = {window->startNowButton(), window->postponeButton(),
                              window->skipButton()};
    QTest::mouseClick(buttons[choice], Qt::LeftButton);
    QCOMPARE(startNow.count(), choice == 0 ? 1 : 0);
    QCOMPARE(postpone.count(), choice == 1 ? 1 : 0);
    QCOMPARE(skip.count(), choice == 2 ? 1 : 0);
}

QTEST_MAIN(tst_NoticeWindowOnly)
#include "tst_NoticeWindowOnly.moc"
