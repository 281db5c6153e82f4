#pragma once

#include "core/walk/FolderListing.h"
#include "show/BreakKeys.h"
#include "show/BreakLayout.h"
#include "show/CaptionBand.h"
#include "show/OnScreen.h"
#include "show/PositionStore.h"
#include "show/PreparedPicture.h"
#include "show/ShowRequest.h"
#include "show/ShowTimeline.h"

#include <QScreen>
#include <QWidget>

#include <functional>

class CoveredScreen;
class PathLabel;
class PictureView;
class QPushButton;
class ScreenCover;
class ScreenCovers;
class QTimer;
class TimeGauge;
class TqzPrjInfo;

// The full-screen break window: covers the primary screen, stays on top and takes the
// keyboard (BreakKeys: no key reaches the covered window; Escape or Alt+F4 end the break once
// its first two seconds are over), shows one picture at a time (every other screen is covered
// by a ScreenCover showing the same picture; screens that come or go during the break get or
// lose theirs), fills its gauge once a second for the show's length and changes the picture
// every so many seconds. The show ends when the gauge is full or the Close button is pressed;
// showFinished() then tells whoever runs the window.
//
// Over the picture a band says what the break is and how long it has left (CaptionBand; the
// BreakCaption key turns that line off). The request (ShowRequest) may make it a short break:
// its own length, one picture for all of it and a line of advice in the band. It may also
// offer a "Postpone N min" button beside Close: pressed, it tells the resident program, and
// the break ends as on Close; when the resident program cannot be told, the break goes on
// and the button is disabled, since nothing would count the postpone.
//
// The show's course (its seconds, the jobs that prepare each picture ahead of its tick and the
// position store) is a ShowTimeline; the covers of the other screens are kept by
// ScreenCovers. The constructor only builds the window; start() begins the show. When the show
// ends (and at the latest when the window is destroyed) the position of the last change shown
// is in the file.
//
// The show's length and pace are read from the settings as the window is made, the folder and
// the position at start(); after that the window reads no settings: another image folder
// reaches the show through the settings' change signal (TqzPrjInfo::imageFolderChanged).
class TfrmImgViewer : public QWidget
{
    Q_OBJECT
public:
    // Manual: the one-second timer is not started and whoever drives the window calls
    // OnTimerCenter() itself (tests do; the show never does).
    enum class Ticks { Timer, Manual };

    // Tells the resident program that this break was postponed; true when it was heard.
    using PostponeSender = std::function<bool()>;

    // `writer` writes the position on the store's worker; by default into the INI file of
    // `info`. `keyClock` times the keyboard's grace (a monotonic clock by default).
    // `sendPostpone` is called by the Postpone button (which `request` may offer); none: the
    // postpone is never heard.
    explicit TfrmImgViewer(TqzPrjInfo &info, FolderLister lister = listFolder,
                           Ticks ticks = Ticks::Timer, PositionStore::Writer writer = {},
                           BreakKeys::Clock keyClock = {}, const ShowRequest &request = {},
                           PostponeSender sendPostpone = {}, QWidget *parent = nullptr);
    ~TfrmImgViewer() override;

    // Reads the position afresh from the settings file, shows the window, starts the gauge
    // and the first picture's job. Once per window.
    void start();

    bool isStarted() const { return m_timeline->isStarted(); }
    bool isFinished() const { return m_timeline->isFinished(); }
    // A job is running (walking, checking or decoding).
    bool walkInProgress() const { return m_timeline->jobRunning(); }
    // A prepared change waits for its tick.
    bool pictureReady() const { return m_timeline->pictureReady(); }
    // A change is due and waits for its job.
    bool changePending() const { return m_timeline->changePending(); }
    // A position write runs or waits on the store's worker.
    bool storeInProgress() const { return m_timeline->storeBusy(); }
    // Changes made so far, the first picture included.
    int changesMade() const { return m_timeline->changesMade(); }
    bool showsNotice() const;
    QSize displayArea() const { return QSize(FScreenWidth, FScreenHeight); }
    // The screen this window covers (the primary one) and the covers of the others.
    QScreen *shownScreen() const;
    QList<ScreenCover *> covers() const;
    // The keys of the break; further break windows (covers of other screens) are watched by it.
    BreakKeys *breakKeys() const { return m_keys; }
    // A strict break, before start(): no Close button, and neither Escape nor the window
    // manager's close ends it. Its time, endBreak() and the program's end still do.
    void makeStrict();
    bool isStrict() const { return m_strict; }
    bool isShortBreak() const { return m_request.isShort(); }

public Q_SLOTS:
    void OnTimerCenter();
    void btnCloseClick();
    void btnPostponeClick();
    // One picture change falls due: the prepared one goes on screen now, or as soon as its
    // job finishes.
    void ShowNextPicture();
    // Another break was asked for while this one runs: this one comes to the front instead.
    void bringForward();
    // Ends the break now, from outside (the resident program asked), strict or not.
    void endBreak();

Q_SIGNALS:
    void showFinished();
    // A change was made (a picture, the notice, or an error in the label).
    void changeMade();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void connectTimeline();
    void connectScreens();
    void DetectScreenArea();
    // The screen this window covers, and the display area pictures are placed on.
    void adoptScreen(QScreen *screen);
    void syncScreens();
    void moveToScreen(QScreen *screen);
    void showOwnPicture();
    void showOnCovers();
    void fillCover(ScreenCover *cover);
    void ShowQueuedPicture(const PreparedPicture &picture);
    // `detail` is the line under the notice, "%1" standing for the picture folder.
    void ShowNoImageNotice(const QString &detail);
    void showNoticeHere();
    QString folderText() const;
    void showTimeLeft(qint64 secondsLeft);
    void reportError(const QString &message);
    // The person asked for the end (Escape, a window's close): not granted in a strict break.
    void endAsked();
    void onShowEnded();

    // Places the gauge, the button and the label for the DPI of the screen the window is on.
    void relayout();
    void placeLabel();

    TqzPrjInfo &m_info;
    ShowTimeline *m_timeline = nullptr;
    ScreenCovers *m_covers = nullptr;
    CoveredScreen *m_covered = nullptr; // the primary screen, as this window covers it
    BreakKeys *m_keys = nullptr;
    Ticks m_ticks;
    ShowRequest m_request;
    PostponeSender m_sendPostpone;
    bool m_strict = false;

    PictureView *imgPhoto = nullptr;
    PathLabel *labImgName = nullptr;
    TimeGauge *barGauge = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnPostpone = nullptr; // only when the request offers a postpone
    CaptionBand *m_band = nullptr;
    QTimer *tmrCenter = nullptr;

    qint32 FScreenWidth = 0;
    qint32 FScreenHeight = 0;

    // What is on screen now, kept to fill a window made mid-break (a screen plugged in).
    OnScreen m_onScreen;
    BreakLayout m_layout;
};
