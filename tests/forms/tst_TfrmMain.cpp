/*
 * Drives the settings window and the tray controller as one unit, with Recorder standing in for
 * the tray host, autostart, dialogs and break launches. A test usually writes an ini file, builds
 * the controller through makeTray or makeWindow, and then plays the passing minutes by calling
 * tmrCenterTimer itself. Results are checked in three places: the widgets, the Recorder's lists
 * and counters, and a second store read back from disk. An ini that the store should start from
 * has to be written before the controller is built, because the store keeps the values it loaded
 * then. The controller works on the store and on the Recorder's hooks by reference, so both must
 * outlive it.
 */
#include "AppFontSize.h"
#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/PathFit.h"
#include "core/settings/TqzPrjInfo.h"
#include "forms/HomePage.h"
#include "forms/TfrmMain.h"
#include "FormTesting.h"
#include "session/SessionState.h"
#include "TestEnvironment.h"
#include "tray/TrayController.h"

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
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Stands in for everything outside the window and writes down what it was asked.
struct Recorder
{
    // The hooks read these answers at the moment they are called, so a test may change most of
    // them after the controller exists. This one is needed earlier: it decides whether the window
    // is shown while the controller starts.
    bool trayAvailable = true;
    bool autostartEnabled = false;
    // When set, applying autostart throws this text as a PalvoraError instead of recording the
    // call.
    std::optional<QString> autostartError;
    QList<bool> autostartApplied;
    bool launchResult = true;
    // Counts launch requests whether or not they succeed, so a launch that returns false is
    // counted too.
    int launches = 0;
    bool breakRunning = false;   // what the cheap check and the bring-forward request find
    int runningChecks = 0;
    int bringForwardRequests = 0;
    QString folderAnswer;
    QStringList folderPresets;
    bool confirmAnswer = true;
    int confirmations = 0;
    QList<qint32> previewChangePicture; // what the preview saw, one entry per preview
    QList<QByteArray> previewPosition;  // SearchWork + "|" + ImgFileName it started from
    // Not owned. It is kept only to check that the preview works on the very store the test holds,
    // not on a copy.
    TqzPrjInfo *previewInfo = nullptr;
    QList<bool> previewWindowEnabled;   // whether the settings window took input meanwhile
    // Kept instead of being called, so that the test decides when the show ends, or ends it twice,
    // or too late.
    std::function<void()> previewFinished;
    // Optional. While it is null, previewWindowEnabled gets no entries.
    QWidget *window = nullptr;
    QStringList opened;
    QStringList errors;

    // The lambdas capture this, so the Recorder must stay at its address for as long as a
    // controller may call them. Assigning a new Recorder to the same member keeps the address and
    // only resets the contents.
    ProgramServices hooks()
    {
        ProgramServices h;
        h.trayAvailable = [this] { return trayAvailable; };
        h.autostartEnabled = [this] { return autostartEnabled; };
        h.applyAutostart = [this](bool enabled) {
            // The throw comes before the append, so autostartApplied lists successful calls only.
            if (autostartError)
                throw PalvoraError(*autostartError);
            autostartApplied.append(enabled);
        };
        h.launchShow = [this](const QStringList &) {
            ++launches;
            return launchResult;
        };
        // The check and the request to bring a break forward are counted apart, because a due
        // break should only look while Preview and "Take a break now" should act.
        h.breakRunning = [this] {
            ++runningChecks;
            return breakRunning;
        };
        h.bringBreakForward = [this] {
            ++bringForwardRequests;
            return breakRunning;
        };
        h.chooseFolder = [this](QWidget *, const QString &preset) {
            folderPresets.append(preset);
            return folderAnswer;
        };
        h.confirmExit = [this](QWidget *) {
            ++confirmations;
            return confirmAnswer;
        };
        h.startPreview = [this](TqzPrjInfo &info, std::function<void()> finished) {
            // Everything is noted at the moment the preview starts. The hook then returns without
            // calling finished, which leaves the show running as far as the window can tell.
            previewInfo = &info;
            previewChangePicture.append(info.changePicture());
            // Both parts in one value let a single comparison cover the position, for example
            // "afternoon/|k.jpg".
            previewPosition.append(info.searchWork() + '|' + info.imgFileName());
            if (window)
                previewWindowEnabled.append(window->isEnabled());
            previewFinished = std::move(finished);
        };
        h.openDocument = [this](const QString &url) {
            opened.append(url);
            return true;
        };
        h.reportError = [this](QWidget *, const QString &message) { errors.append(message); };
        return h;
    }
};

// Finds an entry by its exact text and returns null when there is none. The countdown line changes
// its text with the minutes, so the tests reach that one as the first action instead.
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

// Each slot ending in _data fills the table for the slot of the same name, and Qt Test runs that
// slot once per row, with init and cleanup around every row. No state may be carried from one row
// to the next.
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
    void previewRunsBesideTheTray();
    void previewStartsFromThePositionInTheFile();
    void previewWhileABreakRunsBringsItForward();
    void changeDirectory_data();
    void changeDirectory();
    void homePageLabel();
    void closeQuery_data();
    void closeQuery();
    void oneExitQuestionAtATime_data();
    void oneExitQuestionAtATime();

    void countdownLaunches_data();
    void countdownLaunches();
    void failedLaunchIsNotReported();
    void takeBreakNowLaunchesAndRestarts();
    void dueBreakSkippedWhileOneRuns_data();
    void dueBreakSkippedWhileOneRuns();
    void takeBreakNowWhileABreakRuns();
    void okAppliesIntervalToRunningCountdown_data();
    void okAppliesIntervalToRunningCountdown();
    void countdownBarSaysMinutesLeft_data();
    void countdownBarSaysMinutesLeft();
    void trayMenu();
    void trayClickShowsCentredWindow();
    void noTrayHostShowsWindowAtStart();
    void controlsAreBuiltOnFirstShow();

