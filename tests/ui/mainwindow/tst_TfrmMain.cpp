/*
 * Tests the settings window with its tray icon and countdown against a real settings file, while a
 * Recorder answers for everything outside the window. A test usually writes the file and sets the
 * Recorder's answers, builds the window with makeWindow(), then works the widgets or calls the
 * window's slots. It checks what the window shows, what the Recorder was asked, and what a freshly
 * read store finds on disk. Minutes pass through calls of tmrCenterTimer(), since the real timer
 * is stopped. The window works on the shared store and calls into the Recorder, so it is taken
 * down before either is renewed.
 */
#include "HomePage.h"
#include "PalvoraError.h"
#include "PathFit.h"
#include "TestEnvironment.h"
#include "TfrmMain.h"
#include "TqzPrjInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Stands in for everything outside the window and writes down what it was asked.
struct Recorder
{
    // The answers below are looked up at the moment a hook is called, so a test can change them
    // after the window is built. This one matters as the window is being made and has to be set
    // before.
    bool trayAvailable = true;
    bool autostartEnabled = false;
    // When set, the autostart hook throws with this text and records nothing, which plays a system
    // that refuses the change.
    std::optional<QString> autostartError;
    // One entry per change that went through, so an empty list shows that the window never got as
    // far as autostart.
    QList<bool> autostartApplied;
    bool launchResult = true;
    int launches = 0;
    // What the folder dialog returns; empty stands for a cancelled dialog.
    QString folderAnswer;
    // The folder each dialog was asked to start in.
    QStringList folderPresets;
    bool confirmAnswer = true;
    int confirmations = 0;
    QList<qint32> previewChangePicture; // what the preview saw, one entry per preview
    // Kept for its address alone, to show that the preview works on the window's own store and not
    // on a copy.
    TqzPrjInfo *previewInfo = nullptr;
    QList<bool> previewWindowEnabled;   // whether the settings window took input meanwhile
    // Null unless a test wants previewWindowEnabled filled; the preview hook skips that record
    // without it.
    QWidget *window = nullptr;
    QStringList opened;
    QStringList errors;

    // The lambdas hold the address of this Recorder, not a copy. It has to stay where it is while
    // a window uses the hooks, which is why the test class keeps it as a member and init() assigns
    // a new value into the same object.
    TfrmMainHooks hooks()
    {
        TfrmMainHooks h;
        h.trayAvailable = [this] { return trayAvailable; };
        h.autostartEnabled = [this] { return autostartEnabled; };
        h.applyAutostart = [this](bool enabled) {
            // Thrown before anything is recorded, so a failed call leaves no trace in
            // autostartApplied.
            if (autostartError)
                throw PalvoraError(*autostartError);
            autostartApplied.append(enabled);
        };
        h.launchShow = [this] {
            ++launches;
            return launchResult;
        };
        h.chooseFolder = [this](QWidget *, const QString &preset) {
            folderPresets.append(preset);
            return folderAnswer;
        };
        h.confirmExit = [this](QWidget *) {
            ++confirmations;
            return confirmAnswer;
        };
        h.runPreview = [this](TqzPrjInfo &info) {
            // The values are taken during the call, because afterwards the window is enabled again
            // and the store may have moved on.
            previewInfo = &info;
            previewChangePicture.append(info.changePicture());
            if (window)
                previewWindowEnabled.append(window->isEnabled());
        };
        h.openDocument = [this](const QString &url) {
            opened.append(url);
            return true;
        };
        // Collected instead of shown: a modal message box would stop the test until someone closed
        // it.
        h.reportError = [this](QWidget *, const QString &message) { errors.append(message); };
        return h;
    }
};

