#include "show/TfrmImgViewer.h"

#include "core/Logging.h"
#include "core/PathBytes.h"
#include "core/settings/TqzPrjInfo.h"
#include "show/CoveredScreen.h"
#include "show/FullScreen.h"
#include "show/PathLabel.h"
#include "show/PictureView.h"
#include "show/ScreenCover.h"
#include "show/ScreenCovers.h"
#include "show/ShowTimeline.h"
#include "show/TimeGauge.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

ShowTimeline::Length timelineLength(const TqzPrjInfo &info, const ShowRequest &request)
{
    if (request.isShort())
        return {request.shortSeconds, info.changePicture(), true};
    return {info.showDuration(), info.changePicture()};
}

CaptionBand::Style bandStyle(const TqzPrjInfo &info, const ShowRequest &request)
{
    return {request.isShort() ? CaptionBand::Kind::Short : CaptionBand::Kind::Break,
            info.breakOptions().breakCaption != 0};
}

} // namespace

TfrmImgViewer::TfrmImgViewer(TqzPrjInfo &info, FolderLister lister, Ticks ticks,
                             PositionStore::Writer writer, BreakKeys::Clock keyClock,
                             const ShowRequest &request, PostponeSender sendPostpone,
                             QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_info(info),
      m_timeline(new ShowTimeline(timelineLength(info, request), std::move(lister),
                                  writer ? std::move(writer) : PositionStore::fileWriter(info),
                                  [this] { return m_covered->targets(); }, this)),
      m_covers(new ScreenCovers(bandStyle(info, request), this)),
      m_covered(new CoveredScreen(this)),
      m_keys(new BreakKeys(std::move(keyClock), BreakKeys::Grab::OnX11, this)),
      m_ticks(ticks),
      m_request(request),
      m_sendPostpone(std::move(sendPostpone))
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

    labImgName = new PathLabel(QStringLiteral("labImgName"), this);
    labImgName->setObjectName(QStringLiteral("labImgName"));

    m_band = new CaptionBand(bandStyle(info, request), this);

    barGauge = new TimeGauge(this);
    barGauge->setObjectName(QStringLiteral("barGauge"));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QPushButton::clicked, this, &TfrmImgViewer::btnCloseClick);
    setTabOrder(barGauge, btnClose);
    if (m_request.offersPostpone()) {
        btnPostpone = new QPushButton(
            QStringLiteral("Postpone %1 min").arg(m_request.postponeMinutes), this);
        btnPostpone->setObjectName(QStringLiteral("btnPostpone"));
        btnPostpone->setFocusPolicy(Qt::NoFocus);
        connect(btnPostpone, &QPushButton::clicked, this, &TfrmImgViewer::btnPostponeClick);
        setTabOrder(btnClose, btnPostpone);
    }

    tmrCenter = new QTimer(this);
    tmrCenter->setObjectName(QStringLiteral("tmrCenter"));
    tmrCenter->setInterval(1000);
    connect(tmrCenter, &QTimer::timeout, this, &TfrmImgViewer::OnTimerCenter);
    connectTimeline();
    connectScreens();
    // Keys typed as the break starts would otherwise go, blind, into the covered window.
    m_keys->watch(this);
    connect(m_keys, &BreakKeys::endRequested, this, &TfrmImgViewer::endAsked);

    FormCreate();
}

TfrmImgViewer::~TfrmImgViewer()
{
    // Destroyed before its show ended (the program quits): the last position shown still
    // lands, and a failure is still said while this window can say it.
    m_timeline->flushPosition();
}

bool TfrmImgViewer::showsNotice() const
{
    return imgPhoto->showsNotice();
}

QList<ScreenCover *> TfrmImgViewer::covers() const
{
    return m_covers->list();
}

QScreen *TfrmImgViewer::shownScreen() const
{
    return m_covered->screen();
}