private:
    QString iniPath() const;
    void writeIni(const QByteArray &programSection);
    // The tray controller as the program starts it, ticks driven by hand.
    TrayController *makeTray();
    // ... and its settings window, built but not shown yet.
    TfrmMain *makeWindow();
    // The store as a newly started process would see it.
    std::unique_ptr<TqzPrjInfo> reread() const;

    // Created first and released last, so the store and the controller live entirely within it.
    std::unique_ptr<TestEnvironment> m_env;
    // The resident store, which the controller refers to. It must not be replaced while m_tray is
    // alive.
    std::unique_ptr<TqzPrjInfo> m_info;
    // Knows nothing of the session: breaks come as the minute countdown has them.
    SessionState m_session;
    // Holds a reference to m_info and hooks pointing into m_rec, so it has to go before either of
    // them.
    std::unique_ptr<TrayController> m_tray;
    // Held by value, so that its address stays the same for the hooks when init resets it.
    Recorder m_rec;
};

// Qt Test calls this before each test function and each data row, so every row begins with a new
// environment and with counters at zero.
void tst_TfrmMain::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // Assigned in place. Answers changed by the previous row, such as an autostart error, return
    // to their defaults.
    m_rec = Recorder();
}

// Runs after a failed row as well. The order is the reverse of construction: the controller first,
// then the store it refers to, then the environment.
void tst_TfrmMain::cleanup()
{
    m_tray.reset();
    m_info.reset();
    m_env.reset();
}

// Asks locate() again on each call, the same lookup that makeTray and reread use, so the test
// writes the file that the store reads.
QString tst_TfrmMain::iniPath() const
{
    return TqzPrjInfo::locate().iniFileName;
}

// Replaces the whole file, so keys from an earlier call are gone afterwards. The caller supplies
// complete lines with their line ends. A failing QVERIFY in here marks the test as failed but
// returns only from this helper, not from the test that called it.
void tst_TfrmMain::writeIni(const QByteArray &programSection)
{
    const QString path = iniPath();
    // The folder may not exist yet, and opening a file does not create it. mkpath also succeeds
    // when the folder is already there.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[PROGRAM]\n" + programSection);
}

// Call it at most once per test: a second call would replace m_info while the old controller still
// refers to it.
TrayController *tst_TfrmMain::makeTray()
{
    // The file is read here. What is written to it later reaches only the code that goes back to
    // the file, which closeQuery and previewStartsFromThePositionInTheFile rely on.
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_tray = std::make_unique<TrayController>(*m_info, m_session, m_rec.hooks().withDefaults());
    // With the real timer stopped, a slow test cannot pick up an extra minute, and the tick counts
    // below stay exact.
    if (auto *timer = m_tray->findChild<QTimer *>(QStringLiteral("tmrCenter")))
        timer->stop();
    return m_tray.get();
}

TfrmMain *tst_TfrmMain::makeWindow()
{
    // settingsForm builds the window if need be but leaves it hidden. Tests that need focus or a
    // final layout show it with RestoreFromTray.
    return &makeTray()->settingsForm();
}

// The idle program builds only its tray icon and countdown; the window comes with the first
// showing and then holds what it would have held from the start.
void tst_TfrmMain::controlsAreBuiltOnFirstShow()
{
    // An interval of 3 lies below the spin box's range but is short enough to reach a break in
    // three ticks. The 240 seconds must appear as 4 minutes.
    writeIni("tmrAlarmBetween=3\ntmrShowDuration=240\ntmrChangePicture=9\n");
    makeTray();
    QVERIFY(m_tray->trayIcon()->isVisible());
    // Looks through every widget of the application, not just the children of one window, so a
    // spin box built early without a parent would be found too.
    const auto spinBoxes = [] {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::count_if(widgets.begin(), widgets.end(),
                             [](QWidget *w) { return qobject_cast<QSpinBox *>(w) != nullptr; });
    };
    QCOMPARE(spinBoxes(), 0);
    QVERIFY(!m_tray->form());

    // The countdown runs without it.
    m_tray->scheduler().tmrCenterTimer();
    // Ticks 1 and 2 bring the count to 2 of 3. The third tick launches the break and sets the
    // count back to 0.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 0);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
    // The fourth tick leaves the count at 1, which the bar must show when the window is built
    // later.
    m_tray->scheduler().tmrCenterTimer();
    QVERIFY(!m_tray->form());

    m_tray->RestoreFromTray();
    TfrmMain *window = m_tray->form();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 30); // 3 limited to the range
    QCOMPARE(child<QSpinBox>(window, "spnShowtime")->value(), 4);
    QCOMPARE(child<QSpinBox>(window, "spnChangePicture")->value(), 9);
    auto *bar = child<QProgressBar>(window, "barTimer");
    // The bar follows the stored interval of 3 although the spin box shows 30. The limited value
    // takes effect only when OK saves it.
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->value(), 1);
    // From now on a tick has to reach the window too, which it could not do while there was none.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(bar->value(), 2);
    // Shown again, it is the same window.
    window->hide();
    m_tray->RestoreFromTray();
    // Compares pointers: a rebuilt window would lose what the user had typed and where it had been
    // moved.
    QCOMPARE(m_tray->form(), window);
}

// Reads the file into a second store, so a check through it proves that a value was written and
// not merely changed in m_info.
std::unique_ptr<TqzPrjInfo> tst_TfrmMain::reread() const
{
    return std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
}

// --- Controls -------------------------------------------------------------------------------

void tst_TfrmMain::controlsAndCaptions_data()
{
    // These are object names, by which the widgets are looked up, so renaming one in the window
    // breaks its row.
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

// Looks the control up as a plain QWidget and lets its real class decide where the caption is. A
// control of some other class leaves the text empty and fails the comparison, since no row expects
// an empty caption.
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

void tst_TfrmMain::spinRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    // The first two ranges are in minutes and the last is in seconds. The tables further down
    // depend on these limits: a stored interval of 500 is shown as 180, for example.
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

void tst_TfrmMain::windowIsAFixedDialogWithoutDefaultButton()
{
    TfrmMain *window = makeWindow();
    QCOMPARE(window->windowTitle(), TqzPrjInfo::TitleText());
    QVERIFY(window->isWindow());
    // The flags are checked one by one, because the window must keep its close box while having
    // neither a minimize nor a maximize button.
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    window->RestoreFromTray();
    // The sizes are compared only once the window is on screen, when the layout has been applied.
    // Equal minimum and maximum sizes are what stop the user from resizing it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->size(), window->minimumSize());

    // In a QDialog push buttons are auto-default unless told otherwise, and Enter in a spin box
    // would then press one of them. Both properties therefore have to be off on each button.
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }

    auto *bevel = child<QFrame>(window, "Bevel1");
    QVERIFY(bevel);
    QCOMPARE(bevel->frameShape(), QFrame::HLine);
    // The timer belongs to the controller, not to the window, so the countdown runs without a
    // window. makeTray has stopped it, but its interval of 60000 ms, one minute per tick, can
    // still be read.
    auto *timer = child<QTimer>(m_tray.get(), "tmrCenter");
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 60000);
    QVERIFY(child<QProgressBar>(window, "barTimer"));
    QVERIFY(child<QLabel>(window, "labImgDir"));
}