// Finds a child widget or object by its object name and type. The callers mostly use the result at
// once, so the warning names the missing child before a null pointer ends the run.
template<typename T>
T *child(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

// Looks at the menu's own entries and not into submenus. Unlike a user it would also find a hidden
// entry.
QAction *menuAction(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// init() gives each slot, and each data row of a slot, its own test environment and a Recorder
// with default answers, so no settings file or recorded call carries over.
class tst_TfrmMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsAndCaptions_data();
    void controlsAndCaptions();
    void spinRanges_data();
    void spinRanges();
    void windowIsAFixedDialogWithoutDefaultButton();
    void tabOrder();
    void textIsNotClipped_data();
    void textIsNotClipped();

    void createWithoutIni();
    void storedValuesShownWithinRanges_data();
    void storedValuesShownWithinRanges();
    void typedTextIsSavedWithinRange_data();
    void typedTextIsSavedWithinRange();
    void okSavesAppliesAutostartAndHides();
    void okWithUnwritableIniKeepsWindow();
    void autostartFailureStopsOkBeforeHiding();
    void previewSavesOnlySecondsPerPicture();
    void changeDirectory_data();
    void changeDirectory();
    void homePageLabel();
    void closeQuery_data();
    void closeQuery();

    void countdownLaunches_data();
    void countdownLaunches();
    void failedLaunchIsNotReported();
    void takeBreakNowLaunchesAndRestarts();
    void trayMenu();
    void trayClickShowsCentredWindow();
    void noTrayHostShowsWindowAtStart();
    void controlsAreBuiltOnFirstShow();

private:
    QString iniPath() const;
    void writeIni(const QByteArray &programSection);
    // The window stays with m_window; the pointer is good until cleanup() or the next call.
    TfrmMain *makeWindow();
    // The store as a newly started process would see it.
    std::unique_ptr<TqzPrjInfo> reread() const;

    std::unique_ptr<TestEnvironment> m_env;
    // The store the window works on. Tests look here for what the running program believes, and
    // use reread() for what reached the disk.
    std::unique_ptr<TqzPrjInfo> m_info;
    std::unique_ptr<TfrmMain> m_window;
    Recorder m_rec;
};

// Assigning a new Recorder puts all answers and records back to their defaults at the same
// address, which is safe for the hooks because cleanup() has already removed the previous window.
void tst_TfrmMain::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_rec = Recorder();
}

// The window goes first: it refers to the store and its hooks point into m_rec. The environment
// goes last, after everything that was built inside it.
void tst_TfrmMain::cleanup()
{
    m_window.reset();
    m_info.reset();
    m_env.reset();
}

QString tst_TfrmMain::iniPath() const
{
    return TqzPrjInfo::locate().iniFileName;
}

// Takes bare key=value lines and puts them under the section the program reads. Opening for
// writing truncates, so a second call replaces the file. A failed check returns from this helper
// and not from the test, which then runs on with the failure noted.
void tst_TfrmMain::writeIni(const QByteArray &programSection)
{
    const QString path = iniPath();
    // Opening a file does not create the folders above it, and in a fresh environment they may not
    // exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[PROGRAM]\n" + programSection);
}

// Builds store and window in the order the window needs them and stops the minute timer, so that
// no real minute falls between the ticks a test plays. A test that cares about the state before
// the controls exist has to build the window itself.
TfrmMain *tst_TfrmMain::makeWindow()
{
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_window = std::make_unique<TfrmMain>(*m_info, m_rec.hooks());
    // Ticks are driven by hand.
    if (auto *timer = m_window->findChild<QTimer *>(QStringLiteral("tmrCenter")))
        timer->stop();
    // The controls are built when the window is first needed; most tests look at them at once.
    m_window->ensureControls();
    return m_window.get();
}

// The idle program builds only its tray icon and countdown; the controls come with the first
// showing and then hold what they would have held from the start.
void tst_TfrmMain::controlsAreBuiltOnFirstShow()
{
    // The stored interval of 3 lies below the spin box's range on purpose. It lets the test tell
    // the countdown, which uses 3, from the box, which can show no less than 30.
    writeIni("tmrAlarmBetween=3\ntmrShowDuration=240\ntmrChangePicture=9\n");
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    // Built without makeWindow(), which would create the controls straight away.
    m_window = std::make_unique<TfrmMain>(*m_info, m_rec.hooks());
    TfrmMain *window = m_window.get();
    window->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
    QVERIFY(window->trayIcon()->isVisible());
    QVERIFY(!window->findChild<QSpinBox *>());
    QVERIFY(!window->findChild<QProgressBar *>());

    // The countdown runs without them.
    window->tmrCenterTimer();
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 0);
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
    // The third tick launched and set the count back, so this fourth one is minute 1 of the next
    // round. The bar, not yet built, has to pick that up later.
    window->tmrCenterTimer();

    window->RestoreFromTray();
    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 30); // 3 limited to the range
    QCOMPARE(child<QSpinBox>(window, "spnShowtime")->value(), 4);
    QCOMPARE(child<QSpinBox>(window, "spnChangePicture")->value(), 9);
    auto *bar = child<QProgressBar>(window, "barTimer");
    // The bar takes the running countdown's 3 and its position 1, not the 30 shown in the interval
    // box beside it.
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->value(), 1);
    window->tmrCenterTimer();
    QCOMPARE(bar->value(), 2);
}

std::unique_ptr<TqzPrjInfo> tst_TfrmMain::reread() const
{
    return std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
}

// --- Controls -------------------------------------------------------------------------------

