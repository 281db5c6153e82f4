#include "core/walk/PictureWalker.h"

#include "core/Logging.h"

#include <algorithm>
#include <iterator>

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

bool isSet(const std::atomic_bool *flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}
} // namespace

PictureWalker::PictureWalker(FolderLister lister) : m_lister(std::move(lister)) {}

void PictureWalker::reset(const QByteArray &dirImage, const PicturePosition &position)
{
    m_dirImage = dirImage;
    m_position = position;
    FQueue.clear();
}

QByteArray PictureWalker::imageRoot() const
{
    // A hand-edited DirImage may lack the trailing "/"; it is still the folder itself.
    if (m_dirImage.isEmpty() || m_dirImage.endsWith('/'))
        return m_dirImage;
#ifdef Q_OS_WIN
    // Windows' own separator ends a hand-edited folder as well.
    if (m_dirImage.endsWith('\\'))
        return m_dirImage;
#endif
    return m_dirImage + '/';
}

QByteArray PictureWalker::currentWork() const
{
    const QByteArray &work = m_position.searchWork;
    if (work.isEmpty() || work.endsWith('/'))
        return work;
    return work + '/';
}

PictureWalker::Outcome PictureWalker::PrepareNextPicture(const std::atomic_bool *cancel)
{
    if (!FQueue.isEmpty())
        return Outcome::Picture;
    const PicturePosition before = m_position;
    beginWalk(cancel);
    fillQueue();
    if (m_stop == Stop::None && FQueue.isEmpty()) {
        // The walk went past the last folder: start over from the image root.
        m_position = PicturePosition{};
        syncLevels(false);
        fillQueue();
    }
    m_cancel = nullptr;
    switch (m_stop) {
    case Stop::None:
        break;
    case Stop::RootUnreadable:
    case Stop::Cancelled:
        // An unplugged drive or a share gone away must not cost the user the place reached
        // in the tree: the walk counts as not made.
        FQueue.clear();
        m_position = before;
        return m_stop == Stop::Cancelled ? Outcome::Cancelled : Outcome::RootUnreadable;
    }
    return FQueue.isEmpty() ? Outcome::NoPicture : Outcome::Picture;
}

QByteArray PictureWalker::TakeQueuedPicture()
{
    if (FQueue.isEmpty())
        return QByteArray();
    m_position.imgFileName = FQueue.takeFirst();
    return imageRoot() + currentWork() + m_position.imgFileName;
}

void PictureWalker::FillQueue(const std::atomic_bool *cancel)
{
    beginWalk(cancel);
    fillQueue();
    m_cancel = nullptr;
}

bool PictureWalker::AdvanceToNextFolder(const std::atomic_bool *cancel)
{
    beginWalk(cancel);
    const bool moved = advanceToNextFolder();
    m_cancel = nullptr;
    return moved && m_stop == Stop::None;
}

void PictureWalker::beginWalk(const std::atomic_bool *cancel)
{
    m_cancel = cancel;
    m_stop = Stop::None;
    syncLevels(true);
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
        FolderListing listing;
        if (!listAt(work, &listing))
            return;

        const QList<QByteArray> next = m_order.firstAfter(
            storableOnly(listing.pictures), m_position.imgFileName, MaxQueued - FQueue.size());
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
            m_position.imgFileName.clear();
            m_position.searchWork = target;
            m_levels.append(Level{target, id});
            continue;
        }

        m_position.imgFileName.clear();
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
        QByteArray work = m_position.searchWork;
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
            FolderListing listing;
            if (!listAt(parent, &listing))
                return false;
            keepFolders(up, listing);
        }

        const QList<QByteArray> &siblings = m_levels.at(up).folders;
        const auto after = std::upper_bound(
            siblings.cbegin(), siblings.cend(), name,
            [this](const QByteArray &a, const QByteArray &b) { return m_order.less(a, b); });
        const qsizetype next = enterableFrom(up, after - siblings.cbegin());
        if (next >= 0) {
            const QByteArray target = parent + m_levels.at(up).folders.at(next) + '/';
            const FolderId id = m_levels.at(up).folderIds.at(next);
            m_position.searchWork = target;
            m_levels.last() = Level{target, id};
            return true;
        }
        if (!parent.isEmpty()) {
            m_position.searchWork = parent;
            m_levels.removeLast();
            continue;
        }
        m_position = PicturePosition{};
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

bool PictureWalker::listAt(const QByteArray &work, FolderListing *listing)
{
    // Without an image root there is no tree: a relative path would list whatever folder
    // the process happens to run in.
    const QByteArray root = imageRoot();
    if (root.isEmpty()) {
        m_stop = Stop::RootUnreadable;
        return false;
    }
    if (isSet(m_cancel)) {
        m_stop = Stop::Cancelled;
        return false;
    }
    *listing = m_lister(root + work, m_cancel);
    if (isSet(m_cancel)) {
        m_stop = Stop::Cancelled; // a listing cut short is no listing
        return false;
    }
    // A folder below the root that cannot be read is passed over like an empty one; when the
    // root itself is gone (a drive unplugged, a share unmounted) the walk stops instead of
    // running on to the end of a tree it cannot see and clearing the position.
    if (!listing->ok && (work.isEmpty() || !folderOpens(root))) {
        m_stop = Stop::RootUnreadable;
        return false;
    }
    return true;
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

qsizetype PictureWalker::enterableFrom(qsizetype level, qsizetype from)
{
    // A sub-folder that is the listed folder itself or one of its ancestors closes a cycle.
    const Level &parent = m_levels.at(level);
    for (qsizetype i = from; i < parent.folders.size(); ++i) {
        // A position the settings file cannot keep would be lost at the next show, and the
        // walk would come back into the same folder every time.
        if (parent.work.size() + parent.folders.at(i).size() + 1 > MaxWorkLength) {
            if (!m_longPathLogged) {
                m_longPathLogged = true;
                qCInfo(lcShow, "not entering %s%s/: its path is too long to be remembered",
                       (imageRoot() + parent.work).constData(), parent.folders.at(i).constData());
            }
            continue;
        }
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