void TfrmImgViewer::connectTimeline()
{
    connect(m_timeline, &ShowTimeline::ticked, this, &TfrmImgViewer::showTimeLeft);
    connect(m_timeline, &ShowTimeline::pictureDue, this, &TfrmImgViewer::ShowQueuedPicture);
    connect(m_timeline, &ShowTimeline::noticeDue, this, [this](PreparedPicture::Kind why) {
        ShowNoImageNotice(OnScreen::noticeDetailFor(why));
    });
    connect(m_timeline, &ShowTimeline::errorOccurred, this, &TfrmImgViewer::reportError);
    // The settings object of this process takes each position shown at once: a later
    // show in the same process starts from there.
    connect(m_timeline, &ShowTimeline::positionShown, this, [this](const PicturePosition &at) {
        m_info.AssignPosition(at.searchWork, at.imgFileName);
    });
    // A preview runs beside the settings window, which may choose another image folder.
    connect(&m_info, &TqzPrjInfo::imageFolderChanged, m_timeline, &ShowTimeline::setImageFolder);
    connect(m_timeline, &ShowTimeline::changeMade, this, &TfrmImgViewer::changeMade);
    connect(m_timeline, &ShowTimeline::finished, this, &TfrmImgViewer::onShowEnded);
}

void TfrmImgViewer::connectScreens()
{
    connect(m_covers, &ScreenCovers::screensChanged, this, &TfrmImgViewer::syncScreens);
    connect(m_covers, &ScreenCovers::coverMade, this, &TfrmImgViewer::fillCover);
    connect(m_covers, &ScreenCovers::closeRequested, this, &TfrmImgViewer::endAsked);
    // Queued: the widgets take the new screen's fonts first, and their sizes follow those.
    connect(m_covered, &CoveredScreen::layoutDue, this, &TfrmImgViewer::relayout,
            Qt::QueuedConnection);
}

void TfrmImgViewer::FormCreate()
{
    tmrCenter->setInterval(1000);
    barGauge->setLength(m_timeline->length());
    showTimeLeft(m_timeline->secondsLeft());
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
    setGeometry(m_covered->geometry());
    relayout();
}

void TfrmImgViewer::adoptScreen(QScreen *screen)
{
    m_covered->adopt(screen);
    FScreenWidth = m_covered->geometry().width();
    FScreenHeight = m_covered->geometry().height();
}

void TfrmImgViewer::relayout()
{
    // The screen the window is on: its DPI, not the primary screen's, sizes the controls.
    const QScreen *shownOn = screen();
    BreakLayout::Input input;
    input.scale = BreakLayout::scaleFor(shownOn ? shownOn->logicalDotsPerInch() : 96);
    input.screen = displayArea();
    input.gaugeHint = barGauge->widestHint();
    input.closeHint = btnClose->sizeHint();
    input.labelHeight = labImgName->sizeHint().height();
    if (btnPostpone && !btnPostpone->isHidden())
        input.postponeHint = btnPostpone->sizeHint();
    m_band->setScale(input.scale);
    input.captionHeight = m_band->captionHeight();
    input.noteHeight = m_band->noteHeight();
    m_layout = BreakLayout::compute(input);
    barGauge->setGeometry(m_layout.gauge);
    btnClose->setGeometry(m_layout.close);
    if (btnPostpone)
        btnPostpone->setGeometry(m_layout.postpone);
    m_band->place(m_layout.band);
    placeLabel();
}

void TfrmImgViewer::showTimeLeft(qint64 secondsLeft)
{
    barGauge->showTime(m_timeline->elapsed(), secondsLeft);
    m_band->setSecondsLeft(secondsLeft);
    m_covers->setSecondsLeft(secondsLeft);
}

void TfrmImgViewer::placeLabel()
{
    // Before the first change the label keeps the text it was built with.
    labImgName->place(m_layout.label, m_layout.labelWidth);
}

void TfrmImgViewer::syncScreens()
{
    if (!isStarted() || isFinished())
        return;
    if (QScreen *primary = m_covered->changedPrimary())
        moveToScreen(primary);
    m_covers->sync(m_covered->screen());
}

void TfrmImgViewer::fillCover(ScreenCover *cover)
{
    m_keys->watch(cover);
    cover->setSecondsLeft(m_timeline->secondsLeft());
    m_onScreen.showOn(*cover, folderText());
}

void TfrmImgViewer::moveToScreen(QScreen *screen)
{
    qCInfo(lcShow, "show window moves to %s", qUtf8Printable(screen->name()));
    adoptScreen(screen);
    FullScreen::showOn(this, screen);
    // What is on screen now, laid out again for this screen's area.
    relayout();
    if (m_onScreen.showing() == OnScreen::Showing::Picture)
        showOwnPicture();
    else if (m_onScreen.showing() == OnScreen::Showing::Notice)
        showNoticeHere();
}