void tst_TfrmMain::controlsAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Label2") << "Label2" << "Interval between Velm time :";
    QTest::newRow("Label5") << "Label5" << "min";
    QTest::newRow("Label3") << "Label3" << "Velm time duration :";
    QTest::newRow("Label6") << "Label6" << "min";
    QTest::newRow("Label4") << "Label4" << "Change picture time :";
    QTest::newRow("Label7") << "Label7" << "sec";
    QTest::newRow("GroupBox2") << "GroupBox2" << "Image directory";
    QTest::newRow("btnChangeDir") << "btnChangeDir" << "...";
    QTest::newRow("Label1") << "Label1" << "Timer :";
    QTest::newRow("chkAutoStart") << "chkAutoStart" << "Run program at startup";
    QTest::newRow("Label8") << "Label8" << "en.wikipedia.org";
    QTest::newRow("btnPreview") << "btnPreview" << "Preview";
    QTest::newRow("btnOK") << "btnOK" << "OK";
}

// The caption sits in a different property for each kind of widget: labels and buttons, the check
// box among them, have a text, the group box a title. A widget of some other kind leaves the text
// empty and fails against its caption.
void tst_TfrmMain::controlsAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TfrmMain *window = makeWindow();
    QWidget *widget = window->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        text = group->title();
    QCOMPARE(text, caption);
}

// Interval and break length are shown in minutes and the picture time in seconds. The break length
// is stored in seconds, so its 1 to 10 here stand for 60 to 600 in the file.
void tst_TfrmMain::spinRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    QTest::newRow("spnAlarmTime") << "spnAlarmTime" << 30 << 180;
    QTest::newRow("spnShowtime") << "spnShowtime" << 1 << 10;
    QTest::newRow("spnChangePicture") << "spnChangePicture" << 5 << 60;
}

void tst_TfrmMain::spinRanges()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    TfrmMain *window = makeWindow();
    auto *spin = window->findChild<QSpinBox *>(name);
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
}

// The flags can be checked on the hidden window, but the fixed size is checked once it is exposed,
// when the layout has settled. Equal minimum and maximum sizes are what stop the user from
// resizing it.
void tst_TfrmMain::windowIsAFixedDialogWithoutDefaultButton()
{
    TfrmMain *window = makeWindow();
    QCOMPARE(window->windowTitle(), TqzPrjInfo::TitleText());
    QVERIFY(window->isWindow());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->size(), window->minimumSize());

    const auto buttons = window->findChildren<QPushButton *>();
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter in a spin box
    // would then press one of them. The loop also covers buttons added later.
    for (QPushButton *button : buttons) {
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }

    auto *bevel = child<QFrame>(window, "Bevel1");
    QVERIFY(bevel);
    QCOMPARE(bevel->frameShape(), QFrame::HLine);
    auto *timer = child<QTimer>(window, "tmrCenter");
    QVERIFY(timer);
    // One tick is one minute of the countdown. makeWindow() stopped the timer, but its interval
    // can still be read.
    QCOMPARE(timer->interval(), 60000);
    QVERIFY(child<QProgressBar>(window, "barTimer"));
    QVERIFY(child<QLabel>(window, "labImgDir"));
}

// Starts on OK and presses Tab seven times. Ending on OK again shows that the chain is closed and
// that no other widget takes the focus in between. Keyboard focus needs an active window, so the
// test waits for that first.
void tst_TfrmMain::tabOrder()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *ok = child<QPushButton>(window, "btnOK");
    ok->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), ok);

    QStringList visited;
    for (int i = 0; i < 7; ++i) {
        // Sent to whatever has the focus now, so each step starts where the last one really landed
        // and not where the list says it should.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A spin box's text field stands for the spin box.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        visited.append(focus ? focus->objectName() : QString());
    }
    QCOMPARE(visited, (QStringList{"spnAlarmTime", "spnShowtime", "btnPreview", "btnChangeDir",
                                   "chkAutoStart", "spnChangePicture", "btnOK"}));
}

void tst_TfrmMain::textIsNotClipped_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("16 pt") << 16;
    QTest::newRow("24 pt") << 24;
}

// Repeats the layout check at several font sizes, because a window of fixed size cannot be pulled
// larger by a user whose text does not fit.
void tst_TfrmMain::textIsNotClipped()
{
    QFETCH(int, pointSize);
    const QFont savedFont = QApplication::font();
    QFont font = savedFont;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    // The font belongs to the whole application. The guard puts it back on the early return of a
    // failed check too, so later tests are not laid out in 24 points.
    auto restoreFont = qScopeGuard([&] { QApplication::setFont(savedFont); });

    writeIni("DirImage=/a/rather/long/path/to/the/folder/with/the/pictures/of/many/summers/"
             "and/winters/and/springs/Pictures/\n");
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // The folder label is left out because its text is meant to be shortened; it has its own
        // checks below.
        if (!widget->isVisible() || widget->objectName() == QLatin1String("labImgDir"))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget)
            && !qobject_cast<QSpinBox *>(widget))
            continue;
        // The larger of both hints in each direction, so a widget has to reach its preferred size
        // and not merely the least it can live with.
        const QSize needed = widget->minimumSizeHint().expandedTo(widget->sizeHint());
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 shown, %4x%5 needed")
                                .arg(widget->objectName())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        // Big enough is not sufficient: the widget also has to lie wholly inside the window.
        // mapTo() turns its corner into window coordinates, whatever group box it sits in.
        QVERIFY2(window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size())),
                 qPrintable(widget->objectName()));
    }
    // The folder is shortened to the label instead of widening the window.
    auto *dirLabel = child<QLabel>(window, "labImgDir");
    // The middle of the path gives way to "/.../", which keeps its beginning and end readable.
    QVERIFY(dirLabel->text().contains(QLatin1String("/.../")));
    QVERIFY(dirLabel->fontMetrics().horizontalAdvance(dirLabel->text())
            < dirLabel->contentsRect().width());
    QVERIFY(window->width() < window->screen()->geometry().width());
}