void tst_TfrmMain::tabOrder()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    // Keyboard focus exists only in the active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *ok = child<QPushButton>(window, "btnOK");
    // Starting from OK makes the round complete: seven Tabs visit the six other controls and end
    // on OK again.
    ok->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), ok);

    QStringList visited;
    for (int i = 0; i < 7; ++i) {
        // The key goes to whichever widget has the focus at that moment, just as a real key press
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A spin box's text field stands for the spin box.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        // An empty entry means that neither the focused widget nor any of its parents has a name,
        // and the list comparison then fails.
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

void tst_TfrmMain::textIsNotClipped()
{
    QFETCH(int, pointSize);
    // Created before the window and kept to the end of the row, so building, showing and measuring
    // all happen during its lifetime.
    const AppFontSize userFont(pointSize);

    // The path is long enough to need shortening at each of the three sizes, which the checks on
    // labImgDir below require.
    writeIni("DirImage=/a/rather/long/path/to/the/folder/with/the/pictures/of/many/summers/"
             "and/winters/and/springs/Pictures/\n");
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Hidden widgets have no meaningful size, and the folder label is shortened on purpose, so
        // it gets its own check after the loop.
        if (!widget->isVisible() || widget->objectName() == QLatin1String("labImgDir"))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget)
            && !qobject_cast<QSpinBox *>(widget))
            continue;
        // Takes the larger width and the larger height separately: hints of 40x20 and 60x18 would
        // demand 60x20.
        const QSize needed = widget->minimumSizeHint().expandedTo(widget->sizeHint());
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 shown, %4x%5 needed")
                                .arg(widget->objectName())
                                .arg(widget->width())
                                .arg(widget->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        // A widget's own position is relative to its parent, which may be a group box, so it is
        // translated to window coordinates before the comparison.
        QVERIFY2(window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size())),
                 qPrintable(widget->objectName()));
    }
    // The countdown's words fit its bar at this font too.
    auto *bar = child<QProgressBar>(window, "barTimer");
    // The loop above does not cover progress bars, so the bar's text is measured here with the
    // bar's own font.
    QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->text()) < bar->width()
                 && bar->fontMetrics().height() <= bar->height(),
             qPrintable(QStringLiteral("%1 in %2x%3").arg(bar->text()).arg(bar->width()).arg(bar->height())));
    // The folder is shortened to the label instead of widening the window.
    auto *dirLabel = child<QLabel>(window, "labImgDir");
    // The mark shows that folders were dropped from the middle, which leaves both ends of the path
    // readable.
    QVERIFY(dirLabel->text().contains(QLatin1String("/.../")));
    QVERIFY(dirLabel->fontMetrics().horizontalAdvance(dirLabel->text())
            < dirLabel->contentsRect().width());
    // A folder label that asked for the full path's width could push the window beyond the screen
    // at 24 pt.
    QVERIFY(window->width() < window->screen()->geometry().width());
}

// --- Creation and OK ------------------------------------------------------------------------

void tst_TfrmMain::createWithoutIni()
{
    // Autostart does not come from the ini file: the check box takes its first state from this
    // hook.
    m_rec.autostartEnabled = true;
    TfrmMain *window = makeWindow();
    // Makes sure that the values below are the built-in defaults and not something read from a
    // file.
    QVERIFY(!QFile::exists(iniPath()));

    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 45);
    // The default of 2 minutes is held as 120 seconds in the store, as the tables below show.
    QCOMPARE(child<QSpinBox>(window, "spnShowtime")->value(), 2);
    QCOMPARE(child<QSpinBox>(window, "spnChangePicture")->value(), 7);
    QVERIFY(child<QCheckBox>(window, "chkAutoStart")->isChecked());

    QString pictures = pathText(TqzPrjInfo::locate().defaultDirImage);
    QVERIFY(pictures.endsWith(QLatin1Char('/')));
    // The stored folder ends in a slash, while the label shows it without one.
    pictures.chop(1);
    QCOMPARE(child<QLabel>(window, "labImgDir")->text(), pictures);

    auto *bar = child<QProgressBar>(window, "barTimer");
    QCOMPARE(bar->maximum(), 45);
    QCOMPARE(bar->value(), 0);
    // The window's bar and the controller's countdown are separate objects and have to agree from
    // the start.
    QCOMPARE(m_tray->countdown().maximum(), 45);

    QVERIFY(!window->isVisible());
    QVERIFY(m_tray->trayIcon()->isVisible());
    QCOMPARE(m_tray->trayIcon()->toolTip(), TqzPrjInfo::TitleText());
    QVERIFY(!m_tray->trayIcon()->icon().isNull());
    // Creating the window writes nothing.
    QVERIFY(!QFile::exists(iniPath()));
}

