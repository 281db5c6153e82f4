#include "show/TfrmImgViewer.h"

#include "core/breaks/TimeLeft.h"
#include "core/Logging.h"
#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "show/FullScreen.h"
#include "show/PictureView.h"
#include "show/ScreenCover.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

const QString NoImageText = QStringLiteral("No Image File!!");
// Under the notice: where nothing was found and what to do about it. %1 is the folder.
const QString NoImageDetail = QStringLiteral(
    "No JPEG pictures in %1 or its subfolders. "
    "Choose another picture folder in Settings (tray icon menu).");
const QString MissingFolderDetail = QStringLiteral(
    "The picture folder %1 does not exist. "
    "Choose another picture folder in Settings (tray icon menu).");

// Seconds until the next change. A hand-edited value of 0 or less changes the picture every
// second; counting down from it would run past the smallest integer.
qint32 changeSeconds(qint32 configured)
{
    return qMax<qint32>(1, configured);
}

} // namespace

TfrmImgViewer::TfrmImgViewer(TqzPrjInfo &info, FolderLister lister, Ticks ticks,
                             PositionStore::Writer writer, BreakKeys::Clock keyClock,
                             QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_info(info),
      m_job(new ShowJob(std::move(lister), this)),
      m_store(new PositionStore(writer ? std::move(writer)
                                       : PositionStore::fileWriter(info),
                                this)),
      m_keys(new BreakKeys(std::move(keyClock), BreakKeys::Grab::OnX11, this)),
      m_ticks(ticks)
{
    setObjectName(QStringLiteral("frmImgViewer"));
    setWindowTitle(QStringLiteral("frmImgViewer"));
    // In the resident process a preview must never end the application with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(540, 372, 477, 273);

    // Created in this order so that the label lies over the picture and the gauge and the
    // button over both.
    imgPhoto = new PictureView(this);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setGeometry(175, 70, 105, 105);

    labImgName = new QLabel(QStringLiteral("labImgName"), this);
    labImgName->setObjectName(QStringLiteral("labImgName"));
    labImgName->setTextFormat(Qt::PlainText); // file names are never markup
    labImgName->setAutoFillBackground(true);
    // The form's 8-point font; in points, so it grows with the screen's DPI.
    QFont labelFont = labImgName->font();
    labelFont.setPointSize(8);
    labImgName->setFont(labelFont);
    labImgName->adjustSize();

    barGauge = new QProgressBar(this);
    barGauge->setObjectName(QStringLiteral("barGauge"));
    barGauge->setRange(0, 100);
    // The time left, as text on the bar.
    barGauge->setTextVisible(true);
    barGauge->setAlignment(Qt::AlignCenter);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QPushButton::clicked, this, &TfrmImgViewer::btnCloseClick);
    setTabOrder(barGauge, btnClose);

    tmrCenter = new QTimer(this);
    tmrCenter->setObjectName(QStringLiteral("tmrCenter"));
    tmrCenter->setInterval(1000);
    connect(tmrCenter, &QTimer::timeout, this, &TfrmImgViewer::OnTimerCenter);
    connect(m_job, &ShowJob::finished, this, &TfrmImgViewer::onJobFinished);
    connect(m_store, &PositionStore::writeFailed, this, &TfrmImgViewer::onStoreFailed);
    // A screen plugged in, pulled out or made primary during a break gets or loses its
    // window; the break goes on.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &TfrmImgViewer::syncScreens);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TfrmImgViewer::syncScreens);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TfrmImgViewer::syncScreens);
    // Keys typed as the break starts would otherwise go, blind, into the covered window.
    m_keys->watch(this);
    connect(m_keys, &BreakKeys::endRequested, this, &TfrmImgViewer::endShow);

    FormCreate();
}

TfrmImgViewer::~TfrmImgViewer()
{
    // Destroyed before its show ended (the program quits): the last position shown still
    // lands, and a failure is still said while this window can say it.
    m_store->finish();
}

bool TfrmImgViewer::showsNotice() const
{
    return imgPhoto->showsNotice();
}