// --- Creation and OK ------------------------------------------------------------------------

void tst_TfrmMain::createWithoutIni()
{
    // There is no file, so a ticked box can have come from the hook alone: autostart is asked of
    // the system, not read from the settings.
    m_rec.autostartEnabled = true;
    TfrmMain *window = makeWindow();
    QVERIFY(!QFile::exists(iniPath()));

    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 45);
    // The default break is 120 seconds, shown as 2 minutes.
    QCOMPARE(child<QSpinBox>(window, "spnShowtime")->value(), 2);
    QCOMPARE(child<QSpinBox>(window, "spnChangePicture")->value(), 7);
    QVERIFY(child<QCheckBox>(window, "chkAutoStart")->isChecked());

    // The stored folder ends in a slash and the label shows it without one, so one character is
    // cut before comparing.
    QString pictures = QFile::decodeName(TqzPrjInfo::locate().defaultDirImage);
    QVERIFY(pictures.endsWith(QLatin1Char('/')));
    pictures.chop(1);
    QCOMPARE(child<QLabel>(window, "labImgDir")->text(), pictures);

    auto *bar = child<QProgressBar>(window, "barTimer");
    QCOMPARE(bar->maximum(), 45);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(window->countdown().maximum(), 45);

    // With a tray host present the window stays hidden, and the tray icon is the sign that the
    // program runs.
    QVERIFY(!window->isVisible());
    QVERIFY(window->trayIcon()->isVisible());
    QCOMPARE(window->trayIcon()->toolTip(), TqzPrjInfo::TitleText());
    QVERIFY(!window->trayIcon()->icon().isNull());
    // Creating the window writes nothing.
    QVERIFY(!QFile::exists(iniPath()));
}

// The same stored value is treated differently in two places. An interval of 500 shows as 180 and
// is saved as 180 on OK, while the countdown really runs with 500. Break lengths drop the odd
// seconds: 90 gives 1 minute and is saved as 60, and 3600 gives 60 minutes, limited to 10 and
// saved as 600.
void tst_TfrmMain::storedValuesShownWithinRanges_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<int>>("shown");        // interval, break minutes, seconds
    QTest::addColumn<int>("countdownMaximum");
    QTest::addColumn<QList<int>>("savedOnOk");    // interval, break seconds, seconds

    QTest::newRow("interval above the range")
        << QByteArray("tmrAlarmBetween=500\n") << QList<int>{180, 2, 7} << 500
        << QList<int>{180, 120, 7};
    QTest::newRow("interval below the range")
        << QByteArray("tmrAlarmBetween=10\n") << QList<int>{30, 2, 7} << 10
        << QList<int>{30, 120, 7};
    // A negative interval becomes 0 for the countdown but 30 in the box.
    QTest::newRow("negative interval")
        << QByteArray("tmrAlarmBetween=-5\n") << QList<int>{30, 2, 7} << 0
        << QList<int>{30, 120, 7};
    QTest::newRow("90 seconds")
        << QByteArray("tmrShowDuration=90\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    QTest::newRow("30 seconds")
        << QByteArray("tmrShowDuration=30\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    // -90 / 60 is -1 in C++ integer division, and the box then lifts it to its minimum of 1.
    QTest::newRow("negative break truncates toward zero")
        << QByteArray("tmrShowDuration=-90\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    QTest::newRow("long break")
        << QByteArray("tmrShowDuration=3600\n") << QList<int>{45, 10, 7} << 45
        << QList<int>{45, 600, 7};
    QTest::newRow("seconds per picture beyond both ends")
        << QByteArray("tmrChangePicture=100\n") << QList<int>{45, 2, 60} << 45
        << QList<int>{45, 120, 60};
    QTest::newRow("seconds per picture below")
        << QByteArray("tmrChangePicture=1\n") << QList<int>{45, 2, 5} << 45
        << QList<int>{45, 120, 5};
}

// Pressing OK with nothing touched still writes the limited values back, so opening the window and
// confirming it repairs a file with values out of range.
void tst_TfrmMain::storedValuesShownWithinRanges()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<int>, shown);
    QFETCH(int, countdownMaximum);
    QFETCH(QList<int>, savedOnOk);

    writeIni(ini);
    TfrmMain *window = makeWindow();
    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), shown[0]);
    QCOMPARE(child<QSpinBox>(window, "spnShowtime")->value(), shown[1]);
    QCOMPARE(child<QSpinBox>(window, "spnChangePicture")->value(), shown[2]);
    QCOMPARE(window->countdown().maximum(), countdownMaximum);
    // The bar's maximum stays at 1 or more, because a QProgressBar whose minimum and maximum are
    // both 0 turns into a busy indicator instead of showing a position.
    QCOMPARE(child<QProgressBar>(window, "barTimer")->maximum(), qMax(countdownMaximum, 1));

    window->btnOKClick();
    QVERIFY2(m_rec.errors.isEmpty(), qPrintable(m_rec.errors.join(QLatin1Char('\n'))));
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), savedOnOk[0]);
    QCOMPARE(stored->showDuration(), savedOnOk[1]);
    QCOMPARE(stored->changePicture(), savedOnOk[2]);
    // The running countdown keeps the interval it started with.
    QCOMPARE(window->countdown().maximum(), countdownMaximum);
}