void tst_TfrmMain::storedValuesShownWithinRanges_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<int>>("shown");        // interval, break minutes, seconds
    // The countdown takes the interval as stored, without the spin box's limits. Only a negative
    // one is changed, to 0.
    QTest::addColumn<int>("countdownMaximum");
    QTest::addColumn<QList<int>>("savedOnOk");    // interval, break seconds, seconds

    // Each row sets one key, and the others keep their defaults of 45 minutes, 120 seconds and 7
    // seconds. Here the countdown runs to 500 while the box shows 180, and OK then brings both to
    // 180.
    QTest::newRow("interval above the range")
        << QByteArray("tmrAlarmBetween=500\n") << QList<int>{180, 2, 7} << 500
        << QList<int>{180, 120, 7};
    QTest::newRow("interval below the range")
        << QByteArray("tmrAlarmBetween=10\n") << QList<int>{30, 2, 7} << 10
        << QList<int>{30, 120, 7};
    QTest::newRow("negative interval")
        << QByteArray("tmrAlarmBetween=-5\n") << QList<int>{30, 2, 7} << 0
        << QList<int>{30, 120, 7};
    // 90 / 60 gives 1 and the remainder is dropped, so pressing OK without touching anything
    // shortens the stored break to 60 seconds.
    QTest::newRow("90 seconds")
        << QByteArray("tmrShowDuration=90\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    QTest::newRow("30 seconds")
        << QByteArray("tmrShowDuration=30\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    // -90 / 60 gives -1, which the box raises to its minimum of 1, so 60 seconds are saved.
    QTest::newRow("negative break truncates toward zero")
        << QByteArray("tmrShowDuration=-90\n") << QList<int>{45, 1, 7} << 45
        << QList<int>{45, 60, 7};
    // 3600 seconds are 60 minutes, which the box limits to 10, so 600 seconds are saved.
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
    QCOMPARE(m_tray->countdown().maximum(), countdownMaximum);
    // For an interval of 0 the bar still gets a maximum of 1, because a QProgressBar whose minimum
    // and maximum are both 0 turns into a busy indicator.
    QCOMPARE(child<QProgressBar>(window, "barTimer")->maximum(), qMax(countdownMaximum, 1));

    // Nothing was edited, so what gets saved is exactly what the boxes made of the stored values.
    window->btnOKClick();
    QVERIFY2(m_rec.errors.isEmpty(), qPrintable(m_rec.errors.join(QLatin1Char('\n'))));
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), savedOnOk[0]);
    QCOMPARE(stored->showDuration(), savedOnOk[1]);
    QCOMPARE(stored->changePicture(), savedOnOk[2]);
    // What OK saved is what the running countdown now counts to.
    QCOMPARE(m_tray->countdown().maximum(), savedOnOk[0]);
    QCOMPARE(child<QProgressBar>(window, "barTimer")->maximum(), savedOnOk[0]);
}

void tst_TfrmMain::typedTextIsSavedWithinRange_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("saved"); // interval, break seconds, seconds per picture

    // An empty box counts as its minimum: 30 for the interval here, 1 minute for the break and 5
    // seconds for the picture further down.
    QTest::newRow("interval emptied") << "spnAlarmTime" << "" << QList<int>{30, 120, 7};
    QTest::newRow("interval below") << "spnAlarmTime" << "2" << QList<int>{30, 120, 7};
    // The box accepts 9 and 99 while typing, but 999 lies above 180, so the third digit is refused
    // and 99 remains.
    QTest::newRow("interval: third digit refused") << "spnAlarmTime" << "999"
                                                   << QList<int>{99, 120, 7};
    // Refused letters leave the digits around them alone, so "1x2y0" ends up as 120.
    QTest::newRow("interval: letters refused") << "spnAlarmTime" << "1x2y0"
                                               << QList<int>{120, 120, 7};
    QTest::newRow("break emptied") << "spnShowtime" << "" << QList<int>{45, 60, 7};
    // 0 can be typed, but lies below the minimum of 1, so one minute is saved as 60 seconds.
    QTest::newRow("break 0") << "spnShowtime" << "0" << QList<int>{45, 60, 7};
    QTest::newRow("break 10") << "spnShowtime" << "10" << QList<int>{45, 600, 7};
    QTest::newRow("picture emptied") << "spnChangePicture" << "" << QList<int>{45, 120, 5};
    QTest::newRow("picture below") << "spnChangePicture" << "3" << QList<int>{45, 120, 5};
    QTest::newRow("picture 60") << "spnChangePicture" << "60" << QList<int>{45, 120, 60};
}

void tst_TfrmMain::typedTextIsSavedWithinRange()
{
    QFETCH(QString, spin);
    QFETCH(QString, typed);
    QFETCH(QList<int>, saved);

    // No ini file is written, so the two settings a row does not touch must come back as the
    // defaults 45, 120 and 7.
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *box = window->findChild<QSpinBox *>(spin);
    box->setFocus(Qt::TabFocusReason);
    // The old number is selected and deleted first. In the rows with nothing to type, Delete is
    // the only key that empties the box.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    // Still typing: the focus is in the box when OK is pressed.
    QVERIFY(box->hasFocus());

    // Calling the slot directly leaves the focus in the box, so no loss of focus has tidied up the
    // text. The OK handler itself has to turn a half-typed entry into a value.
    window->btnOKClick();
    QVERIFY2(m_rec.errors.isEmpty(), qPrintable(m_rec.errors.join(QLatin1Char('\n'))));
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), saved[0]);
    QCOMPARE(stored->showDuration(), saved[1]);
    QCOMPARE(stored->changePicture(), saved[2]);
    // The box shows what was saved.
    const int shown = spin == QLatin1String("spnShowtime") ? saved[1] / 60
                      : spin == QLatin1String("spnAlarmTime") ? saved[0] : saved[2];
    // Value and text are compared separately, because a spin box can hold a valid value while
    // still displaying unfinished text.
    QCOMPARE(box->value(), shown);
    QCOMPARE(box->text(), QString::number(shown));
}

void tst_TfrmMain::okSavesAppliesAutostartAndHides()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);
    child<QSpinBox>(window, "spnShowtime")->setValue(3);
    child<QSpinBox>(window, "spnChangePicture")->setValue(12);
    child<QCheckBox>(window, "chkAutoStart")->setChecked(true);

    // A real click, so this also covers the connection from the button to its handler, which the
    // tests calling btnOKClick pass by.
    QTest::mouseClick(child<QPushButton>(window, "btnOK"), Qt::LeftButton);

    QVERIFY(m_rec.errors.isEmpty());
    // One entry means that autostart was applied exactly once, with the state of the check box.
    QCOMPARE(m_rec.autostartApplied, QList<bool>{true});
    QVERIFY(!window->isVisible());
    // OK only puts the window away; the program goes on in the tray.
    QVERIFY(m_tray->trayIcon()->isVisible());
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), 100);
    // The 3 minutes in the box are stored as 180 seconds.
    QCOMPARE(stored->showDuration(), 180);
    QCOMPARE(stored->changePicture(), 12);
    QCOMPARE(m_tray->countdown().maximum(), 100);
}