QList<ScreenCover *> TfrmImgViewer::covers() const
{
    QList<ScreenCover *> out;
    for (const auto &cover : m_covers)
        out.append(cover.get());
    return out;
}

bool TfrmImgViewer::walkInProgress() const
{
    return m_job->isRunning();
}

void TfrmImgViewer::FormCreate()
{
    tmrCenter->setInterval(1000);
    // A hand-edited negative length counts as 0: the show ends on its first tick.
    barGauge->setMaximum(qMax(0, m_info.showDuration()));
    barGauge->setValue(0);
    showTimeLeft();
    FChangeCountdown = changeSeconds(m_info.changePicture());
    DetectScreenArea();
}

void TfrmImgViewer::DetectScreenArea()
{
    // Pictures are fitted to the whole primary screen, panels included, and the window covers
    // exactly that: every picture, the first included, is placed against the screen.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    adoptScreen(screen);
    setGeometry(m_screenGeometry);
    relayout();
}

void TfrmImgViewer::adoptScreen(QScreen *screen)
{
    const QRect area = screen->geometry();
    m_screen = screen;
    m_screenGeometry = area;
    m_screenDpr = screen->devicePixelRatio();
    FScreenWidth = area.width();
    FScreenHeight = area.height();
}

void TfrmImgViewer::relayout()
{
    // The screen the window is on: its DPI, not the primary screen's, sizes the controls.
    const QScreen *shownOn = screen();
    BreakLayout::Input input;
    input.scale = BreakLayout::scaleFor(shownOn ? shownOn->logicalDotsPerInch() : 96);
    input.screen = displayArea();
    // The widest text the gauge will show is its first, the whole length of the show.
    const QFontMetrics gaugeMetrics = barGauge->fontMetrics();
    input.gaugeHint =
        QSize(gaugeMetrics.horizontalAdvance(TimeLeft::text(barGauge->maximum()))
                  + 2 * gaugeMetrics.averageCharWidth(),
              barGauge->minimumSizeHint().height());
    input.closeHint = btnClose->sizeHint();
    input.labelHeight = labImgName->sizeHint().height();
    m_layout = BreakLayout::compute(input);
    barGauge->setGeometry(m_layout.gauge);
    btnClose->setGeometry(m_layout.close);
    placeLabel();
}

void TfrmImgViewer::watchScreen()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    if (!m_screenWatched) {
        m_screenWatched = true;
        connect(window, &QWindow::screenChanged, this, [this] { watchScreen(); });
    }
    disconnect(m_dpiWatch);
    // Queued: the widgets take the new screen's fonts first, and their sizes follow those.
    if (QScreen *shownOn = window->screen())
        m_dpiWatch = connect(shownOn, &QScreen::logicalDotsPerInchChanged, this,
                             &TfrmImgViewer::relayout, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &TfrmImgViewer::relayout, Qt::QueuedConnection);
}

void TfrmImgViewer::showTimeLeft()
{
    // Literal text: "m:ss" holds no "%" for the bar to expand.
    barGauge->setFormat(TimeLeft::text(barGauge->maximum() - barGauge->value()));
}

void TfrmImgViewer::showInLabel(const QString &text)
{
    m_labelText = text;
    labImgName->setToolTip(text);
    labImgName->setAccessibleName(text);
    placeLabel();
    labImgName->show();
}

void TfrmImgViewer::placeLabel()
{
    // A path that runs off the screen cannot be read: its middle gives way, so that where it
    // starts and the file's name stay in sight. Before the first change the label keeps the
    // text it was built with.
    if (!m_labelText.isEmpty())
        labImgName->setText(labImgName->fontMetrics().elidedText(m_labelText, Qt::ElideMiddle,
                                                                 m_layout.labelWidth));
    labImgName->adjustSize();
    labImgName->move(m_layout.label);
}

ScreenTarget TfrmImgViewer::ownTarget() const
{
    return ScreenTarget{displayArea(), m_screenDpr};
}