// Typing is filtered key by key: of "999" the third digit would make a number above 180 and is
// refused, leaving 99, and "1x2y0" loses its letters and gives 120. Text that stays below the
// range or is empty is saved as the minimum.
void tst_TfrmMain::typedTextIsSavedWithinRange_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("saved"); // interval, break seconds, seconds per picture

    QTest::newRow("interval emptied") << "spnAlarmTime" << "" << QList<int>{30, 120, 7};
    QTest::newRow("interval below") << "spnAlarmTime" << "2" << QList<int>{30, 120, 7};
    // 99 lies inside 30 to 180, so it is saved as it stands and not raised to the maximum.
    QTest::newRow("interval: third digit refused") << "spnAlarmTime" << "999"
                                                   << QList<int>{99, 120, 7};
    QTest::newRow("interval: letters refused") << "spnAlarmTime" << "1x2y0"
                                               << QList<int>{120, 120, 7};
    QTest::newRow("break emptied") << "spnShowtime" << "" << QList<int>{45, 60, 7};
    QTest::newRow("break 0") << "spnShowtime" << "0" << QList<int>{45, 60, 7};
    QTest::newRow("break 10") << "spnShowtime" << "10" << QList<int>{45, 600, 7};
    QTest::newRow("picture emptied") << "spnChangePicture" << "" << QList<int>{45, 120, 5};
    QTest::newRow("picture below") << "spnChangePicture" << "3" << QList<int>{45, 120, 5};
    QTest::newRow("picture 60") << "spnChangePicture" << "60" << QList<int>{45, 120, 60};
}

// Checks that OK takes over what is still being typed, before the box has lost the focus and
// settled its value by itself.
void tst_TfrmMain::typedTextIsSavedWithinRange()
{
    QFETCH(QString, spin);
    QFETCH(QString, typed);
    QFETCH(QList<int>, saved);

    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *box = window->findChild<QSpinBox *>(spin);
    box->setFocus(Qt::TabFocusReason);
    // Selects everything and deletes it, so that the row's text starts in an empty box and is not
    // added to the old number.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    // Still typing: the focus is in the box when OK is pressed.
    QVERIFY(box->hasFocus());

    // Called directly because a mouse click could move the focus to the button and settle the text
    // on the way, hiding the case this test is about.
    window->btnOKClick();
    QVERIFY2(m_rec.errors.isEmpty(), qPrintable(m_rec.errors.join(QLatin1Char('\n'))));
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), saved[0]);
    QCOMPARE(stored->showDuration(), saved[1]);
    QCOMPARE(stored->changePicture(), saved[2]);
    // The box shows what was saved.
    const int shown = spin == QLatin1String("spnShowtime") ? saved[1] / 60
                      : spin == QLatin1String("spnAlarmTime") ? saved[0] : saved[2];
    // The number and the visible text are compared separately: a box may hold a corrected value
    // while still showing what was typed.
    QCOMPARE(box->value(), shown);
    QCOMPARE(box->text(), QString::number(shown));
}

// OK runs through saving, autostart and hiding. The 3 minutes are stored as 180 seconds, and the
// tray icon stays, since OK puts the window away without ending the program.
void tst_TfrmMain::okSavesAppliesAutostartAndHides()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);
    child<QSpinBox>(window, "spnShowtime")->setValue(3);
    child<QSpinBox>(window, "spnChangePicture")->setValue(12);
    child<QCheckBox>(window, "chkAutoStart")->setChecked(true);

    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);

    QVERIFY(m_rec.errors.isEmpty());
    QCOMPARE(m_rec.autostartApplied, QList<bool>{true});
    QVERIFY(!window->isVisible());
    QVERIFY(window->trayIcon()->isVisible());
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), 100);
    QCOMPARE(stored->showDuration(), 180);
    QCOMPARE(stored->changePicture(), 12);
    // A new interval waits for the next start of the program.
    QCOMPARE(window->countdown().maximum(), 45);
}

