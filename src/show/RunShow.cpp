#include "show/RunShow.h"

#include "core/Logging.h"
#include "core/settings/TqzPrjInfo.h"
#include "platform/BreakGuard.h"
#include "platform/InstanceGuard.h"
#include "show/TfrmImgViewer.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// One break at a time per user: a break that falls due while another is on the screen (a
// long break with a short interval, a preview) is left out, never stacked over it.
std::unique_ptr<BreakGuard> takeBreak()
{
    auto guard = std::make_unique<BreakGuard>();
    if (guard->tryTake())
        return guard;
    std::fputs("Palvora: a break is already on the screen; this one is left out\n", stderr);
    qCInfo(lcShow, "a break is already on the screen; this one is left out");
    return nullptr;
}

} // namespace

void RunShow(TqzPrjInfo &info, const ShowRequest &request, FolderLister lister)
{
    if (const QString ignored = request.ignoredLine(); !ignored.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(ignored));
        std::fflush(stderr);
    }
    if (QThread::currentThread()->loopLevel() > 0) {
        StartPreviewShow(info, {}, std::move(lister));
        return;
    }
    const std::unique_ptr<BreakGuard> guard = takeBreak();
    if (!guard)
        return;
    TfrmImgViewer window(info, std::move(lister), TfrmImgViewer::Ticks::Timer, {}, {}, request,
                         [] {
                             return InstanceGuard().NotifyRunningInstance(
                                 InstanceGuard::Notice::PostponeBreak);
                         });
    if (info.breakOptions().strictBreaks)
        window.makeStrict();
    QObject::connect(guard.get(), &BreakGuard::bringForwardRequested, &window,
                     &TfrmImgViewer::bringForward);
    QObject::connect(guard.get(), &BreakGuard::endRequested, &window, &TfrmImgViewer::endBreak);
    // Queued: the loop is sure to run by the time the request to leave it arrives.
    QObject::connect(
        &window, &TfrmImgViewer::showFinished, QCoreApplication::instance(),
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    window.start();
    QCoreApplication::exec();
}

TfrmImgViewer *StartPreviewShow(TqzPrjInfo &info, std::function<void()> finished,
                                FolderLister lister)
{
    std::unique_ptr<BreakGuard> guard = takeBreak();
    if (!guard) {
        // The break on the screen is the preview the user asked for: bring it to the front.
        BreakGuard().requestBringForward();
        if (finished)
            QMetaObject::invokeMethod(QCoreApplication::instance(), finished, Qt::QueuedConnection);
        return nullptr;
    }
    auto *window = new TfrmImgViewer(info, std::move(lister));
    // The guard lives as long as the window: the break is given up when the show is gone.
    guard->setParent(window);
    QObject::connect(guard.release(), &BreakGuard::bringForwardRequested, window,
                     &TfrmImgViewer::bringForward);
    QObject::connect(window, &TfrmImgViewer::showFinished, window, &QObject::deleteLater);
    if (finished) {
        // Posted from the window's destruction, so that it runs once the window is wholly gone.
        QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(),
                         [finished = std::move(finished)] {
                             QMetaObject::invokeMethod(QCoreApplication::instance(), finished,
                                                       Qt::QueuedConnection);
                         });
    }
    window->start();
    return window;
}
