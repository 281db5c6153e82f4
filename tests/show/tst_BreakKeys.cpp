#include "show/BreakKeys.h"
#include "show/TfrmImgViewer.h"
#include "ShowDriver.h"
#include "ShowFixture.h"
#include "ShowLog.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace {

// A widget that counts the keys that reach it: a break must let none through.
class KeyCatcher : public QWidget
{
public:
    using QWidget::QWidget;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

// One step of a script: "<key><action>@<ms since the break began>", actions "+" press,
// "-" release, "~" auto-repeated press. Keys: Esc, ShiftEsc, CtrlEsc, AltEsc, F4, AltF4,
// CtrlAltF4, A, AltA, Space, Enter; "Close" is the window manager closing the window.
struct Step
{
    QString key;
    QChar action;
    qint64 ms = 0;
};

QList<Step> parse(const QString &script)
{
    QList<Step> steps;
    const QStringList tokens = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const qsizetype at = token.indexOf(QLatin1Char('@'));
        Step step;
        step.ms = token.mid(at + 1).toLongLong();
        QString key = token.left(at);
        if (key.endsWith(QLatin1Char('+')) || key.endsWith(QLatin1Char('-'))
            || key.endsWith(QLatin1Char('~'))) {
            step.action = key.back();
            key.chop(1);
        }
        step.key = key;
        steps.append(step);
    }
    return steps;
}

std::pair<Qt::Key, Qt::KeyboardModifiers> keyOf(const QString &name)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {QStringLiteral("Esc"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("ShiftEsc"), {Qt::Key_Escape, Qt::ShiftModifier}},
        {QStringLiteral("CtrlEsc"), {Qt::Key_Escape, Qt::ControlModifier}},
        {QStringLiteral("AltEsc"), {Qt::Key_Escape, Qt::AltModifier}},
        {QStringLiteral("F4"), {Qt::Key_F4, Qt::NoModifier}},
        {QStringLiteral("AltF4"), {Qt::Key_F4, Qt::AltModifier}},
        {QStringLiteral("CtrlAltF4"), {Qt::Key_F4, Qt::AltModifier | Qt::ControlModifier}},
        {QStringLiteral("A"), {Qt::Key_A, Qt::NoModifier}},
        {QStringLiteral("AltA"), {Qt::Key_A, Qt::AltModifier}},
        {QStringLiteral("Space"), {Qt::Key_Space, Qt::NoModifier}},
        {QStringLiteral("Enter"), {Qt::Key_Return, Qt::NoModifier}},
    };
    return keys.value(name, {Qt::Key_unknown, Qt::NoModifier});
}

void send(QWidget *target, const Step &step)
{
    const auto [key, mods] = keyOf(step.key);
    QVERIFY2(key != Qt::Key_unknown, qPrintable(step.key));
    if (step.action == QLatin1Char('+')) {
        // Through QTest, so that the shortcut map gets its say first, as with a real key.
        QTest::keyPress(target, key, mods);
    } else if (step.action == QLatin1Char('-')) {
        QTest::keyRelease(target, key, mods);
    } else {
        QKeyEvent repeat(QEvent::KeyPress, key, mods, QString(), true);
        QApplication::sendEvent(target, &repeat);
    }
}

struct Row
{
    const char *name;
    const char *script;
    int endsAt; // the step (counted from 0) whose key asks for the end; -1: the break goes on
};

const Row keyRows[] = {
    {"Escape in the grace", "Esc+@500 Esc-@600", -1},
    {"Escape just before two seconds", "Esc+@1999 Esc-@2050", -1},
    {"Escape at two seconds", "Esc+@2000", 0},
    {"Escape after the grace", "Esc+@2500", 0},
    {"Escape again after the grace", "Esc+@500 Esc-@600 Esc+@2500", 2},
    {"Shift+Escape", "ShiftEsc+@2500", 0},
    {"Alt+F4 in the grace", "AltF4+@500 AltF4-@600", -1},
    {"Alt+F4 after the grace", "AltF4+@2500", 0},
    {"letters never end it", "A+@500 A-@550 A+@2500 A-@2550 AltA+@3000 A+@60000", -1},
    {"Enter and Space never end it", "Enter+@2500 Enter-@2550 Space+@2600 Space-@2650", -1},
    {"F4 alone", "F4+@2500", -1},
    {"Ctrl+Alt+F4", "CtrlAltF4+@2500", -1},
    {"Ctrl+Escape", "CtrlEsc+@2500", -1},
    {"Alt+Escape", "AltEsc+@2500", -1},
    // An Escape held down from before the break: its repeats never end it, a new press does.
    {"held Escape, flagged repeats", "Esc~@300 Esc~@1000 Esc~@2100 Esc~@5000", -1},
    // X servers with detectable auto-repeat send the repeats as plain presses.
    {"held Escape, plain repeats", "Esc+@300 Esc+@1000 Esc+@2100 Esc+@5000", -1},
    {"held Escape let go, pressed anew", "Esc+@300 Esc~@1900 Esc~@2100 Esc-@2200 Esc+@3000", 4},
    {"held Alt+F4 let go, pressed anew", "AltF4+@1500 AltF4+@2600 AltF4-@2700 AltF4+@2800", 3},
    {"a repeat seen first after the grace", "Esc~@2500", -1},
    {"another key held does not block Escape", "A+@1000 Esc+@2500", 1},
};

} // namespace