// Saving is the first step of OK, so its failure must stop the rest: autostart is not touched, the
// window stays open, and the one message names the file.
void tst_TfrmMain::okWithUnwritableIniKeepsWindow()
{
    // A folder where the file should be: no write can succeed (also for root).
    QVERIFY(QDir().mkpath(iniPath()));
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);

    window->btnOKClick();

    QCOMPARE(m_rec.errors, QStringList{QStringLiteral("Unable to write to %1").arg(iniPath())});
    QVERIFY(window->isVisible());
    QVERIFY(m_rec.autostartApplied.isEmpty());
    // What the user typed is still there to try again.
    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 100);
}

// Fails at the second step, after saving and before hiding. The exception from the hook has to end
// up as a reported message, and the values already written, such as 4 minutes as 240 seconds, are
// not taken back.
void tst_TfrmMain::autostartFailureStopsOkBeforeHiding()
{
    m_rec.autostartError = QStringLiteral("Failed to set data for 'Palvora'");
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(60);
    child<QSpinBox>(window, "spnShowtime")->setValue(4);
    child<QSpinBox>(window, "spnChangePicture")->setValue(9);
    child<QCheckBox>(window, "chkAutoStart")->setChecked(true);

    window->btnOKClick();

    QCOMPARE(m_rec.errors, QStringList{QStringLiteral("Failed to set data for 'Palvora'")});
    QVERIFY(window->isVisible());
    // The periods were saved before the failure and stay saved.
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), 60);
    QCOMPARE(stored->showDuration(), 240);
    QCOMPARE(stored->changePicture(), 9);
}

// The preview needs the picture time alone, so that value is stored before it runs. The interval
// and break length also changed in the window stay unsaved until OK, on disk and in the shared
// store.
void tst_TfrmMain::previewSavesOnlySecondsPerPicture()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowActive(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);
    child<QSpinBox>(window, "spnShowtime")->setValue(5);
    auto *seconds = child<QSpinBox>(window, "spnChangePicture");
    seconds->setFocus(Qt::TabFocusReason);
    // Typed, not set, so the value is still pending in a focused box when the preview starts.
    QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(seconds, QStringLiteral("20"));

    // Lets the preview hook look at the window while the preview is running, the one moment at
    // which it has to be disabled.
    m_rec.window = window;
    window->btnPreviewClick();

    // The hook read 20 from the store, so the typed text was taken over and put there before the
    // preview was called.
    QCOMPARE(m_rec.previewChangePicture, QList<qint32>{20});
    // The preview is modal: the settings window takes no input until it is over.
    QCOMPARE(m_rec.previewWindowEnabled, QList<bool>{false});
    QVERIFY(window->isEnabled());
    QCOMPARE(m_rec.previewInfo, m_info.get());
    QVERIFY(m_rec.errors.isEmpty());
    const auto stored = reread();
    QCOMPARE(stored->changePicture(), 20);
    QCOMPARE(stored->alarmBetween(), 45);
    QCOMPARE(stored->showDuration(), 120);
    QCOMPARE(m_info->showDuration(), 120);
    QVERIFY(window->isVisible());
}

// The position inside the folder survives as long as the folder is the same, with or without its
// closing slash. A subfolder of the old one counts as another folder, and so does a name that
// differs in letter case, because paths are compared exactly.
void tst_TfrmMain::changeDirectory_data()
{
    QTest::addColumn<QString>("answer");       // relative to the scratch folder; "-" = cancel
    QTest::addColumn<QString>("dirImage");     // expected, relative to the scratch folder
    QTest::addColumn<bool>("positionKept");

    QTest::newRow("cancelled") << "-" << "pics/" << true;
    QTest::newRow("same folder") << "pics" << "pics/" << true;
    QTest::newRow("same folder with its slash") << "pics/" << "pics/" << true;
    QTest::newRow("another folder") << "other" << "other/" << false;
    QTest::newRow("a folder in the old one") << "pics/sub" << "pics/sub/" << false;
    QTest::newRow("other letter case") << "Pics" << "Pics/" << false;
}

