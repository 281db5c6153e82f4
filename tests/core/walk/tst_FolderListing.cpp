#include "WalkerFixture.h"

#include <QTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace WalkerFixture;

namespace {

QList<QByteArray> sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The folder's identity asked of the system directly, not through the code under test.
FolderId statId(const QByteArray &path)
{
#ifdef Q_OS_WIN
    const HANDLE handle = ::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FolderId{};
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok)
        return FolderId{};
    return FolderId{info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return FolderId{};
    return FolderId{st.st_dev, st.st_ino};
#endif
}

} // namespace

class tst_FolderListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classing_data();
    void classing();
    void identities();
    void stamps();
    void settledOnlyWellAfterTheChange_data();
    void settledOnlyWellAfterTheChange();
    void folderThatCannotBeListed_data();
    void folderThatCannotBeListed();
    void cancelledListingStops();
    void deepPathsAreListed();
#ifdef Q_OS_WIN
    void systemFoldersAreNotEntered();
#endif
};

void tst_FolderListing::classing_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QList<QByteArray>>("pictures");
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<bool>("links");

    QTest::newRow("extensions")
        << QList<QByteArray>{"x.jpg", "W.JPG", "y.Jpg", "z.jpeg", "w.png", "v.jpg.bak", "u.", "jpg",
                             ".jpg", ".beach.jpg", "a.b.jpg", "t.jpgx"}
        << QList<QByteArray>{".beach.jpg", ".jpg", "W.JPG", "a.b.jpg", "x.jpg", "y.Jpg"}
        << QList<QByteArray>{} << false;
    // A dot folder is no sub-folder, but it may still pass for a picture by its name.
    QTest::newRow("folders")
        << QList<QByteArray>{"Trip/", "x.jpg/", ".cache/", ".old.jpg/", ".hidden/in.jpg", "a b/"}
        << QList<QByteArray>{".old.jpg"} << QList<QByteArray>{"Trip", "a b", "x.jpg"} << false;
#ifdef Q_OS_WIN
    // Windows names are UTF-16 on disk and come back as UTF-8, whatever the code page.
    QTest::newRow("names beyond ASCII")
        << QList<QByteArray>{"caf\xC3\xA9.JPG", "\xC3\xA9t\xC3\xA9/", "\xE6\x97\xA5\xE6\x9C\xAC.jpg",
                             "\xF0\x9F\x8C\x8A.jpg", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0/x.jpg"}
        << QList<QByteArray>{"caf\xC3\xA9.JPG", "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "\xF0\x9F\x8C\x8A.jpg"}
        << QList<QByteArray>{"\xC3\xA9t\xC3\xA9", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"} << false;
#else
    QTest::newRow("symlinks followed")
        << QList<QByteArray>{"real/p.jpg", "pic.jpg -> real/p.jpg", "dirlink -> real",
                             "linkdir.jpg -> real", "broken.jpg -> missing.jpg",
                             "brokendir -> missing/", "loop.jpg -> loop.jpg"}
        << QList<QByteArray>{"pic.jpg"} << QList<QByteArray>{"dirlink", "linkdir.jpg", "real"} << true;
    // A broken link yields no entry, yet its target may appear later.
    QTest::newRow("only a broken link")
        << QList<QByteArray>{"a.jpg", "later -> missing"} << QList<QByteArray>{"a.jpg"}
        << QList<QByteArray>{} << true;
    QTest::newRow("names are bytes")
        << QList<QByteArray>{"\xff.jpg", "caf\xe9.JPG", "\xe9t\xe9/", "\xc3\xa9.jpg"}
        << QList<QByteArray>{"caf\xe9.JPG", "\xc3\xa9.jpg", "\xff.jpg"} << QList<QByteArray>{"\xe9t\xe9"}
        << false;
#endif
}

void tst_FolderListing::classing()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QList<QByteArray>, pictures);
    QFETCH(QList<QByteArray>, folders);
    QFETCH(bool, links);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), tree));
    const FolderListing listing = listFolder(scene.root());
    QVERIFY(listing.ok);
    QCOMPARE(sorted(listing.pictures), sorted(pictures));
    QCOMPARE(sorted(listing.folders), sorted(folders));
    QCOMPARE(listing.folderIds.size(), listing.folders.size());
    QCOMPARE(listing.hasLinks, links);
}