void tst_TfrmMain::okWithUnwritableIniKeepsWindow()
{
    // A folder where the file should be: no write can succeed (also for root).
    QVERIFY(QDir().mkpath(iniPath()));
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);

    window->btnOKClick();

    // The message names the file and says why the write failed.
    QCOMPARE(m_rec.errors.size(), 1);
    // Only the beginning is compared, because the reason after the colon depends on the platform.
    QVERIFY2(m_rec.errors.first().startsWith(QStringLiteral("Unable to write to %1: ").arg(iniPath())),
             qPrintable(m_rec.errors.first()));
    QVERIFY(window->isVisible());
    // Saving comes before autostart, so a failed write must leave autostart untouched.
    QVERIFY(m_rec.autostartApplied.isEmpty());
    // What the user typed is still there to try again.
    QCOMPARE(child<QSpinBox>(window, "spnAlarmTime")->value(), 100);
}

void tst_TfrmMain::autostartFailureStopsOkBeforeHiding()
{
    // The hook throws this text, and it has to reach the error report unchanged.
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
    // An exception on the way must skip the hiding, so that the user sees the error with the
    // settings still open.
    QVERIFY(window->isVisible());
    // The periods were saved before the failure and stay saved.
    const auto stored = reread();
    QCOMPARE(stored->alarmBetween(), 60);
    QCOMPARE(stored->showDuration(), 240);
    QCOMPARE(stored->changePicture(), 9);
}

void tst_TfrmMain::previewSavesOnlySecondsPerPicture()
{
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // These two changes stay on screen only: Preview must not save them.
    child<QSpinBox>(window, "spnAlarmTime")->setValue(100);
    child<QSpinBox>(window, "spnShowtime")->setValue(5);
    auto *seconds = child<QSpinBox>(window, "spnChangePicture");
    seconds->setFocus(Qt::TabFocusReason);
    QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
    // The old number is still selected, so the first digit replaces it and no Delete is needed.
    QTest::keyClicks(seconds, QStringLiteral("20"));

    // Tells the preview hook which window to look at. Without it previewWindowEnabled would stay
    // empty.
    m_rec.window = window;
    window->btnPreviewClick();

    // The hook reads the value from the store, so the typed 20 must have been taken over before
    // the preview started.
    QCOMPARE(m_rec.previewChangePicture, QList<qint32>{20});
    // The settings window takes no input from the start of the preview.
    QCOMPARE(m_rec.previewWindowEnabled, QList<bool>{false});
    QCOMPARE(m_rec.previewInfo, m_info.get());
    QVERIFY(m_rec.errors.isEmpty());
    const auto stored = reread();
    QCOMPARE(stored->changePicture(), 20);
    QCOMPARE(stored->alarmBetween(), 45);
    QCOMPARE(stored->showDuration(), 120);
    // The resident store must be unchanged as well, otherwise the unsaved break length would slip
    // into a later save.
    QCOMPARE(m_info->showDuration(), 120);
    QVERIFY(window->isVisible());
}

// The preview does not hold up the program: the click returns at once, the window stays
// disabled until the show says it has ended, and the tray and countdown go on meanwhile.
void tst_TfrmMain::previewRunsBesideTheTray()
{
    // With an interval of 2, the single tick below moves the count to 1 without launching a break.
    writeIni("tmrAlarmBetween=2\n");
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->btnPreviewClick();
    // The callback is set but has not been called, so the click has returned while the show is
    // still open.
    QVERIFY(m_rec.previewFinished);
    QVERIFY(!window->isEnabled());

    auto *bar = child<QProgressBar>(window, "barTimer");
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(bar->value(), 1);
    QVERIFY(!window->isEnabled());
    QVERIFY(m_tray->trayIcon()->isVisible());

    m_rec.previewFinished();
    QVERIFY(window->isEnabled());
    // A second report of the same end changes nothing.
    window->setEnabled(false);
    // The window was disabled by hand just before, so a callback that still acted the second time
    // would be seen enabling it.
    m_rec.previewFinished();
    QVERIFY(!window->isEnabled());
    window->setEnabled(true);

    // A show that ends after the program has let its window go finds nothing to enable.
    window->btnPreviewClick();
    // A second entry proves that another show started, so the callback taken next belongs to that
    // show.
    QCOMPARE(m_rec.previewChangePicture.size(), 2);
    // Copied out because resetting the Recorder on the next line clears its own copy.
    const std::function<void()> late = m_rec.previewFinished;
    m_rec = Recorder();
    m_tray.reset();
    // The controller and its window are gone by now. The call must do nothing, and above all must
    // not touch the deleted window.
    late();
}

// The resident copy read the position in the morning; shows in other processes have moved it
// on since. The preview must start where the file says, not from that old snapshot.
void tst_TfrmMain::previewStartsFromThePositionInTheFile()
{
    writeIni("SearchWork=morning/\nImgFileName=a.jpg\n");
    makeWindow();
    // Confirms that the resident store holds the old position before the file is changed behind
    // its back.
    QCOMPARE(m_info->searchWork(), QByteArray("morning/"));
    writeIni("SearchWork=afternoon/\nImgFileName=k.jpg\n");

    m_tray->form()->btnPreviewClick();

    QCOMPARE(m_rec.previewPosition, QList<QByteArray>{"afternoon/|k.jpg"});
    // Starting it wrote no position back.
    const auto stored = reread();
    // The file must still hold the later position, because writing back the resident copy would
    // undo what the other shows had done.
    QCOMPARE(stored->searchWork(), QByteArray("afternoon/"));
    QCOMPARE(stored->imgFileName(), QByteArray("k.jpg"));
}

// One break at a time: Preview while a break is on the screen brings that one forward.
void tst_TfrmMain::previewWhileABreakRunsBringsItForward()
{
    // Makes the request to bring a break forward report success, so no preview may start.
    m_rec.breakRunning = true;
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();
    window->btnPreviewClick();
    QCOMPARE(m_rec.bringForwardRequests, 1);
    QVERIFY(m_rec.previewChangePicture.isEmpty());
    // No show of its own was started, so no end would ever be reported to enable the window again.
    QVERIFY(window->isEnabled());
}