void tst_TfrmMain::changeDirectory()
{
    QFETCH(QString, answer);
    QFETCH(QString, dirImage);
    QFETCH(bool, positionKept);

    const QString base = m_env->scratch() + QLatin1Char('/');
    // A position in the middle of the collection, file b.jpg in sub/, gives the test something
    // that can be seen to be kept or dropped.
    writeIni("DirImage=" + QFile::encodeName(base) + "pics/\nSearchWork=sub/\n"
             "ImgFileName=b.jpg\n");
    m_rec.folderAnswer = answer == QLatin1String("-") ? QString() : base + answer;
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();

    window->btnChangeDirClick();

    // The dialog starts in the folder now in use, still with its slash as stored.
    QCOMPARE(m_rec.folderPresets, QStringList{base + QStringLiteral("pics/")});
    QVERIFY(m_rec.errors.isEmpty());
    const QByteArray expectedDir = QFile::encodeName(base + dirImage);
    const QByteArray work = positionKept ? QByteArray("sub/") : QByteArray();
    const QByteArray name = positionKept ? QByteArray("b.jpg") : QByteArray();
    const auto fresh = reread();
    // The running store and the file have to agree. A position dropped in only one of them would
    // come back at the next start or stay in use until then.
    for (const TqzPrjInfo *info : {m_info.get(), fresh.get()}) {
        QCOMPARE(info->dirImage(), expectedDir);
        QCOMPARE(info->searchWork(), work);
        QCOMPARE(info->imgFileName(), name);
    }
    QCOMPARE(child<QLabel>(window, "labImgDir")->text(),
             TrimTrailingDelimiter(base + dirImage));
}

void tst_TfrmMain::homePageLabel()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *label = child<QLabel>(window, "Label8");
    // The label shows just the host, while a click opens the full address.
    QCOMPARE(label->text(), QUrl(QString::fromLatin1(HomePageUrl)).host());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));

    // Hover events are sent straight to the label, so the colour change does not depend on where
    // the real pointer is. sendEvent() returns after the label has handled them, which lets the
    // colour be read at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(label, &enter);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));

    QVERIFY(m_rec.opened.isEmpty());
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(m_rec.opened, QStringList{QString::fromLatin1(HomePageUrl)});
    // Only the left button follows the link, so the count stays at 1.
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(m_rec.opened.size(), 1);
}

// In the rows without a question the recorded answer is a refusal, yet the window closes. Had it
// asked after all, the refusal would keep it open and the row would fail twice over.
void tst_TfrmMain::closeQuery_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("viaTrayMenu");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");

    QTest::newRow("no ConfirmExit") << QByteArray() << false << false << false << true;
    QTest::newRow("ConfirmExit=0") << QByteArray("ConfirmExit=0\n") << false << false << false
                                   << true;
    QTest::newRow("ConfirmExit=1, Cancel") << QByteArray("ConfirmExit=1\n") << false << false
                                           << true << false;
    QTest::newRow("ConfirmExit=1, OK") << QByteArray("ConfirmExit=1\n") << true << false << true
                                       << true;
    QTest::newRow("tray Quit, no ConfirmExit") << QByteArray() << false << true << false << true;
    QTest::newRow("tray Quit, Cancel") << QByteArray("ConfirmExit=1\n") << false << true << true
                                       << false;
    QTest::newRow("tray Quit, OK") << QByteArray("ConfirmExit=1\n") << true << true << true
                                   << true;
}

// Closing the window and choosing Quit in the tray menu have to pass the same question. An
// accepted close emits closeAccepted once and removes the tray icon; a refused one leaves the
// icon, and the window if it was showing.
void tst_TfrmMain::closeQuery()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, answer);
    QFETCH(bool, viaTrayMenu);
    QFETCH(bool, asked);
    QFETCH(bool, closes);

    m_rec.confirmAnswer = answer;
    TfrmMain *window = makeWindow();
    // ConfirmExit is read when the question comes up, not at creation.
    writeIni(ini);
    QSignalSpy accepted(window, &TfrmMain::closeAccepted);
    if (viaTrayMenu) {
        // The window may well be hidden when Quit is chosen.
        QAction *quit = menuAction(window->trayIcon()->contextMenu(), QStringLiteral("Quit"));
        QVERIFY(quit);
        quit->trigger();
    } else {
        window->RestoreFromTray();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // close() returns whether the window accepted the close event, so the refusal can be read
        // from it directly.
        QCOMPARE(window->close(), closes);
        QCOMPARE(window->isVisible(), !closes);
    }
    QCOMPARE(m_rec.confirmations, asked ? 1 : 0);
    QCOMPARE(accepted.size(), closes ? 1 : 0);
    QCOMPARE(window->trayIcon()->isVisible(), !closes);
}

// --- Tray and countdown ---------------------------------------------------------------------

void tst_TfrmMain::countdownLaunches_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("launchTicks");

    QTest::newRow("every 3 minutes") << QByteArray("tmrAlarmBetween=3\n") << 10
                                     << QList<int>{3, 6, 9};
    QTest::newRow("default 45") << QByteArray() << 91 << QList<int>{45, 90};
    QTest::newRow("0: every minute") << QByteArray("tmrAlarmBetween=0\n") << 3
                                     << QList<int>{1, 2, 3};
    QTest::newRow("negative counts as 0") << QByteArray("tmrAlarmBetween=-7\n") << 2
                                          << QList<int>{1, 2};
}