void tst_FolderListing::identities()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"A/sub/", "B/"}));
#ifndef Q_OS_WIN
    QVERIFY(makeTree(scene.root(), {"A/up -> ..", "A/me -> .", "A/sib -> ../B"}));
#endif
    const QByteArray a = scene.root() + "/A";
    const FolderListing listing = listFolder(a + '/');
    QVERIFY(listing.ok);
    QVERIFY(!(listing.self == FolderId{}));
    QCOMPARE(listing.self, statId(a));

    // Each sub-folder carries the identity of the folder it leads to.
    QHash<QByteArray, FolderId> ids;
    for (qsizetype i = 0; i < listing.folders.size(); ++i)
        ids.insert(listing.folders.at(i), listing.folderIds.at(i));
    QCOMPARE(ids.value("sub"), statId(a + "/sub"));
    QVERIFY(!(ids.value("sub") == statId(scene.root() + "/B")));
#ifdef Q_OS_WIN
    QCOMPARE(ids.keys(), QList<QByteArray>{"sub"});
    FolderId viaPath;
    QVERIFY(folderIdentity(a + "/sub", &viaPath));
    QCOMPARE(viaPath, ids.value("sub"));
    QVERIFY(!folderIdentity(a + "/missing", &viaPath));
#else
    QCOMPARE(sorted(ids.keys()), (QList<QByteArray>{"me", "sib", "sub", "up"}));
    QCOMPARE(ids.value("up"), statId(scene.root()));
    QCOMPARE(ids.value("me"), listing.self);
    QCOMPARE(ids.value("sib"), statId(scene.root() + "/B"));
    QVERIFY(!(ids.value("sub") == listing.self));

    FolderId viaPath;
    QVERIFY(folderIdentity(a + "/me/sub", &viaPath));
    QCOMPARE(viaPath, ids.value("sub"));
    QVERIFY(!folderIdentity(a + "/missing", &viaPath));
#endif
}

void tst_FolderListing::stamps()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"sub/", "a.jpg"}));
    const FolderListing listing = listFolder(scene.root());
    QVERIFY(listing.ok);
    QCOMPARE(listing.stamp.id, listing.self);

    FolderStamp now;
    QVERIFY(folderStamp(scene.root(), &now));
    QCOMPARE(now, listing.stamp);
    // Reading the folder or a change below a sub-folder leaves the stamp alone.
    QVERIFY(makeTree(scene.root(), {"sub/deeper/x.jpg"}));
    QVERIFY(listFolder(scene.root()).ok);
    QVERIFY(folderStamp(scene.root(), &now));
    QCOMPARE(now, listing.stamp);

    QVERIFY(!folderStamp(scene.root() + "/a.jpg", &now));
    QVERIFY(!folderStamp(scene.root() + "/missing", &now));
}

void tst_FolderListing::settledOnlyWellAfterTheChange_data()
{
    // When the listing begins, relative to the folder's last change.
    QTest::addColumn<qint64>("startedAfterNs");
    QTest::addColumn<bool>("settled");

    constexpr qint64 Second = 1000000000;
    // Just made: a change in the same clock tick could still share this stamp.
    QTest::newRow("at the change") << qint64(0) << false;
    QTest::newRow("a second later") << Second << false;
    QTest::newRow("five seconds later") << 5 * Second << false;
    QTest::newRow("just over five seconds later") << 5 * Second + 1000000 << true;
    QTest::newRow("a day later") << 86400 * Second << true;
    // The clock stands behind the file time (set back, or a file system with its own clock).
    QTest::newRow("before the change") << -Second << false;
}

void tst_FolderListing::settledOnlyWellAfterTheChange()
{
    QFETCH(qint64, startedAfterNs);
    QFETCH(bool, settled);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"sub/", "a.jpg"}));
    FolderStamp stamp;
    QVERIFY(folderStamp(scene.root(), &stamp));
    // The moment is given rather than read from the clock, so the outcome does not depend on
    // how long this test took to get here.
    const FolderListing listing = listFolderStartedAt(scene.root(), stamp.changedNs + startedAfterNs);
    QVERIFY(listing.ok);
    QCOMPARE(listing.stamp, stamp);
    QCOMPARE(listing.stampSettled, settled);
    QCOMPARE(listing.folders, QList<QByteArray>{"sub"});
}