QList<ScreenTarget> TfrmImgViewer::screenTargets() const
{
    // The screens as they are now rather than the covers made so far: the first job starts
    // before the covers are shown, and its picture is for them too.
    QList<ScreenTarget> targets{ownTarget()};
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != m_screen && !screen->geometry().isEmpty())
            targets.append(ScreenTarget::of(screen));
    }
    return targets;
}

qint64 TfrmImgViewer::secondsLeft() const
{
    return qint64(barGauge->maximum()) - barGauge->value();
}

void TfrmImgViewer::syncScreens()
{
    if (!m_started || m_finished)
        return;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary && !primary->geometry().isEmpty()
        && (primary != m_screen || primary->geometry() != m_screenGeometry
            || primary->devicePixelRatio() != m_screenDpr))
        moveToScreen(primary);

    // A cover goes with its screen, when its screen became the primary one, and when its
    // screen changed size or scale (it is made anew for the screen as it is now).
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::erase_if(m_covers, [&](const std::unique_ptr<ScreenCover> &cover) {
        QScreen *screen = cover->targetScreen();
        const bool keep = screen && screen != m_screen && screens.contains(screen)
            && cover->fitsScreen();
        if (!keep)
            qCInfo(lcShow, "screen cover removed");
        return !keep;
    });
    for (QScreen *screen : screens) {
        connect(screen, &QScreen::geometryChanged, this, &TfrmImgViewer::syncScreens,
                Qt::UniqueConnection);
        // A screen without an area (an output being switched on) has nothing to cover yet.
        if (screen == m_screen || screen->geometry().isEmpty())
            continue;
        const bool covered = std::any_of(m_covers.begin(), m_covers.end(), [&](const auto &c) {
            return c->targetScreen() == screen;
        });
        if (covered)
            continue;
        auto cover = std::make_unique<ScreenCover>(screen);
        m_keys->watch(cover.get());
        connect(cover.get(), &ScreenCover::closeRequested, this, &TfrmImgViewer::btnCloseClick);
        cover->setSecondsLeft(secondsLeft());
        showOnCover(*cover);
        cover->cover();
        qCInfo(lcShow, "screen cover on %s", qUtf8Printable(screen->name()));
        m_covers.push_back(std::move(cover));
    }
}

void TfrmImgViewer::moveToScreen(QScreen *screen)
{
    qCInfo(lcShow, "show window moves to %s", qUtf8Printable(screen->name()));
    adoptScreen(screen);
    FullScreen::showOn(this, screen);
    // What is on screen now, laid out again for this screen's area.
    relayout();
    if (m_showing == Showing::Picture) {
        showOwnPicture();
    } else if (m_showing == Showing::Notice) {
        imgPhoto->setNotice(NoImageText, displayArea(), m_noticeDetail,
                            pathText(m_info.dirImage()));
        imgPhoto->setGeometry(rect());
    }
}

ScreenPicture TfrmImgViewer::pictureFor(const ScreenTarget &target) const
{
    if (const ScreenPicture *made = m_onScreen.forTarget(target))
        return *made;
    // A screen the job did not know (plugged in since): scaled here from the largest there
    // is, a rare moment worth the GUI thread's few milliseconds.
    const ScreenPicture *largest = m_onScreen.largest();
    return ShowJob::fit(largest ? largest->image : QImage(), m_onScreen.uprightSize, target);
}

void TfrmImgViewer::showOwnPicture()
{
    const ScreenPicture own = pictureFor(ownTarget());
    imgPhoto->setPicture(own.image); // also leaves the notice state
    imgPhoto->setGeometry(own.placement);
}

void TfrmImgViewer::showOnCover(ScreenCover &cover) const
{
    if (m_showing == Showing::Picture)
        cover.showPicture(pictureFor(cover.target()));
    else if (m_showing == Showing::Notice)
        cover.showNotice(NoImageText, m_noticeDetail, pathText(m_info.dirImage()));
}

