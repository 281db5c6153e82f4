#include "TfrmImgViewer.h"

#include "Logging.h"
#include "PictureView.h"
#include "TqzPrjInfo.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

const QString NoImageText = QStringLiteral("No Image File!!");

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
    labImgName->move(5, 225);
    labImgName->adjustSize();

    barGauge = new QProgressBar(this);
    barGauge->setObjectName(QStringLiteral("barGauge"));
    barGauge->setGeometry(10, 5, 150, 17);
    barGauge->setRange(0, 100);
    barGauge->setTextVisible(false);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Never narrower than the text needs, whatever the font.
    btnClose->setGeometry(165, 2, qMax(51, btnClose->sizeHint().width()),
                          qMax(25, btnClose->sizeHint().height()));
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QPushButton::clicked, this, &TfrmImgViewer::btnCloseClick);
    setTabOrder(barGauge, btnClose);

    tmrCenter = new QTimer(this);
    tmrCenter->setObjectName(QStringLiteral("tmrCenter"));
    tmrCenter->setInterval(1000);
    connect(tmrCenter, &QTimer::timeout, this, &TfrmImgViewer::OnTimerCenter);
    connect(m_job, &ShowJob::finished, this, &TfrmImgViewer::onJobFinished);
    connect(m_store, &PositionStore::writeFailed, this, &TfrmImgViewer::onStoreFailed);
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
    FChangeCountdown = changeSeconds(m_info.changePicture());
    DetectScreenArea();
}

void TfrmImgViewer::DetectScreenArea()
{
    // Pictures are fitted to the whole primary screen, panels included, and the window covers
    // exactly that: every picture, the first included, is placed against the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    FScreenWidth = area.width();
    FScreenHeight = area.height();
    setGeometry(area);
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
    show();
    m_keys->takeKeyboard();
    if (m_ticks == Ticks::Timer)
        tmrCenter->start();
}

void TfrmImgViewer::OnTimerCenter()
{
    if (!m_started || m_finished)
        return;
    barGauge->setValue(qMin(barGauge->value() + 1, barGauge->maximum()));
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
    m_job->start(displayArea());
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
    if (picture.kind != Kind::RootUnreadable)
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
        ShowNoImageNotice();
        storePosition(picture.position);
        break;
    case Kind::RootUnreadable:
        // The position stays as stored: the tree may be back at the next break. Said once
        // until the folder reads again, not at every change.
        if (!m_rootReported) {
            m_rootReported = true;
            reportError(picture.path.isEmpty()
                            ? QStringLiteral("No picture folder is set")
                            : QStringLiteral("The picture folder %1 cannot be read")
                                  .arg(QFile::decodeName(picture.path)));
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
    imgPhoto->setPicture(picture.image); // also leaves the notice state
    imgPhoto->setGeometry(picture.placement);
    labImgName->setText(QFile::decodeName(picture.path));
    labImgName->adjustSize();
    labImgName->move(5, FScreenHeight - 20);
    labImgName->show();
    qCInfo(lcShow, "showing %s", picture.path.constData());
}

void TfrmImgViewer::ShowNoImageNotice()
{
    imgPhoto->setNotice(NoImageText, displayArea());
    imgPhoto->setGeometry(rect());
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
    labImgName->setText(message);
    labImgName->adjustSize();
    labImgName->move(5, FScreenHeight - 20);
    labImgName->show();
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
    hide();
    // The show is over, so a few milliseconds of waiting hurt nobody now; whoever runs the
    // window may end the process at showFinished, and the last position must be in the file
    // by then.
    m_store->finish();
    Q_EMIT showFinished();
}