void tst_FolderListing::folderThatCannotBeListed_data()
{
    QTest::addColumn<QByteArray>("relative");

    QTest::newRow("missing") << QByteArray("/missing/");
    QTest::newRow("through a regular file") << QByteArray("/file.jpg/");
    QTest::newRow("a regular file") << QByteArray("/file.jpg");
#ifndef Q_OS_WIN
    QTest::newRow("broken link") << QByteArray("/broken/");
#endif
    QTest::newRow("no path") << QByteArray("-");
}

void tst_FolderListing::folderThatCannotBeListed()
{
    QFETCH(QByteArray, relative);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"file.jpg", "x.jpg", "sub/"}));
#ifndef Q_OS_WIN
    QVERIFY(makeTree(scene.root(), {"broken -> nowhere"}));
#endif
    const FolderListing listing = listFolder(relative == "-" ? QByteArray() : scene.root() + relative);
    QVERIFY(!listing.ok);
    QVERIFY(listing.pictures.isEmpty());
    QVERIFY(listing.folders.isEmpty());
    QVERIFY(listing.folderIds.isEmpty());
    QVERIFY(!folderOpens(relative == "-" ? QByteArray() : scene.root() + relative));
}

void tst_FolderListing::cancelledListingStops()
{
    // An abandoned show must not keep its worker reading a huge folder to the end.
    Scene scene;
    QVERIFY(scene.isValid());
    QList<QByteArray> tree;
    for (int i = 0; i < 200; ++i)
        tree.append("p" + QByteArray::number(i) + ".jpg");
    QVERIFY(makeTree(scene.root(), tree));
    QVERIFY(folderOpens(scene.root()));

    std::atomic_bool cancel{false};
    QCOMPARE(listFolder(scene.root(), &cancel).pictures.size(), 200);
    cancel = true;
    QVERIFY(listFolder(scene.root(), &cancel).pictures.isEmpty());
}

void tst_FolderListing::deepPathsAreListed()
{
    // Far past Windows' classic 260-character limit on paths: a picture tree copied from a
    // deep backup is listed, and its pictures are found as files, all the same.
    Scene scene;
    QVERIFY(scene.isValid());
    QByteArray deep;
    for (int i = 0; i < 8; ++i)
        deep += "level-" + QByteArray::number(i) + '-' + QByteArray(40, 'x') + '/';
    QVERIFY(makeTree(scene.root(), {deep + "sub/", deep + "deep.jpg"}));
    const QByteArray folder = scene.root() + '/' + deep;
    QVERIFY(folder.size() > 300);
    const FolderListing listing = listFolder(folder);
    QVERIFY(listing.ok);
    QCOMPARE(listing.pictures, QList<QByteArray>{"deep.jpg"});
    QCOMPARE(listing.folders, QList<QByteArray>{"sub"});
    QCOMPARE(listing.folderIds.value(0), statId(folder + "sub"));
    QVERIFY(folderOpens(folder));
    QVERIFY(regularFileAt(folder + "deep.jpg"));
    QVERIFY(!regularFileAt(folder + "sub"));
}

#ifdef Q_OS_WIN
void tst_FolderListing::systemFoldersAreNotEntered()
{
    // A drive's root holds the recycle bin and "System Volume Information", hidden and marked
    // as the system's: a drive chosen as the picture folder must not show deleted pictures.
    // Hidden alone is the person's own choice and is entered.
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"$RECYCLE.BIN/old.jpg", "Private/x.jpg", "Trip/y.jpg"}));
    const std::wstring bin = widePath(scene.root() + "/$RECYCLE.BIN");
    const std::wstring hidden = widePath(scene.root() + "/Private");
    QVERIFY(::SetFileAttributesW(bin.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(::SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    if ((::GetFileAttributesW(bin.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        != (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        QSKIP("this file system keeps no hidden and system marks");
    const FolderListing listing = listFolder(scene.root());
    QVERIFY(listing.ok);
    QCOMPARE(sorted(listing.folders), (QList<QByteArray>{"Private", "Trip"}));
    QVERIFY(listing.pictures.isEmpty());
}
#endif

QTEST_GUILESS_MAIN(tst_FolderListing)
#include "tst_FolderListing.moc"
