#include "PictureWalker.h"

#include "Logging.h"
#include "TqzPrjInfo.h"

#include <algorithm>
#include <iterator>

// Marks a walk as running for as long as one public call lasts, also when a setter throws.
class PictureWalker::WalkScope
{
public:
    explicit WalkScope(PictureWalker &walker) : m_walker(walker)
    {
        m_walker.syncLevels(true);
        m_walker.m_walking = true;
    }
    ~WalkScope() { m_walker.m_walking = false; }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

private:
    PictureWalker &m_walker;
};

namespace {
// The settings file keeps one value per line: a name holding a line break could never be
// stored as the position, and a show would retry that picture at every change.
bool storable(const QByteArray &name)
{
    return !name.contains('\n') && !name.contains('\r');
}

QList<QByteArray> storableOnly(const QList<QByteArray> &names)
{
    if (std::all_of(names.cbegin(), names.cend(), storable))
        return names;
    QList<QByteArray> kept;
    std::copy_if(names.cbegin(), names.cend(), std::back_inserter(kept), storable);
    return kept;
}

bool refuseNested(const char *what)
{
    qCWarning(lcShow, "%s was called while a walk was still running; nothing was done", what);
    return false;
}
} // namespace

PictureWalker::PictureWalker(TqzPrjInfo &info, FolderLister lister)
    : m_info(info), m_lister(std::move(lister))
{
}

QByteArray PictureWalker::imageRoot() const
{
    // A hand-edited DirImage may lack the trailing "/"; it is still the folder itself.
    const QByteArray &dir = m_info.dirImage();
    if (dir.isEmpty() || dir.endsWith('/'))
        return dir;
    return dir + '/';
}

QByteArray PictureWalker::currentWork() const
{
    const QByteArray &work = m_info.searchWork();
    if (work.isEmpty() || work.endsWith('/'))
        return work;
    return work + '/';
}

bool PictureWalker::PrepareNextPicture()
{
    if (m_walking)
        return refuseNested("PrepareNextPicture");
    if (!FQueue.isEmpty())
        return true;
    WalkScope scope(*this);
    fillQueue();
    if (!FQueue.isEmpty())
        return true;
    // The walk went past the last folder: start over from the image root.
    storeSearchWork(QByteArray());
    storeImgFileName(QByteArray());
    syncLevels(false);
    fillQueue();
    return !FQueue.isEmpty();
}

QByteArray PictureWalker::TakeQueuedPicture()
{
    if (m_walking) {
        refuseNested("TakeQueuedPicture");
        return QByteArray();
    }
    if (FQueue.isEmpty())
        return QByteArray();
    const QByteArray name = FQueue.first();
    // After a failed write the file may hold a folder from before and a name from after the
    // failure; the folder is stored again so that the next show starts where this one is.
    if (m_positionUnsaved)
        storeSearchWork(m_info.searchWork());
    // Stored before anything is tried with the file: a picture that fails to load still
    // counts as shown, and a failed store leaves it queued for the next change.
    storeImgFileName(name);
    m_positionUnsaved = false;
    FQueue.removeFirst();
    return imageRoot() + currentWork() + name;
}

void PictureWalker::FillQueue()
{
    if (m_walking) {
        refuseNested("FillQueue");
        return;
    }
    WalkScope scope(*this);
    fillQueue();
}

bool PictureWalker::AdvanceToNextFolder()
{
    if (m_walking)
        return refuseNested("AdvanceToNextFolder");
    WalkScope scope(*this);
    return advanceToNextFolder();
}

void PictureWalker::storeSearchWork(const QByteArray &value)
{
    try {
        m_info.SetSearchWork(value);
    } catch (...) {
        m_positionUnsaved = true;
        throw;
    }
}

void PictureWalker::storeImgFileName(const QByteArray &value)
{
    try {
        m_info.SetImgFileName(value);
    } catch (...) {
        m_positionUnsaved = true;
        throw;
    }
}

void PictureWalker::fillQueue()
{
    // Each round lists one folder. A folder with nothing left to show sends the walk into its
    // first sub-folder or on to the next folder, and the loop goes round again from there.
    for (;;) {
        if (FQueue.size() >= MaxQueued)
            return;
        syncLevels(false);
        const QByteArray work = currentWork();
        const FolderListing listing = listAt(work);
        if (m_levels.last().work != currentWork())
            continue; // the position moved while the folder was read: read where it is now

        const QList<QByteArray> next = m_order.firstAfter(
            storableOnly(listing.pictures), m_info.imgFileName(), MaxQueued - FQueue.size());
        if (!next.isEmpty()) {
            FQueue.append(next);
            return;
        }

        const qsizetype here = m_levels.size() - 1;
        keepFolders(here, listing);
        const qsizetype first = enterableFrom(here, 0);
        if (first >= 0) {
            const QByteArray target = work + m_levels.at(here).folders.at(first) + '/';
            const FolderId id = m_levels.at(here).folderIds.at(first);
            storeImgFileName(QByteArray());
            storeSearchWork(target);
            m_levels.append(Level{target, id});
            continue;
        }

        storeImgFileName(QByteArray());
        if (!advanceToNextFolder())
            return;
    }
}

