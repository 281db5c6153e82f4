#include "core/walk/PictureFolderCheck.h"

#include <QList>
#include <QSet>

#include <utility>

PictureFolderState checkPictureFolder(const QByteArray &folder, const FolderLister &lister,
                                      const std::atomic_bool *cancel)
{
    FolderId rootId;
    if (!folderIdentity(folder, &rootId))
        return PictureFolderState::Missing;
    const auto key = [](const FolderId &id) {
        return std::pair<quint64, quint64>(quint64(id.dev), quint64(id.ino));
    };
    // A folder reached again through a link (its own ancestor, or a sibling's) is not listed
    // twice: it cannot hold a picture the first listing did not find.
    QSet<std::pair<quint64, quint64>> seen{key(rootId)};
    QList<QByteArray> pending{folder.endsWith('/') ? folder.chopped(1) : folder};
    while (!pending.isEmpty()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const QByteArray path = pending.takeLast();
        const FolderListing listing = lister(path.isEmpty() ? QByteArray("/") : path, cancel);
        if (!listing.ok)
            continue;
        if (!listing.pictures.isEmpty())
            return PictureFolderState::HasPictures;
        for (qsizetype i = 0; i < listing.folders.size(); ++i) {
            if (!seen.contains(key(listing.folderIds.at(i)))) {
                seen.insert(key(listing.folderIds.at(i)));
                pending.append(path + '/' + listing.folders.at(i));
            }
        }
    }
    return PictureFolderState::NoPictures;
}
