#include "TfrmImgViewer.h"

#include "Logging.h"
#include "PalvoraError.h"
#include "PictureDecoder.h"
#include "PictureView.h"
#include "TqzPrjInfo.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <sys/stat.h>

namespace {

const QString NoImageText = QStringLiteral("No Image File!!");

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const PalvoraError *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

TfrmImgViewer::TfrmImgViewer(TqzPrjInfo &info, FolderLister lister, Ticks ticks, QWidget *parent)
    : QWidget(parent,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
                  | Qt::WindowDoesNotAcceptFocus),
      m_info(info),
      m_lister(std::move(lister)),
      m_walker(info, [this](const QByteArray &folderPath) {
          return listKeepingWindowLive(folderPath);
      })
{
    setObjectName(QStringLiteral("frmImgViewer"));
    setWindowTitle(QStringLiteral("frmImgViewer"));
    // A break window must not take the keyboard from whatever the user was typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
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
    // The show's seconds count from the window's creation, the first walk included.
    if (ticks == Ticks::Timer)
        tmrCenter->start();

    FormCreate();
}

TfrmImgViewer::~TfrmImgViewer() = default;

bool TfrmImgViewer::showsNotice() const
{
    return imgPhoto->showsNotice();
}

void TfrmImgViewer::FormCreate()
{
    tmrCenter->setInterval(1000);
    // A hand-edited negative length counts as 0: the show ends on its first tick.
    barGauge->setMaximum(qMax(0, m_info.showDuration()));
    barGauge->setValue(0);
    FChangeCountdown = m_info.changePicture();
    DetectScreenArea();
    ShowNextPicture();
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

void TfrmImgViewer::OnTimerCenter()
{
    if (m_finished || m_endRequested)
        return;
    barGauge->setValue(qMin(barGauge->value() + 1, barGauge->maximum()));
    --FChangeCountdown;
    if (barGauge->value() == barGauge->maximum()) {
        // The last second: the show ends, and no picture changes on this tick.
        tmrCenter->stop();
        requestEnd();
        return;
    }
    if (FChangeCountdown <= 0) {
        FChangeCountdown = m_info.changePicture();
        ShowNextPicture();
    }
}

void TfrmImgViewer::btnCloseClick()
{
    requestEnd();
}

void TfrmImgViewer::ShowNextPicture()
{
    // The queue and the stored position serve one walk at a time. A change that falls due
    // while a walk is running (its listings keep the event loop turning) is dropped; the
    // countdown has already been reloaded, so the next change comes on its usual tick.
    if (m_walking || m_finished)
        return;
    bool found = false;
    bool walked = false;
    {
        m_walking = true;
        const auto done = qScopeGuard([this] { m_walking = false; });
        try {
            found = m_walker.PrepareNextPicture();
            walked = true;
        } catch (const std::exception &error) {
            reportError(errorText(error));
        }
    }
    if (walked) {
        if (found)
            ShowQueuedPicture();
        else
            ShowNoImageNotice();
    }
    // A close asked for during the walk takes effect now that the walk and its picture are
    // done (that picture's name is already stored).
    if (m_endRequested)
        endShow();
}

void TfrmImgViewer::ShowQueuedPicture()
{
    QByteArray path;
    try {
        // Stores the name before anything else, so the picture counts as shown even if it
        // then fails to load. A failed write leaves the name at the head of the queue.
        path = m_walker.TakeQueuedPicture();
    } catch (const std::exception &error) {
        reportError(errorText(error));
        return;
    }
    if (path.isEmpty())
        return; // nothing queued after all

    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Gone since it was listed (or a folder or device by that name): the next change
        // lists the folder again and goes on after this name.
        m_walker.clearQueue();
        return;
    }

    const PictureDecoder::Result picture = PictureDecoder::decode(path, displayArea());
    if (!picture.ok()) {
        // The previous picture stays on screen.
        reportError(picture.error);
        return;
    }

    imgPhoto->setPicture(picture.image); // also leaves the notice state
    imgPhoto->setGeometry(picture.placement);
    labImgName->setText(QFile::decodeName(path));
    labImgName->adjustSize();
    labImgName->move(5, FScreenHeight - 20);
    labImgName->show();
    qCInfo(lcShow, "showing %s", path.constData());
}

void TfrmImgViewer::ShowNoImageNotice()
{
    imgPhoto->setNotice(NoImageText, displayArea());
    imgPhoto->setGeometry(rect());
    labImgName->hide();
    qCInfo(lcShow, "notice: %s", qUtf8Printable(NoImageText));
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
    if (!m_finished) {
        requestEnd();
        if (!m_finished) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

FolderListing TfrmImgViewer::listKeepingWindowLive(const QByteArray &folderPath)
{
    // A big or slow folder is read on a worker thread while this thread keeps serving events:
    // the gauge moves, Close works, the window repaints. The listing function touches nothing
    // but the folder, so it is safe to run there; ShowNextPicture keeps a second walk out.
    QFutureWatcher<FolderListing> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(m_lister, folderPath));
    if (!watcher.isFinished())
        loop.exec();
    // Also when the loop was ended early (the application quitting): wait for the listing.
    return watcher.result();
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

void TfrmImgViewer::requestEnd()
{
    if (m_finished)
        return;
    tmrCenter->stop();
    m_endRequested = true;
    if (!m_walking)
        endShow();
}

void TfrmImgViewer::endShow()
{
    if (m_finished)
        return;
    m_finished = true;
    m_endRequested = false;
    tmrCenter->stop();
    hide();
    Q_EMIT showFinished();
}