void TfrmImgViewer::showOwnPicture()
{
    const ScreenPicture own = m_onScreen.pictureFor(m_covered->target());
    imgPhoto->setPicture(own.image); // also leaves the notice state
    imgPhoto->setGeometry(own.placement);
}

void TfrmImgViewer::start()
{
    if (isStarted())
        return;
    // Another process may have moved on since this one read the file (the resident program
    // reads it once, at its start).
    m_info.ReloadPosition();
    m_timeline->start(m_info.dirImage(),
                      PicturePosition{m_info.searchWork(), m_info.imgFileName()});
    FullScreen::showOn(this, m_covered->screen());
    syncScreens();
    m_keys->takeKeyboard();
    if (m_ticks == Ticks::Timer)
        tmrCenter->start();
}

void TfrmImgViewer::OnTimerCenter()
{
    m_timeline->tick();
}

void TfrmImgViewer::btnCloseClick()
{
    endBreak();
}

void TfrmImgViewer::btnPostponeClick()
{
    if (isFinished())
        return;
    const bool heard = m_sendPostpone && m_sendPostpone();
    if (!heard) {
        // Nobody would count the postpone, so it is not one: the break goes on, and the
        // button no longer offers what it cannot do.
        btnPostpone->setEnabled(false);
        std::fputs("Palvora: the break could not be postponed: the resident program did not "
                   "answer; the break goes on\n",
                   stderr);
        std::fflush(stderr);
        return;
    }
    qCInfo(lcShow, "break postponed by %d min", m_request.postponeMinutes);
    endBreak();
}

void TfrmImgViewer::ShowNextPicture()
{
    m_timeline->changeDue();
}

void TfrmImgViewer::bringForward()
{
    if (isFinished())
        return;
    m_covers->raise();
    raise();
    activateWindow();
}

void TfrmImgViewer::ShowQueuedPicture(const PreparedPicture &picture)
{
    m_onScreen.setPicture(picture);
    showOwnPicture();
    showOnCovers();
    labImgName->showWhole(pathText(picture.path));
    qCInfo(lcShow, "showing %s", picture.path.constData());
}

void TfrmImgViewer::ShowNoImageNotice(const QString &detail)
{
    m_onScreen.setNotice(detail);
    showNoticeHere();
    showOnCovers();
    labImgName->hide();
    qCInfo(lcShow, "notice: %s", qUtf8Printable(OnScreen::noticeTitle()));
}

void TfrmImgViewer::showNoticeHere()
{
    imgPhoto->setNotice(OnScreen::noticeTitle(), displayArea(), m_onScreen.noticeDetail(),
                        folderText());
    imgPhoto->setGeometry(rect());
}

void TfrmImgViewer::showOnCovers()
{
    for (ScreenCover *cover : m_covers->list())
        m_onScreen.showOn(*cover, folderText());
}

QString TfrmImgViewer::folderText() const
{
    return pathText(m_timeline->dirImage());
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
    m_covered->follow(windowHandle());
}

void TfrmImgViewer::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the window manager): the same as the Close button.
    endAsked();
    event->setAccepted(!m_strict || isFinished());
}

void TfrmImgViewer::makeStrict()
{
    m_strict = true;
    btnClose->hide();
    // The resident program never offers one for a strict break; should it, strict wins.
    if (btnPostpone)
        btnPostpone->hide();
    relayout();
}

void TfrmImgViewer::endAsked()
{
    if (!m_strict)
        endBreak();
}


void TfrmImgViewer::reportError(const QString &message)
{
    // No message box: it would open behind this always-on-top window and wait there
    // unseen. The label and stderr carry the error, and the show goes on.
    labImgName->showWhole(message);
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    qCInfo(lcShow, "error: %s", qUtf8Printable(message));
}

void TfrmImgViewer::endBreak()
{
    m_timeline->stop();
}

void TfrmImgViewer::onShowEnded()
{
    tmrCenter->stop();
    m_keys->release();
    // Only hidden: a cover's own close may be what ended the show, and it is still inside
    // its handler. The covers go with this window.
    m_covers->dismiss();
    hide();
    // The show is over, so a few milliseconds of waiting hurt nobody now; whoever runs the
    // window may end the process at showFinished, and the last position must be in the file
    // by then.
    m_timeline->flushPosition();
    Q_EMIT showFinished();
}