void TfrmImgViewer::start()
{
    if (m_started)
        return;
    m_started = true;
    // Another process may have moved on since this one read the file (the resident program
    // reads it once, at its start).
    m_info.ReloadPosition();
    const PicturePosition position{m_info.searchWork(), m_info.imgFileName()};
    m_store->setImageFolder(m_info.dirImage());
    m_store->assumeWritten(position);
    m_job->reset(m_info.dirImage(), position);
    // The first job runs while the window is being shown: the screen is covered at once, and
    // the first picture follows as soon as its job is done.
    m_changeDue = true;
    launchJob();
    FullScreen::showOn(this, m_screen);
    syncScreens();
    m_keys->takeKeyboard();
    if (m_ticks == Ticks::Timer)
        tmrCenter->start();
}

void TfrmImgViewer::OnTimerCenter()
{
    if (!m_started || m_finished)
        return;
    barGauge->setValue(qMin(barGauge->value() + 1, barGauge->maximum()));
    showTimeLeft();
    for (const auto &cover : m_covers)
        cover->setSecondsLeft(secondsLeft());
    --FChangeCountdown;
    if (barGauge->value() == barGauge->maximum()) {
        // The last second: the show ends, and no picture changes on this tick.
        endShow();
        return;
    }
    if (FChangeCountdown <= 0) {
        FChangeCountdown = changeSeconds(m_info.changePicture());
        ShowNextPicture();
    }
}

void TfrmImgViewer::btnCloseClick()
{
    endShow();
}

void TfrmImgViewer::ShowNextPicture()
{
    if (!m_started || m_finished)
        return;
    m_changeDue = true;
    // Prepared in a folder that is no longer the image folder (the settings window chose
    // another during a preview): its position means nothing in the new tree.
    if (m_prepared && m_prepared->dirImage != m_info.dirImage())
        m_prepared.reset();
    if (m_prepared)
        applyPrepared();
    else
        launchJob(); // does nothing while a job runs: its result makes the change
}

void TfrmImgViewer::bringForward()
{
    if (m_finished)
        return;
    for (const auto &cover : m_covers)
        cover->raise();
    raise();
    activateWindow();
}

void TfrmImgViewer::launchJob()
{
    if (m_finished || m_job->isRunning() || m_prepared)
        return;
    // The settings window may have chosen another image folder (and cleared the position)
    // since the last job: the walk follows it.
    if (m_job->dirImage() != m_info.dirImage()) {
        m_job->reset(m_info.dirImage(), PicturePosition{m_info.searchWork(), m_info.imgFileName()});
        // A position of the old folder that waits is no place in the new one, and the pair
        // the file held then says nothing about the new folder's.
        m_store->setImageFolder(m_info.dirImage());
    }
    m_job->start(screenTargets());
}

void TfrmImgViewer::onJobFinished(const PreparedPicture &picture)
{
    if (m_finished)
        return;
    if (picture.dirImage != m_info.dirImage()) {
        launchJob(); // walked in a folder that is no longer the image folder
        return;
    }
    m_prepared = picture;
    if (m_changeDue)
        applyPrepared();
}

void TfrmImgViewer::applyPrepared()
{
    const PreparedPicture picture = std::move(*m_prepared);
    m_prepared.reset();
    m_changeDue = false;

    using Kind = PreparedPicture::Kind;
    if (picture.kind != Kind::RootUnreadable && picture.kind != Kind::FolderMissing)
        m_rootReported = false;
    switch (picture.kind) {
    case Kind::Picture:
        ShowQueuedPicture(picture);
        storePosition(picture.position);
        break;
    case Kind::Unreadable:
        // The previous picture stays on screen; this one still counts as shown.
        reportError(picture.error);
        storePosition(picture.position);
        break;
    case Kind::Vanished:
        storePosition(picture.position);
        break;
    case Kind::NoPicture:
        ShowNoImageNotice(NoImageDetail);
        storePosition(picture.position);
        break;
    case Kind::FolderMissing:
        if (m_showing != Showing::Picture) {
            // No folder to show from (on a new account: no Pictures folder yet). Every screen
            // says so, as for an empty folder; the position stays as stored, for a drive that
            // is back by the next break.
            ShowNoImageNotice(MissingFolderDetail);
            break;
        }
        // Gone during the show (a drive pulled out): the picture stays, the label says why.
        [[fallthrough]];
    case Kind::RootUnreadable:
        // The position stays as stored: the tree may be back at the next break. Said once
        // until the folder reads again, not at every change.
        if (!m_rootReported) {
            m_rootReported = true;
            reportError(picture.path.isEmpty()
                            ? QStringLiteral("No picture folder is set")
                            : QStringLiteral("The picture folder %1 cannot be read")
                                  .arg(pathText(picture.path)));
        }
        break;
    case Kind::Cancelled:
        break;
    }
    ++m_changesMade;
    Q_EMIT changeMade();
    // The next picture is prepared now, so that its tick costs only the swap.
    launchJob();
}

