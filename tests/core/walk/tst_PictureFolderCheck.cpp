/*
 * Builds small picture trees on disk and checks what checkPictureFolder reports for them: missing,
 * without pictures, or with pictures. Most checks pass in a lister that wraps the real one,
 * records each path asked for and can refuse folders by name. The record shows how the walk went
 * as well as its result: no folder read twice, an end at the first picture, nothing read once
 * cancelled. One test uses the default lister against real file permissions instead.
 */
#include "core/walk/PictureFolderCheck.h"

#include "core/PathBytes.h"
#include "WalkerFixture.h"

#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace WalkerFixture;

// Lets the enum be a column of the test data and be fetched back by type.
Q_DECLARE_METATYPE(PictureFolderState)

namespace {

// The real lister, counting its listings. Folders named `refused` fail as a folder without
// read permission does; permissions alone cannot show that when the tests run as root.
struct CountingLister
{
    // The last path component to refuse; empty refuses nothing.
    QByteArray refused;
    // Paths in the order they were asked for, refused ones included, since the path is recorded
    // before the refusal.
    QList<QByteArray> listed;

    FolderLister lister()
    {
        // The lambda holds a pointer to this object, so the object must outlive the returned
        // lister and must not be moved meanwhile.
        return [this](const QByteArray &path, const std::atomic_bool *cancel) {
            listed.append(path);
            // The leading slash makes the whole name match: "locked" refuses "a/locked" but not
            // "a/unlocked". A path ending in a slash would not match.
            if (!refused.isEmpty() && path.endsWith('/' + refused))
                return FolderListing{};
            return listFolder(path, cancel);
        };
    }
};

} // namespace

class tst_PictureFolderCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void state_data();
    void state();
    void stopsAtTheFirstPicture();
#ifndef Q_OS_WIN
    void unreadableOnDisk();
#endif
    void cancelled();
};

void tst_PictureFolderCheck::state_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QByteArray>("folder"); // below the scene's root; "" is the root itself
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<PictureFolderState>("expected");

    using S = PictureFolderState;
    const QList<QByteArray> none;
    QTest::newRow("no folder") << none << QByteArray("/missing") << QByteArray() << S::Missing;
    QTest::newRow("a file, not a folder")
        << QList<QByteArray>{"x.jpg"} << QByteArray("/x.jpg") << QByteArray() << S::Missing;
    QTest::newRow("empty folder") << none << QByteArray() << QByteArray() << S::NoPictures;
    QTest::newRow("empty tree") << QList<QByteArray>{"a/b/c/", "a/d/", "e/"} << QByteArray()
                                << QByteArray() << S::NoPictures;
    QTest::newRow("a JPEG deep in the tree")
        << QList<QByteArray>{"a/", "b/c/d/e/f/g/h/x.JPG", "z/"} << QByteArray() << QByteArray()
        << S::HasPictures;
    QTest::newRow("given with a trailing slash")
        << QList<QByteArray>{"a/x.jpg"} << QByteArray("/") << QByteArray() << S::HasPictures;
    // None of these counts: other extensions, a folder that is merely named like a picture, and a
    // JPEG inside a dot folder, which is not entered.
    QTest::newRow("only other files")
        << QList<QByteArray>{"a/x.png", "a/y.jpeg", "b/z.jpg.bak", "c.jpg/", ".hidden/h.jpg"}
        << QByteArray() << QByteArray() << S::NoPictures;
    QTest::newRow("the only picture behind an unreadable folder")
        << QList<QByteArray>{"locked/x.jpg", "open/"} << QByteArray() << QByteArray("locked")
        << S::NoPictures;
    QTest::newRow("an unreadable folder is passed over")
        << QList<QByteArray>{"a/locked/x.jpg", "a/open/deep/y.jpg"} << QByteArray()
        << QByteArray("locked") << S::HasPictures;
    // An existing folder that cannot be read reports NoPictures; Missing is kept for paths that
    // lead to no folder.
    QTest::newRow("the folder itself unreadable")
        << QList<QByteArray>{"pics/x.jpg"} << QByteArray("/pics") << QByteArray("pics")
        << S::NoPictures;
