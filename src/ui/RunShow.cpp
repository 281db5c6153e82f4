#include "RunShow.h"

#include "TfrmImgViewer.h"

#include <QEventLoop>

void RunShow(TqzPrjInfo &info, FolderLister lister)
{
    TfrmImgViewer window(info, std::move(lister));
    if (window.isFinished())
        return;
    // A tool window does not end the application's loop when it closes, and a preview runs
    // inside the resident process: the show gets a loop of its own that ends with it.
    QEventLoop loop;
    QObject::connect(&window, &TfrmImgViewer::showFinished, &loop, &QEventLoop::quit);
    window.show();
    if (!window.isFinished())
        loop.exec();
}