// The keyboard during a break: which keys end it and when, that no key gets through to
// anything else, and the grab when the break is not given the focus.
class tst_BreakKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keys_data();
    void keys();
    void grabWhenFocusGoesElsewhere();
    void window_data();
    void window();
};

void tst_BreakKeys::initTestCase()
{
    ShowLog::install();
}

void tst_BreakKeys::keys_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("endsAt");
    // Sent to the window itself (nothing in a break window takes the focus), or to a widget
    // in it that has the focus all the same.
    QTest::addColumn<bool>("toChild");
    for (const Row &row : keyRows)
        QTest::newRow(row.name) << QString::fromLatin1(row.script) << row.endsAt << false;
    for (const Row &row : keyRows)
        QTest::addRow("child: %s", row.name) << QString::fromLatin1(row.script) << row.endsAt
                                             << true;
}

void tst_BreakKeys::keys()
{
    QFETCH(QString, script);
    QFETCH(int, endsAt);
    QFETCH(bool, toChild);

    qint64 now = 0;
    KeyCatcher window;
    // Another window of the same program with a shortcut for every key used here (the
    // settings window during a preview): none may fire.
    QWidget other;
    int shortcutsFired = 0;
    for (const char *sequence : {"A", "Alt+A", "Esc", "Alt+F4", "F4", "Space", "Return"}) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(sequence)), &other);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [&] { ++shortcutsFired; });
    }
    other.show();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Without the break's keys, the shortcut fires: the check below can tell.
    QTest::keyClick(&window, Qt::Key_A);
    QCOMPARE(shortcutsFired, 1);
    shortcutsFired = 0;
    window.keys = 0;

    BreakKeys keys([&now] { return now; }, BreakKeys::Grab::Anywhere);
    keys.watch(&window);
    QSignalSpy ended(&keys, &BreakKeys::endRequested);
    // Added after watch(): widgets that come later are watched too.
    auto *child = new KeyCatcher(&window);
    child->setFocusPolicy(Qt::StrongFocus);
    auto *button = new QPushButton(QStringLiteral("Close"), &window);
    QSignalSpy clicked(button, &QPushButton::clicked);
    child->show();
    button->show();
    child->setFocus();
    button->setFocus(); // the last to take it, so that Space would press it
    keys.takeKeyboard();

    const QList<Step> steps = parse(script);
    int firstEnd = -1;
    for (int i = 0; i < steps.size(); ++i) {
        now = steps[i].ms;
        send(toChild ? static_cast<QWidget *>(button) : &window, steps[i]);
        if (firstEnd < 0 && !ended.isEmpty())
            firstEnd = i;
    }
    QCOMPARE(firstEnd, endsAt);
    QCOMPARE(window.keys, 0);
    QCOMPARE(child->keys, 0);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(shortcutsFired, 0);
}

void tst_BreakKeys::grabWhenFocusGoesElsewhere()
{
    QWidget window;
    QWidget other;
    BreakKeys keys({}, BreakKeys::Grab::Anywhere);
    keys.watch(&window);
    window.show();
    keys.takeKeyboard();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);

    // Another program's window takes the focus mid-break: the keyboard stays with the break.
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY_WITH_TIMEOUT(keys.isGrabbing(), ShowDriver::DeadlineMs);
    QCOMPARE(QWidget::keyboardGrabber(), &window);

    keys.release();
    QVERIFY(!keys.isGrabbing());
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
}

void tst_BreakKeys::window_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Escape in the grace") << "Esc+@500" << false;
    QTest::newRow("Escape after the grace") << "Esc+@2500" << true;
    QTest::newRow("Alt+F4 in the grace") << "AltF4+@500" << false;
    QTest::newRow("Alt+F4 after the grace") << "AltF4+@2500" << true;
    QTest::newRow("a letter") << "A+@2500" << false;
    QTest::newRow("held Escape") << "Esc+@1000 Esc+@2500" << false;
    // The window manager's close is the person's own choice: no grace for it.
    QTest::newRow("window manager's close in the grace") << "Close@500" << true;
}

void tst_BreakKeys::window()
{
    QFETCH(QString, script);
    QFETCH(bool, ends);

    ShowFixture fixture;
    auto info = fixture.settings();
    qint64 now = 0;
    TfrmImgViewer window(*info, listFolder, TfrmImgViewer::Ticks::Manual, {},
                         [&now] { return now; });
    QSignalSpy finished(&window, &TfrmImgViewer::showFinished);
    QVERIFY(ShowDriver::start(window));
    // Where keys go (activation, grab) is for a real X server: keys_e2e.sh.

    for (const Step &step : parse(script)) {
        now = step.ms;
        if (step.key == QLatin1String("Close"))
            window.close();
        else
            send(&window, step);
    }
    QCOMPARE(window.isFinished(), ends);
    QCOMPARE(finished.count(), ends ? 1 : 0);
    QCOMPARE(window.isVisible(), !ends);
    if (!ends) {
        // Still a running show: the gauge ticks on.
        QVERIFY(ShowDriver::tick(window));
        QVERIFY(!window.isFinished());
    }
}

QTEST_MAIN(tst_BreakKeys)
#include "tst_BreakKeys.moc"