#ifndef Q_OS_WIN
    // "a/up" and "b/c/root" lead back to the root, "a/me" and "b/loop" to "a". Following them by
    // path alone would visit the same folders again and again under ever longer names.
    QTest::newRow("symlink cycles")
        << QList<QByteArray>{"a/up -> ..", "a/me -> .", "b/loop -> ../a", "b/c/root -> ../.."}
        << QByteArray() << QByteArray() << S::NoPictures;
    QTest::newRow("a picture beside symlink cycles")
        << QList<QByteArray>{"a/up -> ..", "a/me -> .", "z/y/x.jpg"} << QByteArray()
        << QByteArray() << S::HasPictures;
    // The check starts in "in", which holds only the link, so the picture outside it can be found
    // only by following that link.
    QTest::newRow("a picture reached through a link")
        << QList<QByteArray>{"in/link -> ../out", "out/x.jpg"} << QByteArray("/in")
        << QByteArray() << S::HasPictures;
#endif
}

void tst_PictureFolderCheck::state()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, refused);
    QFETCH(PictureFolderState, expected);

    Scene scene;
    QVERIFY(scene.isValid());
    const QByteArray base = scene.root();
    QVERIFY(makeTree(base, tree));
    CountingLister counting{refused, {}};
    QCOMPARE(checkPictureFolder(base + folder, counting.lister()), expected);
    // Every folder is listed once at most, links and cycles or not.
    QList<QByteArray> listed = counting.listed;
    // Resolving links gives each folder one spelling: "a/up" becomes the root's own path. A folder
    // listed under two names then shows up as a duplicate, and the set below comes out smaller
    // than the list.
    for (QByteArray &path : listed)
        path = QFileInfo(pathText(path)).canonicalFilePath().toUtf8();
    const QSet<QByteArray> distinct(listed.begin(), listed.end());
    QCOMPARE(distinct.size(), listed.size());
}

void tst_PictureFolderCheck::stopsAtTheFirstPicture()
{
    // A picture at the top: none of the hundred folders beside it is listed.
    Scene scene;
    QVERIFY(scene.isValid());
    QList<QByteArray> tree{"x.jpg"};
    for (int i = 0; i < 100; ++i)
        tree.append("f" + QByteArray::number(i) + "/sub/");
    QVERIFY(makeTree(scene.root(), tree));
    CountingLister counting;
    QCOMPARE(checkPictureFolder(scene.root(), counting.lister()), PictureFolderState::HasPictures);
    // Exactly one listing, of the root itself, although 100 sub-folders were waiting.
    QCOMPARE(counting.listed, QList<QByteArray>{scene.root()});

    // Deeper down: the walk ends in the folder with the picture, whatever is still pending.
    QVERIFY(QFile::remove(pathText(scene.root() + "/x.jpg")));
    QVERIFY(makeTree(scene.root(), {"f50/sub/y.jpg"}));
    counting.listed.clear();
    QCOMPARE(checkPictureFolder(scene.root(), counting.lister()), PictureFolderState::HasPictures);
    // Only the last listing is checked, so the order in which the walk takes the other folders
    // stays open.
    QCOMPARE(counting.listed.last(), scene.root() + "/f50/sub");
}

#ifndef Q_OS_WIN
// Windows: wine enforces no access control lists, and the refusing lister stands for them.
void tst_PictureFolderCheck::unreadableOnDisk()
{
    // The real thing, where permissions hold (not for root).
    if (::geteuid() == 0)
        QSKIP("root reads every folder; the refusing lister covers this case");
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"locked/x.jpg", "open/"}));
    const QByteArray locked = scene.root() + "/locked";
    QVERIFY(::chmod(locked.constData(), 0) == 0);
    // The result is kept and the permissions are restored before it is compared. A failing
    // QCOMPARE returns at once, and a folder still locked would keep the scene from removing its
    // contents.
    const PictureFolderState state = checkPictureFolder(scene.root());
    ::chmod(locked.constData(), 0755);
    QCOMPARE(state, PictureFolderState::NoPictures);
}
#endif

void tst_PictureFolderCheck::cancelled()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"a/b/x.jpg"}));
    std::atomic_bool cancel{true};
    CountingLister counting;
    // The tree does hold a picture, yet a walk cancelled from the start reports NoPictures. After
    // a cancel that answer says nothing about the folder.
    QCOMPARE(checkPictureFolder(scene.root(), counting.lister(), &cancel),
             PictureFolderState::NoPictures);
    QVERIFY(counting.listed.isEmpty());
}

QTEST_GUILESS_MAIN(tst_PictureFolderCheck)
#include "tst_PictureFolderCheck.moc"
