#include "RunShow.h"

#include "TfrmImgViewer.h"

#include <QCoreApplication>
#include <QThread>

void RunShow(TqzPrjInfo &info, FolderLister lister)
{
    if (QThread::currentThread()->loopLevel() > 0) {
        StartPreviewShow(info, {}, std::move(lister));
        return;
    }
    TfrmImgViewer window(info, std::move(lister));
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
    auto *window = new TfrmImgViewer(info, std::move(lister));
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
