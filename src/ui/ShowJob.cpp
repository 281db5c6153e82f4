#include "ShowJob.h"

#include "PictureDecoder.h"

#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace {
bool isSet(const std::atomic_bool *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}
} // namespace

ShowJob::ShowJob(FolderLister lister, QObject *parent)
    : QObject(parent), m_work(std::make_shared<Work>(std::move(lister)))
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &ShowJob::onFinished);
}

ShowJob::~ShowJob()
{
    abandon();
}

void ShowJob::reset(const QByteArray &dirImage, const PicturePosition &position)
{
    Q_ASSERT(!m_running);
    m_work->walker.reset(dirImage, position);
}

const QByteArray &ShowJob::dirImage() const
{
    return m_work->walker.dirImage();
}

bool ShowJob::start(const QSize &area)
{
    if (m_running || m_abandoned)
        return false;
    m_running = true;
    // The job holds its own reference: an abandoned job may outlive this object.
    std::shared_ptr<Work> work = m_work;
    m_watcher.setFuture(QtConcurrent::run([work, area] {
        return prepare(work->walker, area, &work->cancel);
    }));
    return true;
}

void ShowJob::abandon()
{
    if (m_abandoned)
        return;
    m_abandoned = true;
    m_work->cancel.store(true);
    disconnect(&m_watcher, nullptr, this, nullptr);
    // A job still waiting in the pool's queue does not start at all.
    m_watcher.future().cancel();
    m_running = false;
}

void ShowJob::onFinished()
{
    if (m_abandoned)
        return;
    m_running = false;
    const QFuture<PreparedPicture> future = m_watcher.future();
    if (future.isCanceled() || future.resultCount() == 0)
        return;
    Q_EMIT finished(future.result());
}

PreparedPicture ShowJob::prepare(PictureWalker &walker, const QSize &area,
                                 const std::atomic_bool *cancel)
{
    PreparedPicture out;
    out.dirImage = walker.dirImage();
    const PictureWalker::Outcome outcome = walker.PrepareNextPicture(cancel);
    out.position = walker.position();
    switch (outcome) {
    case PictureWalker::Outcome::Cancelled:
        out.kind = PreparedPicture::Kind::Cancelled;
        return out;
    case PictureWalker::Outcome::RootUnreadable:
        out.kind = PreparedPicture::Kind::RootUnreadable;
        out.path = walker.imageRoot();
        return out;
    case PictureWalker::Outcome::NoPicture:
        out.kind = PreparedPicture::Kind::NoPicture;
        return out;
    case PictureWalker::Outcome::Picture:
        break;
    }

    const PicturePosition before = walker.position();
    out.path = walker.TakeQueuedPicture();
    out.position = walker.position();
    struct stat info;
    if (::stat(out.path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (!folderOpens(walker.imageRoot())) {
            // The whole tree went away (a drive pulled out) while names from it were queued:
            // none of them counts as shown.
            walker.reset(walker.dirImage(), before);
            out.kind = PreparedPicture::Kind::RootUnreadable;
            out.path = walker.imageRoot();
            out.position = before;
            return out;
        }
        // Gone since it was listed (or a folder or device by that name): the next change
        // lists the folder again and goes on after this name, which still counts as shown.
        walker.clearQueue();
        out.kind = PreparedPicture::Kind::Vanished;
        return out;
    }
    if (isSet(cancel)) {
        out.kind = PreparedPicture::Kind::Cancelled;
        return out;
    }
    PictureDecoder::Result decoded = PictureDecoder::decode(out.path, area, cancel);
    if (isSet(cancel)) {
        out.kind = PreparedPicture::Kind::Cancelled;
        return out;
    }
    if (!decoded.ok()) {
        out.kind = PreparedPicture::Kind::Unreadable;
        out.error = decoded.error;
        return out;
    }
    out.kind = PreparedPicture::Kind::Picture;
    out.image = std::move(decoded.image);
    out.placement = decoded.placement;
    return out;
}