bool PictureWalker::advanceToNextFolder()
{
    // Each round looks for the next sibling of the current folder and, when there is none,
    // climbs one level and looks again.
    for (;;) {
        syncLevels(false);
        QByteArray work = m_info.searchWork();
        if (work.isEmpty() || work == "/")
            return false;
        if (work.endsWith('/'))
            work.chop(1);
        const qsizetype cut = work.lastIndexOf('/');
        const QByteArray parent = work.left(cut + 1);
        const QByteArray name = work.mid(cut + 1);

        // The levels split the position at every "/", so the parent is the one before last.
        const qsizetype up = m_levels.size() - 2;
        if (m_levels.at(up).listed && !m_levels.at(up).checked) {
            Level &kept = m_levels[up];
            FolderStamp now;
            kept.listed = kept.reusable && folderStamp(imageRoot() + parent, &now) && now == kept.stamp;
            kept.checked = true;
        }
        if (!m_levels.at(up).listed) {
            const FolderListing listing = listAt(parent);
            if (m_levels.size() != up + 2 || m_levels.at(up).work != parent
                || m_levels.last().work != currentWork())
                continue;
            keepFolders(up, listing);
        }

        const QList<QByteArray> &siblings = m_levels.at(up).folders;
        const auto after = std::upper_bound(
            siblings.cbegin(), siblings.cend(), name,
            [this](const QByteArray &a, const QByteArray &b) { return m_order.less(a, b); });
        const qsizetype next = enterableFrom(up, after - siblings.cbegin());
        if (next >= 0) {
            const QByteArray target = parent + siblings.at(next) + '/';
            const FolderId id = m_levels.at(up).folderIds.at(next);
            storeSearchWork(target);
            m_levels.last() = Level{target, id};
            return true;
        }
        if (!parent.isEmpty()) {
            storeSearchWork(parent);
            m_levels.removeLast();
            continue;
        }
        storeImgFileName(QByteArray());
        storeSearchWork(QByteArray());
        m_levels.removeLast();
        return false;
    }
}

void PictureWalker::syncLevels(bool newWalk)
{
    const QByteArray root = imageRoot();
    const QByteArray work = currentWork();
    if (!m_levels.isEmpty() && m_levelsRoot == root && m_levels.last().work == work) {
        // A later walk uses a folder's sub-folders read by an earlier one only after its
        // stamp shows that nothing was added, removed or renamed in it since.
        if (newWalk) {
            for (Level &level : m_levels)
                level.checked = false;
        }
        return;
    }

    // A position the walker has not walked to itself: one level per "/" of the position.
    m_levelsRoot = root;
    m_levels.clear();
    m_levels.append(Level{});
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (work.at(i) == '/')
            m_levels.append(Level{work.left(i + 1)});
    }
    if (!root.isEmpty()) {
        for (Level &level : m_levels) {
            if (!folderIdentity(root + level.work, &level.id))
                level.id = FolderId{};
        }
    }
}

FolderListing PictureWalker::listAt(const QByteArray &work) const
{
    // Without an image root there is no tree: a relative path would list whatever folder
    // the process happens to run in.
    const QByteArray root = imageRoot();
    if (root.isEmpty())
        return FolderListing{};
    return m_lister(root + work);
}

void PictureWalker::keepFolders(qsizetype level, const FolderListing &listing)
{
    Level &into = m_levels[level];
    if (listing.ok)
        into.id = listing.self;
    into.listed = true;
    into.checked = true;
    // Entries that are links can change behind an unchanged stamp: such a folder is read again.
    into.reusable = listing.ok && listing.stampSettled && !listing.hasLinks;
    into.stamp = listing.stamp;
    into.folders.clear();
    into.folderIds.clear();
    const QList<qsizetype> order = m_order.sortedIndexes(listing.folders);
    into.folders.reserve(order.size());
    into.folderIds.reserve(order.size());
    for (qsizetype i : order) {
        if (!storable(listing.folders.at(i)))
            continue;
        into.folders.append(listing.folders.at(i));
        into.folderIds.append(i < listing.folderIds.size() ? listing.folderIds.at(i) : FolderId{});
    }
}

qsizetype PictureWalker::enterableFrom(qsizetype level, qsizetype from) const
{
    // A sub-folder that is the listed folder itself or one of its ancestors closes a cycle.
    const Level &parent = m_levels.at(level);
    for (qsizetype i = from; i < parent.folders.size(); ++i) {
        const FolderId id = parent.folderIds.at(i);
        bool cycle = false;
        if (id.ino != 0) {
            for (qsizetype k = 0; k <= level && !cycle; ++k)
                cycle = m_levels.at(k).id == id;
        }
        if (!cycle)
            return i;
    }
    return -1;
}
