#include "show/ShowJob.h"

#include "core/walk/FolderListing.h"
#include "decoder/PictureDecoder.h"

#include "decoder/Placement.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {
bool isSet(const std::atomic_bool *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

// A root that cannot be listed: not there at all (no Pictures folder on a new account, a drive
// not plugged in), or there but closed to us. The same test as the tray's first-start check.
PreparedPicture::Kind rootFailure(const QByteArray &root)
{
    FolderId id;
    if (!root.isEmpty() && !folderIdentity(root, &id))
        return PreparedPicture::Kind::FolderMissing;
    return PreparedPicture::Kind::RootUnreadable;
}

// Placements are worked out in device pixels; the window lays the picture out in logical ones.
QRect toLogical(const QRect &device, qreal dpr)
{
    if (dpr == 1.0)
        return device;
    return QRect(qRound(device.x() / dpr), qRound(device.y() / dpr),
                 qRound(device.width() / dpr), qRound(device.height() / dpr));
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

bool ShowJob::start(const QList<ScreenTarget> &targets)
{
    if (m_running || m_abandoned)
        return false;
    m_running = true;
    // The job holds its own reference: an abandoned job may outlive this object.
    std::shared_ptr<Work> work = m_work;
    m_watcher.setFuture(QtConcurrent::run([work, targets] {
        return prepare(work->walker, targets, &work->cancel);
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

namespace {

// The queued name taken as a file: false (and `out` says why) when it is no longer one.
bool takeFile(PictureWalker &walker, PreparedPicture &out)
{
    const PicturePosition before = walker.position();
    out.path = walker.TakeQueuedPicture();
    out.position = walker.position();
    if (regularFileAt(out.path))
        return true;
    if (!folderOpens(walker.imageRoot())) {
        // The whole tree went away (a drive pulled out) while names from it were queued:
        // none of them counts as shown.
        walker.reset(walker.dirImage(), before);
        out.path = walker.imageRoot();
        out.kind = rootFailure(out.path);
        out.position = before;
        return false;
    }
    // Gone since it was listed (or a folder or device by that name): the next change
    // lists the folder again and goes on after this name, which still counts as shown.
    walker.clearQueue();
    out.kind = PreparedPicture::Kind::Vanished;
    return false;
}

void spreadToScreens(PreparedPicture &out, PictureDecoder::Result &decoded,
                     const QList<ScreenTarget> &targets, const std::atomic_bool *cancel)
{
    const qsizetype chosen = qBound(qsizetype(0), qsizetype(decoded.areaIndex), targets.size() - 1);
    out.screens.resize(targets.size());
    ScreenPicture &decodedFor = out.screens[chosen];
    decodedFor.target = targets.at(chosen);
    // The decoder's image has no other owner yet: giving it the ratio copies nothing.
    decodedFor.image = std::move(decoded.image);
    decodedFor.image.setDevicePixelRatio(decodedFor.target.dpr);
    decodedFor.placement = toLogical(decoded.placement, decodedFor.target.dpr);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (i == chosen)
            continue;
        if (isSet(cancel)) {
            out.kind = PreparedPicture::Kind::Cancelled;
            out.screens.clear();
            return;
        }
        out.screens[i] =
            ShowJob::fit(out.screens.at(chosen).image, out.uprightSize, targets.at(i));
    }
}

// Decodes `out.path` for the largest of `targets` and fits it to the others.
void decodeFor(PreparedPicture &out, const QList<ScreenTarget> &targets,
               const std::atomic_bool *cancel)
{
    // One screen (the usual case) decodes for that screen as it always did; several decode
    // once, for the screen that shows the picture largest, and scale down for the others.
    QList<QSize> areas;
    areas.reserve(targets.size());
    for (const ScreenTarget &target : targets)
        areas.append(target.deviceSize());
    PictureDecoder::Result decoded =
        areas.size() <= 1 ? PictureDecoder::decode(out.path, areas.value(0), cancel)
                          : PictureDecoder::decodeForLargest(out.path, areas, cancel);
    if (isSet(cancel)) {
        out.kind = PreparedPicture::Kind::Cancelled;
        return;
    }
    if (!decoded.ok()) {
        out.kind = PreparedPicture::Kind::Unreadable;
        out.error = decoded.error;
        return;
    }
    out.kind = PreparedPicture::Kind::Picture;
    out.uprightSize = decoded.uprightSize;
    if (!targets.isEmpty())
        spreadToScreens(out, decoded, targets, cancel);
}

} // namespace

PreparedPicture ShowJob::prepare(PictureWalker &walker, const QList<ScreenTarget> &targets,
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
        out.path = walker.imageRoot();
        out.kind = rootFailure(out.path);
        return out;
    case PictureWalker::Outcome::NoPicture:
        out.kind = PreparedPicture::Kind::NoPicture;
        return out;
    case PictureWalker::Outcome::Picture:
        break;
    }
    if (!takeFile(walker, out))
        return out;
    if (isSet(cancel)) {
        out.kind = PreparedPicture::Kind::Cancelled;
        return out;
    }
    decodeFor(out, targets, cancel);
    return out;
}

ScreenPicture ShowJob::fit(const QImage &source, const QSize &uprightSize,
                           const ScreenTarget &target)
{
    ScreenPicture out;
    out.target = target;
    const QSize device = target.deviceSize();
    // The placement rules in device pixels: a picture that fits the screen's pixels is shown
    // pixel for pixel, however large the screen's scale makes its logical size.
    const QRect placed =
        Placement::place(uprightSize.width(), uprightSize.height(), device.width(), device.height());
    out.placement = toLogical(placed, target.dpr);
    if (placed.isEmpty() || source.isNull())
        return out;
    out.image = source.size() == placed.size()
        ? source
        : source.scaled(placed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.image.setDevicePixelRatio(target.dpr);
    return out;
}