void tst_TfrmMain::changeDirectory_data()
{
    QTest::addColumn<QString>("answer");       // relative to the scratch folder; "-" = cancel
    QTest::addColumn<QString>("dirImage");     // expected, relative to the scratch folder
    QTest::addColumn<bool>("positionKept");

    // The position in the picture folder is kept only when the folder stays the same. A new folder
    // clears it, as the old position means nothing there.
    QTest::newRow("cancelled") << "-" << "pics/" << true;
    QTest::newRow("same folder") << "pics" << "pics/" << true;
    // The trailing slash must neither be doubled nor make the same folder look like a new one.
    QTest::newRow("same folder with its slash") << "pics/" << "pics/" << true;
    QTest::newRow("another folder") << "other" << "other/" << false;
    QTest::newRow("a folder in the old one") << "pics/sub" << "pics/sub/" << false;
    // Folder names are compared with case, so "Pics" is a different folder from "pics" and the
    // position is cleared.
    QTest::newRow("other letter case") << "Pics" << "Pics/" << false;
}

void tst_TfrmMain::changeDirectory()
{
    QFETCH(QString, answer);
    QFETCH(QString, dirImage);
    QFETCH(bool, positionKept);

    const QString base = m_env->scratch() + QLatin1Char('/');
    writeIni("DirImage=" + pathBytes(base) + "pics/\nSearchWork=sub/\n"
             "ImgFileName=b.jpg\n");
    // An empty answer is how the folder dialog reports a cancel.
    m_rec.folderAnswer = answer == QLatin1String("-") ? QString() : base + answer;
    TfrmMain *window = makeWindow();
    window->RestoreFromTray();

    window->btnChangeDirClick();

    // The dialog is offered the stored folder as its starting point, with the slash it is stored
    // with.
    QCOMPARE(m_rec.folderPresets, QStringList{base + QStringLiteral("pics/")});
    QVERIFY(m_rec.errors.isEmpty());
    const QByteArray expectedDir = pathBytes(base + dirImage);
    const QByteArray work = positionKept ? QByteArray("sub/") : QByteArray();
    const QByteArray name = positionKept ? QByteArray("b.jpg") : QByteArray();
    const auto fresh = reread();
    // Both copies are checked, because a new folder is saved at once, without waiting for OK.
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
    // The label shows only the host name, while a click opens the complete address.
    QCOMPARE(label->text(), QUrl(QString::fromLatin1(HomePageUrl)).host());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));

    // The events are sent directly, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(label, &enter);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));

    QVERIFY(m_rec.opened.isEmpty());
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(m_rec.opened, QStringList{QString::fromLatin1(HomePageUrl)});
    QTest::mouseClick(label, Qt::RightButton);
    // Still one entry: the right button opens nothing.
    QCOMPARE(m_rec.opened.size(), 1);
}

void tst_TfrmMain::closeQuery_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("way"); // "close box", "tray Quit", "tray Quit, no window yet"
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");

    const QByteArray confirm("ConfirmExit=1\n");
    const QStringList ways = {"close box", "tray Quit", "tray Quit, no window yet"};
    for (const QString &way : ways) {
        const QByteArray w = way.toUtf8();
        // The answer is set to false here, so the program can close only if the question was never
        // asked.
        QTest::newRow(w + ", no ConfirmExit") << QByteArray() << false << way << false << true;
        QTest::newRow(w + ", ConfirmExit=0") << QByteArray("ConfirmExit=0\n") << false << way
                                             << false << true;
        // Refusing the question must leave everything as it was: no quit signal, and the tray icon
        // still in place.
        QTest::newRow(w + ", Cancel") << confirm << false << way << true << false;
        QTest::newRow(w + ", OK") << confirm << true << way << true << true;
    }
}

void tst_TfrmMain::closeQuery()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, answer);
    QFETCH(QString, way);
    QFETCH(bool, asked);
    QFETCH(bool, closes);

    m_rec.confirmAnswer = answer;
    const bool withWindow = way != QLatin1String("tray Quit, no window yet");
    // Stays null in the rows without a window, so each use below has to be guarded or limited to
    // the rows that have one.
    TfrmMain *window = withWindow ? makeWindow() : nullptr;
    if (!withWindow)
        makeTray();
    // ConfirmExit is read when the question comes up, not at creation.
    writeIni(ini);
    // Attached before the request, because the signal is sent during the call.
    QSignalSpy accepted(m_tray.get(), &TrayController::quitAccepted);
    if (way == QLatin1String("close box")) {
        window->RestoreFromTray();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // close() returns false when the window refuses the close event, which is how a cancelled
        // question shows up here.
        QCOMPARE(window->close(), closes);
        QCOMPARE(window->isVisible(), !closes);
    } else {
        // The window may well be hidden, or not built at all, when Quit is chosen.
        QAction *quit = menuAction(m_tray->trayIcon()->contextMenu(), QStringLiteral("Quit"));
        QVERIFY(quit);
        quit->trigger();
        if (window)
            QVERIFY(!window->isVisible());
    }
    QCOMPARE(m_rec.confirmations, asked ? 1 : 0);
    QCOMPARE(accepted.size(), closes ? 1 : 0);
    // The icon goes exactly when the quit is accepted, and a cancelled quit leaves the program
    // reachable.
    QCOMPARE(m_tray->trayIcon()->isVisible(), !closes);
    // Asking to quit does not build the window just to ask.
    QCOMPARE(m_tray->form() != nullptr, withWindow);
}

// While the exit question is open, a second request (Quit again, the close box) waits for
// the answer instead of stacking a second box.
void tst_TfrmMain::oneExitQuestionAtATime_data()
{
    QTest::addColumn<bool>("withWindow");
    QTest::newRow("window built") << true;
    QTest::newRow("no window yet") << false;
}

void tst_TfrmMain::oneExitQuestionAtATime()
{
    QFETCH(bool, withWindow);
    writeIni("ConfirmExit=1\n");
    // Only the confirmation is replaced and the rest stays with the Recorder. For that reason the
    // controller is built here by hand and not through makeTray.
    ProgramServices hooks = m_rec.hooks();
    int asked = 0;
    // The question box runs its own loop; a Quit chosen meanwhile arrives inside it.
    hooks.confirmExit = [&](QWidget *) {
        // The first question asks to quit again from inside itself. Since asked is raised before
        // that call, a second question would be counted but would not start yet another one.
        if (asked++ == 0)
            m_tray->quit();
        return true;
    };
    m_info = std::make_unique<TqzPrjInfo>(TqzPrjInfo::locate());
    m_tray = std::make_unique<TrayController>(*m_info, m_session, hooks.withDefaults());
    m_tray->findChild<QTimer *>(QStringLiteral("tmrCenter"))->stop();
    if (withWindow)
        m_tray->RestoreFromTray();
    QSignalSpy accepted(m_tray.get(), &TrayController::quitAccepted);

    m_tray->quit();

    QCOMPARE(asked, 1);
    // Two requests and one answer make one quit signal.
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!m_tray->trayIcon()->isVisible());
}