void TfrmImgViewer::ShowQueuedPicture(const PreparedPicture &picture)
{
    m_showing = Showing::Picture;
    m_onScreen.uprightSize = picture.uprightSize;
    m_onScreen.screens = picture.screens;
    showOwnPicture();
    for (const auto &cover : m_covers)
        showOnCover(*cover);
    showInLabel(pathText(picture.path));
    qCInfo(lcShow, "showing %s", picture.path.constData());
}

void TfrmImgViewer::ShowNoImageNotice(const QString &detail)
{
    // The pictures shown so far can be large: let them go now.
    m_showing = Showing::Notice;
    m_noticeDetail = detail;
    m_onScreen = PreparedPicture{};
    imgPhoto->setNotice(NoImageText, displayArea(), m_noticeDetail,
                        pathText(m_info.dirImage()));
    imgPhoto->setGeometry(rect());
    for (const auto &cover : m_covers)
        cover->showNotice(NoImageText, m_noticeDetail, pathText(m_info.dirImage()));
    labImgName->hide();
    qCInfo(lcShow, "notice: %s", qUtf8Printable(NoImageText));
}

void TfrmImgViewer::storePosition(const PicturePosition &position)
{
    // One store per change, made once the change is on screen: the file never names a
    // picture the user was not shown. The settings object takes the pair at once, here; the
    // file gets it from the store's worker, since a disk may take its time over the sync.
    m_info.AssignPosition(position.searchWork, position.imgFileName);
    m_store->store(position);
}

void TfrmImgViewer::onStoreFailed(const QString &message)
{
    // The break goes on without the file; the next change tries again, quietly.
    if (m_storeErrorReported)
        return;
    m_storeErrorReported = true;
    reportError(message);
}

void TfrmImgViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (imgPhoto && imgPhoto->showsNotice())
        imgPhoto->setGeometry(rect());
}

void TfrmImgViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchScreen();
}

void TfrmImgViewer::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the window manager): the same as the Close button.
    endShow();
    event->accept();
}

void TfrmImgViewer::reportError(const QString &message)
{
    // No message box: it would open behind this always-on-top window and wait there
    // unseen. The label and stderr carry the error, and the show goes on.
    showInLabel(message);
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    qCInfo(lcShow, "error: %s", qUtf8Printable(message));
}

void TfrmImgViewer::endShow()
{
    if (m_finished)
        return;
    m_finished = true;
    tmrCenter->stop();
    // A job still running is left to stop on its own; what it finds is neither shown nor
    // stored, and a picture prepared but not shown is not stored either.
    m_job->abandon();
    m_prepared.reset();
    m_changeDue = false;
    m_keys->release();
    // Only hidden: a cover's own close may be what ended the show, and it is still inside
    // its handler. The covers go with this window.
    for (const auto &cover : m_covers)
        cover->dismiss();
    hide();
    // The show is over, so a few milliseconds of waiting hurt nobody now; whoever runs the
    // window may end the process at showFinished, and the last position must be in the file
    // by then.
    m_store->finish();
    Q_EMIT showFinished();
}