// Compares the launch count before and after a tick to learn at which ticks a break was started,
// and checks after each one that the bar shows the countdown's position, across the restarts as
// well.
void tst_TfrmMain::countdownLaunches()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, ticks);
    QFETCH(QList<int>, launchTicks);

    writeIni(ini);
    TfrmMain *window = makeWindow();
    auto *bar = child<QProgressBar>(window, "barTimer");
    QList<int> launchedAt;
    for (int t = 1; t <= ticks; ++t) {
        const int before = m_rec.launches;
        window->tmrCenterTimer();
        if (m_rec.launches != before)
            launchedAt.append(t);
        QCOMPARE(bar->value(), window->countdown().position());
    }
    QCOMPARE(launchedAt, launchTicks);
}

// Four ticks at an interval of 2 make two attempts. Had a failed launch left the count standing,
// the tick after it would try again and there would be more; the count restarts whatever the
// launch returns.
void tst_TfrmMain::failedLaunchIsNotReported()
{
    writeIni("tmrAlarmBetween=2\n");
    m_rec.launchResult = false;
    TfrmMain *window = makeWindow();
    for (int t = 0; t < 4; ++t)
        window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 2);
    QVERIFY(m_rec.errors.isEmpty());
    QCOMPARE(window->countdown().position(), 0);
}

// Two of three minutes have gone when the break is asked for. It launches at once and the count
// returns to 0, so the next one takes three more ticks and not the single one that was left.
void tst_TfrmMain::takeBreakNowLaunchesAndRestarts()
{
    writeIni("tmrAlarmBetween=3\n");
    TfrmMain *window = makeWindow();
    window->tmrCenterTimer();
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 0);

    QAction *now = menuAction(window->trayIcon()->contextMenu(), QStringLiteral("Take a break now"));
    QVERIFY(now);
    now->trigger();
    QCOMPARE(m_rec.launches, 1);
    QCOMPARE(child<QProgressBar>(window, "barTimer")->value(), 0);

    // A full interval to the next one, not what was left of the old count.
    window->tmrCenterTimer();
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 2);
}

// The action list is read once and its first entry is checked again after each tick, so the status
// text has to change on the same action. The entry is disabled because it is there to inform.
void tst_TfrmMain::trayMenu()
{
    writeIni("tmrAlarmBetween=4\n");
    TfrmMain *window = makeWindow();
    QMenu *menu = window->trayIcon()->contextMenu();
    QVERIFY(menu);
    QStringList texts;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    QCOMPARE(texts, (QStringList{"Next break in 4 min", "Settings…", "Take a break now", "Quit"}));
    QVERIFY(!actions.first()->isEnabled());

    window->tmrCenterTimer();
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 3 min"));
    window->tmrCenterTimer();
    window->tmrCenterTimer();
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 1 min"));
    // The fourth tick launches, and the text goes straight back to the full interval without
    // passing through 0.
    window->tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 4 min"));

    QVERIFY(!window->isVisible());
    menuAction(menu, QStringLiteral("Settings…"))->trigger();
    QVERIFY(window->isVisible());
}

void tst_TfrmMain::trayClickShowsCentredWindow()
{
    TfrmMain *window = makeWindow();
    QSystemTrayIcon *tray = window->trayIcon();
    // Only a plain click opens the window; the menu button and the rest do not.
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        // Emitted by hand, which plays the tray's click without a desktop panel. A context click
        // must leave the window alone because it belongs to the menu.
        Q_EMIT tray->activated(reason);
        QVERIFY(!window->isVisible());
    }
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The available area leaves out panels, and the window is measured with its frame. One pixel
    // of difference is allowed, since centres of even sizes are rounded.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint centre = window->frameGeometry().center();
    QVERIFY2(qAbs(centre.x() - screenCentre.x()) <= 1 && qAbs(centre.y() - screenCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

    // Moved by the user, it stays where it was put when it comes back.
    window->move(10, 20);
    // The second showing must not centre the window again, so it has to come back at 10, 20.
    window->hide();
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), QPoint(10, 20));
}

// Without a tray there is no icon to open the window from, so it has to show itself. The answer is
// set before makeWindow() because the window asks while it is being made.
void tst_TfrmMain::noTrayHostShowsWindowAtStart()
{
    m_rec.trayAvailable = false;
    TfrmMain *window = makeWindow();
    QVERIFY(window->isVisible());
}

// Builds the program's main() around the test class with the application object its widgets need.
// The moc output is included at the end because the class is declared in this source file, after
// which its definitions can be compiled.
QTEST_MAIN(tst_TfrmMain)
#include "tst_TfrmMain.moc"