// --- Tray and countdown ---------------------------------------------------------------------

void tst_TfrmMain::countdownLaunches_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("ticks");
    // Ticks are counted from 1, so an interval of 3 launches at ticks 3, 6 and 9.
    QTest::addColumn<QList<int>>("launchTicks");

    QTest::newRow("every 3 minutes") << QByteArray("tmrAlarmBetween=3\n") << 10
                                     << QList<int>{3, 6, 9};
    // 91 ticks cover two full intervals and one tick more, which must not launch anything.
    QTest::newRow("default 45") << QByteArray() << 91 << QList<int>{45, 90};
    // An interval of 0 is due on every tick and so behaves like an interval of 1.
    QTest::newRow("0: every minute") << QByteArray("tmrAlarmBetween=0\n") << 3
                                     << QList<int>{1, 2, 3};
    QTest::newRow("negative counts as 0") << QByteArray("tmrAlarmBetween=-7\n") << 2
                                          << QList<int>{1, 2};
}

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
        m_tray->scheduler().tmrCenterTimer();
        if (m_rec.launches != before)
            launchedAt.append(t);
        // Checked after each tick, so the bar must also follow the return to 0 at a break.
        QCOMPARE(bar->value(), m_tray->countdown().position());
    }
    QCOMPARE(launchedAt, launchTicks);
}

void tst_TfrmMain::failedLaunchIsNotReported()
{
    writeIni("tmrAlarmBetween=2\n");
    m_rec.launchResult = false;
    makeTray();
    for (int t = 0; t < 4; ++t)
        m_tray->scheduler().tmrCenterTimer();
    // Four ticks at an interval of 2 are due at ticks 2 and 4. The failed launch at tick 2 is not
    // retried at tick 3, but the next interval starts as usual.
    QCOMPARE(m_rec.launches, 2);
    QVERIFY(m_rec.errors.isEmpty());
    QCOMPARE(m_tray->countdown().position(), 0);
}

// One break at a time: a break that falls due while another is still on the screen (a long
// break with a short interval, a preview) is not started on top of it.
void tst_TfrmMain::dueBreakSkippedWhileOneRuns_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("runningAt"); // ticks at which a break is on the screen
    QTest::addColumn<QList<int>>("launchTicks");

    QTest::newRow("none running") << 6 << QList<int>{} << QList<int>{2, 4, 6};
    // Ticks 2, 4 and 6 are due. The break running at tick 4 suppresses that launch, and it is not
    // made up for at tick 5.
    QTest::newRow("one due tick covered") << 6 << QList<int>{3, 4} << QList<int>{2, 6};
    QTest::newRow("running between due ticks only") << 6 << QList<int>{1, 3, 5}
                                                    << QList<int>{2, 4, 6};
    QTest::newRow("running all the time") << 6 << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{};
}

void tst_TfrmMain::dueBreakSkippedWhileOneRuns()
{
    QFETCH(int, ticks);
    QFETCH(QList<int>, runningAt);
    QFETCH(QList<int>, launchTicks);

    writeIni("tmrAlarmBetween=2\n");
    makeTray();
    QList<int> launchedAt;
    for (int t = 1; t <= ticks; ++t) {
        // Set before the tick, because the scheduler asks during the tick itself.
        m_rec.breakRunning = runningAt.contains(t);
        const int before = m_rec.launches;
        m_tray->scheduler().tmrCenterTimer();
        if (m_rec.launches != before)
            launchedAt.append(t);
    }
    QCOMPARE(launchedAt, launchTicks);
    // Asked only when a break is due, never each minute.
    QCOMPARE(m_rec.runningChecks, ticks / 2);
    // A skipped break still starts the next interval.
    QCOMPARE(m_tray->countdown().position(), 0);
}

void tst_TfrmMain::takeBreakNowWhileABreakRuns()
{
    writeIni("tmrAlarmBetween=3\n");
    makeTray();
    // One minute is counted first, so that the return to 0 below can be seen.
    m_tray->scheduler().tmrCenterTimer();
    m_rec.breakRunning = true;
    menuAction(m_tray->trayIcon()->contextMenu(), QStringLiteral("Take a break now"))->trigger();
    QCOMPARE(m_rec.bringForwardRequests, 1);
    QCOMPARE(m_rec.launches, 0);
    // The count starts anew although no break was launched, because the one brought forward takes
    // its place.
    QCOMPARE(m_tray->countdown().position(), 0);
}

// A new interval saved with OK is in force at once; the minutes counted so far still count.
void tst_TfrmMain::okAppliesIntervalToRunningCountdown_data()
{
    QTest::addColumn<int>("counted");  // minutes of the default 45 before OK
    QTest::addColumn<int>("interval"); // saved with OK
    QTest::addColumn<int>("minutesLeft");
    QTest::addColumn<int>("barValue");

    // With 10 of 60 minutes counted, 50 are left.
    QTest::newRow("longer") << 10 << 60 << 50 << 10;
    QTest::newRow("shorter") << 10 << 30 << 20 << 10;
    // 40 minutes are already more than the new 30. The bar stops at its maximum of 30, and one
    // minute remains, so the break comes with the next tick and not inside the OK handler.
    QTest::newRow("shorter than the minutes counted: due at the next tick") << 40 << 30 << 1
                                                                            << 30;
    QTest::newRow("unchanged") << 10 << 45 << 35 << 10;
}

