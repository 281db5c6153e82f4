#pragma once

#include "core/PathBytes.h"
#include "core/settings/IniFile.h"
#include "core/settings/TqzPrjInfo.h"
#include "core/walk/FolderListing.h"
#include "core/walk/PictureWalker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Small helpers for building picture trees and running shows against them. Names are bytes
// throughout as the program keeps them (PathBytes.h), so on Linux trees can hold names that
// are not UTF-8.
namespace WalkerFixture {

// Creates one entry below `root`: "a/b/" a folder, "a/x.jpg" an empty file,
// "link -> target" a symlink (not on Windows, where making one takes a privilege and wine
// makes none). Missing parent folders are made on the way.
inline bool make(const QByteArray &root, const QByteArray &entry)
{
#ifdef Q_OS_WIN
    if (entry.contains(" -> "))
        return false;
    const QString path = pathText(root + '/' + entry);
    if (entry.endsWith('/'))
        return QDir().mkpath(path);
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly);
#else
    const qsizetype arrow = entry.indexOf(" -> ");
    const QByteArray relative = arrow >= 0 ? entry.left(arrow) : entry;
    for (qsizetype i = 0; i < relative.size(); ++i) {
        if (relative.at(i) == '/' && i > 0) {
            const QByteArray dir = root + '/' + relative.left(i);
            if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    if (relative.endsWith('/'))
        return true;
    const QByteArray path = root + '/' + relative;
    if (arrow >= 0)
        return ::symlink(entry.mid(arrow + 4).constData(), path.constData()) == 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
#endif
}

inline bool makeTree(const QByteArray &root, const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        if (!make(root, entry))
            return false;
    }
    return true;
}

// Changes `dir` in a way its stamp shows. File times tick coarsely: a change made in the same
// tick as the one before leaves the stamp as it was, so a probe entry is made and removed
// until the clock has moved on (a few milliseconds at most).
inline bool moveStamp(const QByteArray &dir, const FolderStamp &old)
{
    const QByteArray probe = dir + "/.stamp-probe";
    for (int i = 0; i < 100000; ++i) {
        FolderStamp now;
        if (!folderStamp(dir, &now))
            return false;
        if (!(now == old))
            return true;
#ifdef Q_OS_WIN
        QDir().mkdir(pathText(probe));
        QDir().rmdir(pathText(probe));
#else
        ::mkdir(probe.constData(), 0755);
        ::rmdir(probe.constData());
#endif
    }
    return false;
}

// Where the INI file of a test lives: on tmpfs when there is one, so that stores cost no
// disk syncs.
inline QString fastTempBase(const QString &prefix = QStringLiteral("palvora-walker"))
{
#ifndef Q_OS_WIN
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/") + prefix + QStringLiteral("-XXXXXX");
#endif
    return QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX");
}

// A picture tree and an INI file in temporary folders, and the settings location that
// points at them.
class Scene
{
public:
    // Where the tree lives: the temp folder, or tmpfs for trees of thousands of folders,
    // whose making and removal on a disk shared with busy neighbours can take minutes.
    enum class Tree { OnDisk, InMemory };

    explicit Scene(Tree where = Tree::OnDisk)
        : m_tree(where == Tree::InMemory ? fastTempBase(QStringLiteral("pw"))
                                         : QDir::tempPath() + QStringLiteral("/pw-XXXXXX")),
          m_ini(fastTempBase())
    {
    }
    ~Scene()
    {
#ifndef Q_OS_WIN
        // QTemporaryDir cannot remove names that are not UTF-8; remove the tree by bytes.
        if (m_tree.isValid())
            ::nftw(root().constData(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
#endif
    }

    bool isValid() const { return m_tree.isValid() && m_ini.isValid(); }
    // The image root without a trailing "/".
    QByteArray root() const { return pathBytes(m_tree.path()); }
    QString iniFileName() const { return iniFolder() + QStringLiteral("/Palvora.ini"); }
    QString iniFolder() const { return m_ini.path() + QStringLiteral("/palvora"); }

    TqzPrjInfo::Location location() const
    {
        TqzPrjInfo::Location location;
        location.appDir = m_ini.path() + QLatin1Char('/');
        location.iniFileName = iniFileName();
        location.defaultDirImage = root() + '/';
        return location;
    }

    // A key as the file holds it now; a missing key reads as empty, as a new show reads it.
    QByteArray fileValue(const char *key) const
    {
        return IniFile(iniFileName()).readString("PROGRAM", key, QByteArray());
    }
    // "SearchWork|ImgFileName" as stored in the file.
    QByteArray filePair() const { return fileValue("SearchWork") + '|' + fileValue("ImgFileName"); }

    bool writeKey(const char *key, const QByteArray &value) const
    {
        return IniFile(iniFileName()).writeString("PROGRAM", key, value);
    }

    // Makes every later write of the INI file fail: its folder becomes a plain file.
    bool blockWrites() const
    {
        return QDir().rename(iniFolder(), iniFolder() + QStringLiteral(".saved"))
            && QFile(iniFolder()).open(QIODevice::WriteOnly);
    }
    bool unblockWrites() const
    {
        return QFile::remove(iniFolder())
            && QDir().rename(iniFolder() + QStringLiteral(".saved"), iniFolder());
    }

private:
#ifndef Q_OS_WIN
    static int removeEntry(const char *path, const struct stat *, int, struct FTW *)
    {
        ::remove(path);
        return 0;
    }
#endif

    QTemporaryDir m_tree;
    QTemporaryDir m_ini;
};

// One show: its own settings object (reading the INI file as a new process would) and its
// own walker, changing pictures the way the show window does: the walker walks in memory,
// and the position is stored once per change, after the picture is taken.
class Show
{
public:
    explicit Show(const Scene &scene, FolderLister lister = listFolder)
        : m_info(scene.location()), m_walker(std::move(lister))
    {
        m_walker.reset(m_info.dirImage(), PicturePosition{m_info.searchWork(), m_info.imgFileName()});
    }

    TqzPrjInfo &info() { return m_info; }
    PictureWalker &walker() { return m_walker; }

    // One picture change: the path of the picture taken, relative to the image root,
    // "(notice)" when the tree holds no picture, "(unreadable)" when the root cannot be read.
    QByteArray change()
    {
        switch (m_walker.PrepareNextPicture()) {
        case PictureWalker::Outcome::NoPicture:
            store();
            return QByteArrayLiteral("(notice)");
        case PictureWalker::Outcome::RootUnreadable:
            return QByteArrayLiteral("(unreadable)");
        case PictureWalker::Outcome::Cancelled:
            return QByteArrayLiteral("(cancelled)");
        case PictureWalker::Outcome::Picture:
            break;
        }
        const QByteArray path = m_walker.TakeQueuedPicture();
        store();
        const QByteArray root = m_walker.imageRoot();
        if (!path.startsWith(root))
            return QByteArrayLiteral("(outside the root) ") + path;
        return path.mid(root.size());
    }

    QList<QByteArray> changes(int count)
    {
        QList<QByteArray> shown;
        for (int i = 0; i < count; ++i)
            shown.append(change());
        return shown;
    }

    // "SearchWork|ImgFileName" as the walker holds them.
    QByteArray memoryPair() const { return pairOf(m_walker.position()); }

    static QByteArray pairOf(const PicturePosition &position)
    {
        return position.searchWork + '|' + position.imgFileName;
    }

private:
    void store() { m_info.SetPosition(m_walker.position().searchWork, m_walker.position().imgFileName); }

    TqzPrjInfo m_info;
    PictureWalker m_walker;
};

} // namespace WalkerFixture