void tst_TfrmMain::okAppliesIntervalToRunningCountdown()
{
    QFETCH(int, counted);
    QFETCH(int, interval);
    QFETCH(int, minutesLeft);
    QFETCH(int, barValue);

    TfrmMain *window = makeWindow();
    // The counts used stay below the default of 45, so no break has been launched before OK.
    for (int t = 0; t < counted; ++t)
        m_tray->scheduler().tmrCenterTimer();
    window->RestoreFromTray();
    child<QSpinBox>(window, "spnAlarmTime")->setValue(interval);
    window->btnOKClick();
    QVERIFY(m_rec.errors.isEmpty());

    QMenu *menu = m_tray->trayIcon()->contextMenu();
    QCOMPARE(menu->actions().first()->text(),
             QStringLiteral("Next break in %1 min").arg(minutesLeft));
    auto *bar = child<QProgressBar>(window, "barTimer");
    QCOMPARE(bar->maximum(), interval);
    QCOMPARE(bar->value(), barValue);
    QCOMPARE(bar->text(), QStringLiteral("Next break in %1 min").arg(minutesLeft));

    // Plays all but the last remaining minute. With one minute left the loop does not run at all,
    // and the next single tick must launch.
    for (int t = 1; t < minutesLeft; ++t)
        m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 0);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
}

void tst_TfrmMain::takeBreakNowLaunchesAndRestarts()
{
    writeIni("tmrAlarmBetween=3\n");
    TfrmMain *window = makeWindow();
    // Two of the three minutes pass first. Without a restart, the first tick after the menu click
    // would already launch another break.
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 0);

    QAction *now = menuAction(m_tray->trayIcon()->contextMenu(), QStringLiteral("Take a break now"));
    QVERIFY(now);
    now->trigger();
    QCOMPARE(m_rec.launches, 1);
    QCOMPARE(child<QProgressBar>(window, "barTimer")->value(), 0);

    // A full interval to the next one, not what was left of the old count.
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    // Two ticks after the restart the count is at 2 of 3, so the launch from the menu is still the
    // only one.
    QCOMPARE(m_rec.launches, 1);
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 2);
}

// The settings window's bar says in words what it shows: the minutes to the next break, the
// same count as the tray menu's first line.
void tst_TfrmMain::countdownBarSaysMinutesLeft_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("text");

    QTest::newRow("at start") << QByteArray() << 0 << "Next break in 45 min";
    QTest::newRow("after a minute") << QByteArray() << 1 << "Next break in 44 min";
    QTest::newRow("last minute") << QByteArray() << 44 << "Next break in 1 min";
    // The third tick brings the break and the fourth counts 1 of 3, which leaves 2 minutes.
    QTest::newRow("a break came: a full interval again")
        << QByteArray("tmrAlarmBetween=3\n") << 4 << "Next break in 2 min";
    // The text says 1 minute here and not 0, since the next tick is when the break comes.
    QTest::newRow("interval 0: a break every minute")
        << QByteArray("tmrAlarmBetween=0\n") << 1 << "Next break in 1 min";
}

void tst_TfrmMain::countdownBarSaysMinutesLeft()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, ticks);
    QFETCH(QString, text);

    writeIni(ini);
    TfrmMain *window = makeWindow();
    for (int t = 0; t < ticks; ++t)
        m_tray->scheduler().tmrCenterTimer();
    auto *bar = child<QProgressBar>(window, "barTimer");
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->text(), text);
    // The tray menu's first line must read exactly the same, so the two displays cannot drift
    // apart.
    QCOMPARE(m_tray->trayIcon()->contextMenu()->actions().first()->text(), text);

    // The whole text fits the bar, also once the window is on screen.
    window->RestoreFromTray();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->text()) < bar->width(),
             qPrintable(QStringLiteral("%1 in %2 pixels").arg(bar->text()).arg(bar->width())));
}

void tst_TfrmMain::trayMenu()
{
    writeIni("tmrAlarmBetween=4\n");
    TfrmMain *window = makeWindow();
    QMenu *menu = m_tray->trayIcon()->contextMenu();
    QVERIFY(menu);
    QStringList texts;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        // Separators and hidden entries are left out, so the list below is what the user sees.
        if (!action->isSeparator() && action->isVisible())
            texts.append(action->text());
    }
    QCOMPARE(texts, (QStringList{"Next break in 4 min", "Settings…", "Take a break now",
                                 "Pause breaks", "Break options…", "Quit"}));
    // The first line only informs and cannot be chosen.
    QVERIFY(!actions.first()->isEnabled());

    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 3 min"));
    m_tray->scheduler().tmrCenterTimer();
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 1 min"));
    // The fourth tick launches the break, and the line goes straight back to the full 4 minutes.
    m_tray->scheduler().tmrCenterTimer();
    QCOMPARE(m_rec.launches, 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("Next break in 4 min"));

    QVERIFY(!window->isVisible());
    menuAction(menu, QStringLiteral("Settings…"))->trigger();
    QVERIFY(window->isVisible());
    // The menu entry shows the window that already exists instead of building another.
    QCOMPARE(m_tray->form(), window);
}

void tst_TfrmMain::trayClickShowsCentredWindow()
{
    TfrmMain *window = makeWindow();
    QSystemTrayIcon *tray = m_tray->trayIcon();
    // Only a plain click opens the window; the menu button and the rest do not.
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        // The signal is sent by the test itself, so no real tray click is needed.
        Q_EMIT tray->activated(reason);
        QVERIFY(!window->isVisible());
    }
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The available area leaves out panels and task bars, so this is the centre of the usable part
    // of the screen.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint centre = window->frameGeometry().center();
    // One pixel of difference is allowed, because the centre of an even width or height falls
    // between two pixels.
    QVERIFY2(qAbs(centre.x() - screenCentre.x()) <= 1 && qAbs(centre.y() - screenCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

    // Moved by the user, it stays where it was put when it comes back.
    window->move(10, 20);
    window->hide();
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isVisible());
    // Centring applies to the first showing only. Doing it each time would override the place the
    // user chose.
    QCOMPARE(window->pos(), QPoint(10, 20));
}

void tst_TfrmMain::noTrayHostShowsWindowAtStart()
{
    // Must be set before makeTray, because the window has to be visible by the time the controller
    // has started. Without a tray icon there would be no other way to reach the program.
    m_rec.trayAvailable = false;
    makeTray();
    QVERIFY(m_tray->form());
    QVERIFY(m_tray->form()->isVisible());
}

// QTEST_MAIN creates the application object that widgets need before the tests run. The moc output
// is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(tst_TfrmMain)
#include "tst_TfrmMain.moc"
