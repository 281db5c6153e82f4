#include "WalkerFixture.h"

#include "core/Logging.h"
#include "core/PathBytes.h"

#include <QMutex>
#include <QThread>
#include <QTest>

#include <exception>
#include <functional>
#include <memory>

using namespace WalkerFixture;

namespace {

// The tree of the example in the walker's design notes.
const QList<QByteArray> ExampleTree = {
    "a.jpg",         "b.jpg",          "notes.txt",      ".cache/",       "Trip/day1.jpg",
    "Trip/day2.JPG", "Trip/Old/x.jpg", "Zoo/lion.jpeg", "Zoo/tiger.jpg",
};

// Whether a walk may reuse what an earlier walk read depends on how long ago the tree was
// last changed (five seconds), so on how fast the machine runs the test. Tests that count
// listings pick one of these two instead of the clock.

// Never settled: every walk reads each folder it needs.
FolderListing listUnsettled(const QByteArray &path, const std::atomic_bool *cancel = nullptr)
{
    FolderListing listing = listFolder(path, cancel);
    listing.stampSettled = false;
    return listing;
}

// As if the tree had been left alone for a while: every stamp counts as settled.
FolderListing listSettled(const QByteArray &path, const std::atomic_bool *cancel = nullptr)
{
    FolderListing listing = listFolder(path, cancel);
    listing.stampSettled = listing.ok;
    return listing;
}

// Notes every folder a walk lists, relative to the image root, together with the position the
// walker holds at that moment: "Trip/ @ Trip/|day2.JPG". The steps a walk makes in memory
// between two listings thus show up in order. It also notes the position the settings file
// holds at every listing: a walk must not write it. Its listings never count as settled, so
// no walk reuses what an earlier one read.
struct Recorder
{
    explicit Recorder(const Scene *scene_) : scene(scene_) {}

    const Scene *scene;
    const PictureWalker *walker = nullptr; // set once the show exists
    QList<QByteArray> log;
    QList<QByteArray> filePairs;

    FolderLister lister()
    {
        return [this](const QByteArray &path, const std::atomic_bool *cancel) {
            const QByteArray root = scene->root() + '/';
            const QByteArray relative = path.startsWith(root) ? path.mid(root.size()) : "?" + path;
            log.append(relative + " @ " + Show::pairOf(walker->position()));
            filePairs.append(scene->filePair());
            return listUnsettled(path, cancel);
        };
    }
    void clear()
    {
        log.clear();
        filePairs.clear();
    }
};

#ifndef Q_OS_WIN
// Runs `work` on a thread with a small stack: a walk that nests a call per folder would
// overflow it and crash the test. False when the work did not run: a thread that cannot be
// created only logs that, and waiting for it returns at once, so whatever the work was to set
// would still hold its old value and pass for the walk's result.
[[nodiscard]] bool runOnSmallStack(const std::function<void()> &work)
{
    std::exception_ptr failure;
    bool ran = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ran = true;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->setStackSize(128 * 1024);
    thread->start();
    if (!thread->wait())
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}
#endif

// Collects what the walker logs on the show's category.
QMutex logMutex;
QStringList showLines;
QtMessageHandler previousHandler = nullptr;

void collectShowLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "palvora.show") == 0) {
        const QMutexLocker lock(&logMutex);
        showLines << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class tst_PictureWalker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workedExample();
    void positionCarriesToTheNextShow();
    void fullPass_data();
    void fullPass();
    void resumeFromStoredPosition_data();
    void resumeFromStoredPosition();
    void noPictureAnywhere_data();
    void noPictureAnywhere();
    void rootUnreadableKeepsPosition_data();
    void rootUnreadableKeepsPosition();
    void imageRootWithoutSlash();
    void fillsQueueAtMost101_data();
    void fillsQueueAtMost101();
#ifndef Q_OS_WIN
    void namesThatAreNotUtf8();
#endif
    void namesBeyondAscii();
    void queuedFileDeleted();
    void currentFolderRemovedDuringShow();
    void cancelStopsTheWalk_data();
    void cancelStopsTheWalk();
    void resetMovesToAnotherTree();
    void longFolderPathsNotEntered();
    void siblingListsKeptWhileUnchanged();
#ifndef Q_OS_WIN
    void linkedFolderAppearsBehindAnUnchangedStamp();
#endif
#ifndef Q_OS_WIN
    // The walk is the same code on both systems; under wine ten thousand folders, or a
    // thousand nested ones, take many minutes to make and walk.
    void longRunOfEmptyFoldersOnSmallStack();
    void deepChainOnSmallStack();
#endif
};

void tst_PictureWalker::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("palvora.show=true"));
    previousHandler = qInstallMessageHandler(collectShowLines);
}

void tst_PictureWalker::workedExample()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    Recorder recorder(&scene);
    Show show(scene, recorder.lister());
    recorder.walker = &show.walker();

    struct Step
    {
        QByteArray shown;
        QByteArray pair;       // in memory and in the file afterwards
        QByteArray queue;      // names still queued afterwards
        QList<QByteArray> listings; // with the position in memory at each listing
    };
    const QList<Step> steps = {
        {"a.jpg", "|a.jpg", "b.jpg", {" @ |"}},
        {"b.jpg", "|b.jpg", "", {}},
        // Nothing after b.jpg: the name is cleared, then the walk moves into Trip.
        {"Trip/day1.jpg", "Trip/|day1.jpg", "day2.JPG", {" @ |b.jpg", "Trip/ @ Trip/|"}},
        {"Trip/day2.JPG", "Trip/|day2.JPG", "", {}},
        {"Trip/Old/x.jpg", "Trip/Old/|x.jpg", "", {"Trip/ @ Trip/|day2.JPG", "Trip/Old/ @ Trip/Old/|"}},
        // Old is done: the name is cleared, Trip has nothing after Old, the walk climbs to the
        // root and moves on to Zoo.
        {"Zoo/tiger.jpg",
         "Zoo/|tiger.jpg",
         "",
         {"Trip/Old/ @ Trip/Old/|x.jpg", "Trip/ @ Trip/Old/|", " @ Trip/|", "Zoo/ @ Zoo/|"}},
        // Past the last folder: the position is cleared and the walk starts over at the root.
        {"a.jpg", "|a.jpg", "b.jpg", {"Zoo/ @ Zoo/|tiger.jpg", " @ Zoo/|", " @ |"}},
    };

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        recorder.clear();
        const QByteArray fileBefore = scene.filePair();
        const QByteArray shown = show.change();
        QVERIFY2(shown == step.shown, qPrintable(QStringLiteral("change %1: %2").arg(i + 1).arg(QString::fromUtf8(shown))));
        QCOMPARE(show.memoryPair(), step.pair);
        QCOMPARE(scene.filePair(), step.pair);
        QCOMPARE(show.walker().queue().join(','), step.queue);
        QCOMPARE(recorder.log, step.listings);
        // However far the walk went, the file kept the position from before the change.
        QCOMPARE(recorder.filePairs, QList<QByteArray>(step.listings.size(), fileBefore));
    }
    // The full path is the image root, the folder and the name.
    QCOMPARE(show.walker().PrepareNextPicture(), PictureWalker::Outcome::Picture);
    QCOMPARE(show.walker().TakeQueuedPicture(), scene.root() + "/b.jpg");
}

void tst_PictureWalker::positionCarriesToTheNextShow()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    {
        Show first(scene);
        QCOMPARE(first.changes(4),
                 (QList<QByteArray>{"a.jpg", "b.jpg", "Trip/day1.jpg", "Trip/day2.JPG"}));
    }
    QCOMPARE(scene.filePair(), QByteArray("Trip/|day2.JPG"));

    // A new process reads the file and goes on where the last show stopped.
    Recorder recorder(&scene);
    Show second(scene, recorder.lister());
    recorder.walker = &second.walker();
    QCOMPARE(second.memoryPair(), QByteArray("Trip/|day2.JPG"));
    QCOMPARE(second.change(), QByteArray("Trip/Old/x.jpg"));
    QCOMPARE(recorder.log, (QList<QByteArray>{"Trip/ @ Trip/|day2.JPG", "Trip/Old/ @ Trip/Old/|"}));
    QCOMPARE(scene.filePair(), QByteArray("Trip/Old/|x.jpg"));
    QCOMPARE(second.change(), QByteArray("Zoo/tiger.jpg"));

    // A third show whose first change falls on the wrap-around.
    Show third(scene);
    QCOMPARE(third.changes(3), (QList<QByteArray>{"a.jpg", "b.jpg", "Trip/day1.jpg"}));
}

void tst_PictureWalker::fullPass_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QList<QByteArray>>("pass");

    QTest::newRow("pictures only, shown in name order")
        << QList<QByteArray>{"c.jpg", "a.jpg", "b.jpg"} << QList<QByteArray>{"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("folders only")
        << QList<QByteArray>{"B/x.jpg", "A/y.jpg"} << QList<QByteArray>{"A/y.jpg", "B/x.jpg"};
    QTest::newRow("pre-order")
        << QList<QByteArray>{"a/z.jpg", "a/b/c/d.jpg", "top.jpg", "b/e.jpg"}
        << QList<QByteArray>{"top.jpg", "a/z.jpg", "a/b/c/d.jpg", "b/e.jpg"};
    // One order for sorting and for "comes after": no picture twice, no folder skipped.
    QTest::newRow("mixed case pictures and folders")
        << QList<QByteArray>{"a.jpg", "B.jpg", "c.jpg", "a/1.jpg", "B/2.jpg", "c/3.jpg"}
        << QList<QByteArray>{"a.jpg", "B.jpg", "c.jpg", "a/1.jpg", "B/2.jpg", "c/3.jpg"};
    QTest::newRow("mixed case, two pictures")
        << QList<QByteArray>{"a.jpg", "B.jpg", "next/n.jpg"}
        << QList<QByteArray>{"a.jpg", "B.jpg", "next/n.jpg"};
    QTest::newRow("numbers by value")
        << QList<QByteArray>{"IMG_10.jpg", "IMG_2.jpg", "img_1.jpg", "Day 10/a.jpg", "Day 9/b.jpg"}
        << QList<QByteArray>{"img_1.jpg", "IMG_2.jpg", "IMG_10.jpg", "Day 9/b.jpg", "Day 10/a.jpg"};
    QTest::newRow("extensions")
        << QList<QByteArray>{"x.JPG", "y.Jpg", "z.jpeg", "w.png", "v.jpg.bak", "u.", ".jpg",
                             ".beach.jpg", "jpg", "t.jpg/inside.jpg"}
        << QList<QByteArray>{".beach.jpg", ".jpg", "x.JPG", "y.Jpg", "t.jpg/inside.jpg"};
    // A dot folder is never entered; one whose name ends in .jpg is taken for a picture
    // (the display then finds no file there).
    QTest::newRow("dot names")
        << QList<QByteArray>{".cache/in.jpg", ".old.jpg/in.jpg", "sub/p.jpg"}
        << QList<QByteArray>{".old.jpg", "sub/p.jpg"};
    QTest::newRow("empty folders on the way")
        << QList<QByteArray>{"e1/", "e2/e3/", "f/x.jpg", "g/", "h/i/"}
        << QList<QByteArray>{"f/x.jpg"};
#ifndef Q_OS_WIN
    QTest::newRow("symlinks followed, broken ones passed over")
        << QList<QByteArray>{"real/p.jpg", "link.jpg -> real/p.jpg", "gone.jpg -> nowhere.jpg",
                             "gonedir -> nowhere"}
        << QList<QByteArray>{"link.jpg", "real/p.jpg"};
    QTest::newRow("link to a sibling folder is entered")
        << QList<QByteArray>{"B/b.jpg", "C -> B"} << QList<QByteArray>{"B/b.jpg", "C/b.jpg"};
    // Links back to the folder itself or to an ancestor close a cycle and are not entered.
    QTest::newRow("symlink cycles")
        << QList<QByteArray>{"A/pic.jpg", "A/loop -> ..", "A/self -> .", "A/sub/s.jpg",
                             "A/sub/back -> ../../A", "A/sub/top -> ../..", "B/b.jpg"}
        << QList<QByteArray>{"A/pic.jpg", "A/sub/s.jpg", "B/b.jpg"};
    // The settings file holds one line per key: such a name could never be stored, and the
    // show would be stuck retrying it. (Windows allows no such names.)
    QTest::newRow("names with line breaks passed over")
        << QList<QByteArray>{"new\nline.jpg", "car\rriage.jpg", "x\ny/in.jpg", "ok.jpg"}
        << QList<QByteArray>{"ok.jpg"};
#endif
}

void tst_PictureWalker::fullPass()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QList<QByteArray>, pass);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), tree));
    Show show(scene);
    // One more than a pass: the walk starts over with the first picture.
    const QList<QByteArray> shown = show.changes(int(pass.size()) + 1);
    QCOMPARE(shown.mid(0, pass.size()), pass);
    QCOMPARE(shown.last(), pass.first());
}

void tst_PictureWalker::resumeFromStoredPosition_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");
    QTest::addColumn<QByteArray>("searchWork");
    QTest::addColumn<QByteArray>("imgFileName");
    QTest::addColumn<QList<QByteArray>>("next");

    const QList<QByteArray> mixed = {"a.jpg", "B.jpg", "c.jpg"};
    QTest::newRow("mixed case, after a.jpg") << mixed << QByteArray() << QByteArray("a.jpg")
                                             << QList<QByteArray>{"B.jpg", "c.jpg", "a.jpg"};
    QTest::newRow("mixed case, after B.jpg") << mixed << QByteArray() << QByteArray("B.jpg")
                                             << QList<QByteArray>{"c.jpg", "a.jpg"};
    QTest::newRow("mixed case folders, after a")
        << QList<QByteArray>{"a/1.jpg", "B/2.jpg", "c/3.jpg"} << QByteArray("a/") << QByteArray("1.jpg")
        << QList<QByteArray>{"B/2.jpg", "c/3.jpg", "a/1.jpg"};
    QTest::newRow("after IMG_2") << QList<QByteArray>{"IMG_2.jpg", "IMG_10.jpg", "IMG_3.jpg"}
                                 << QByteArray() << QByteArray("IMG_2.jpg")
                                 << QList<QByteArray>{"IMG_3.jpg", "IMG_10.jpg", "IMG_2.jpg"};
    QTest::newRow("stored name gone") << ExampleTree << QByteArray("Trip/") << QByteArray("day1b.jpg")
                                      << QList<QByteArray>{"Trip/day2.JPG", "Trip/Old/x.jpg"};
    QTest::newRow("stored folder deleted") << ExampleTree << QByteArray("Tz/") << QByteArray("p.jpg")
                                           << QList<QByteArray>{"Zoo/tiger.jpg", "a.jpg"};
    QTest::newRow("stored folder and its parent deleted")
        << ExampleTree << QByteArray("Gone/Deeper/") << QByteArray("p.jpg")
        << QList<QByteArray>{"Trip/day1.jpg"};
    QTest::newRow("stored folder runs through a file")
        << ExampleTree << QByteArray("notes.txt/sub/") << QByteArray()
        << QList<QByteArray>{"Trip/day1.jpg"};
    QTest::newRow("stored folder without trailing slash")
        << ExampleTree << QByteArray("Trip") << QByteArray("day1.jpg")
        << QList<QByteArray>{"Trip/day2.JPG", "Trip/Old/x.jpg"};
#ifndef Q_OS_WIN
    QTest::newRow("stored inside a symlink cycle")
        << QList<QByteArray>{"A/sub/s.jpg", "A/sub/back -> ../../A", "A/sub/top -> ../..", "B/b.jpg"}
        << QByteArray("A/sub/") << QByteArray("s.jpg") << QList<QByteArray>{"B/b.jpg", "A/sub/s.jpg"};
#endif
}

void tst_PictureWalker::resumeFromStoredPosition()
{
    QFETCH(QList<QByteArray>, tree);
    QFETCH(QByteArray, searchWork);
    QFETCH(QByteArray, imgFileName);
    QFETCH(QList<QByteArray>, next);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), tree));
    QVERIFY(scene.writeKey("SearchWork", searchWork));
    QVERIFY(scene.writeKey("ImgFileName", imgFileName));
    Show show(scene);
    QCOMPARE(show.changes(int(next.size())), next);
}

void tst_PictureWalker::noPictureAnywhere_data()
{
    QTest::addColumn<QList<QByteArray>>("tree");

    QTest::newRow("empty root") << QList<QByteArray>{};
    QTest::newRow("only empty folders and other files")
        << QList<QByteArray>{"a/", "b/c/", "d/e.png", "f.txt", ".hidden/x.jpg"};
    QTest::newRow("stored folder unreadable, tree empty") << QList<QByteArray>{"z/"};
}

void tst_PictureWalker::noPictureAnywhere()
{
    QFETCH(QList<QByteArray>, tree);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), tree));
    QVERIFY(scene.writeKey("SearchWork", "a/"));
    QVERIFY(scene.writeKey("ImgFileName", "x.jpg"));

    Show show(scene);
    // Every change walks the whole tree again and ends with the notice; the position is
    // cleared, as the walk went past the end of the tree.
    QCOMPARE(show.changes(2), (QList<QByteArray>{"(notice)", "(notice)"}));
    QCOMPARE(show.memoryPair(), QByteArray("|"));
    QCOMPARE(scene.filePair(), QByteArray("|"));
    QVERIFY(show.walker().queue().isEmpty());
}

void tst_PictureWalker::rootUnreadableKeepsPosition_data()
{
    QTest::addColumn<QByteArray>("dirImage");   // "" for the scene's root, "-" for empty
    QTest::addColumn<int>("before");            // changes made while the root is there
    QTest::addColumn<QByteArray>("kept");       // position kept while the root is away
    QTest::addColumn<QList<QByteArray>>("next"); // once the root is back

    // The tree goes away between two changes: a stick pulled out, a share unmounted.
    QTest::newRow("root gone, in the root folder")
        << QByteArray() << 1 << QByteArray("|a.jpg") << QList<QByteArray>{"b.jpg", "Trip/day1.jpg"};
    QTest::newRow("root gone, deep in the tree")
        << QByteArray() << 5 << QByteArray("Trip/Old/|x.jpg") << QList<QByteArray>{"Zoo/tiger.jpg"};
    QTest::newRow("root gone, last picture of the pass")
        << QByteArray() << 6 << QByteArray("Zoo/|tiger.jpg") << QList<QByteArray>{"a.jpg"};
    // Never there in this show: a typo, a folder not mounted yet.
    QTest::newRow("root missing") << QByteArray("missing") << 0 << QByteArray("Trip/|day1.jpg")
                                  << QList<QByteArray>{};
    QTest::newRow("root is a file") << QByteArray("notes.txt") << 0 << QByteArray("Trip/|day1.jpg")
                                    << QList<QByteArray>{};
    QTest::newRow("DirImage empty") << QByteArray("-") << 0 << QByteArray("Trip/|day1.jpg")
                                    << QList<QByteArray>{};
}

void tst_PictureWalker::rootUnreadableKeepsPosition()
{
    QFETCH(QByteArray, dirImage);
    QFETCH(int, before);
    QFETCH(QByteArray, kept);
    QFETCH(QList<QByteArray>, next);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    if (dirImage == "-")
        QVERIFY(scene.writeKey("DirImage", QByteArray()));
    else if (!dirImage.isEmpty())
        QVERIFY(scene.writeKey("DirImage", scene.root() + '/' + dirImage + '/'));
    if (before == 0) {
        QVERIFY(scene.writeKey("SearchWork", "Trip/"));
        QVERIFY(scene.writeKey("ImgFileName", "day1.jpg"));
    }

    Show show(scene);
    QCOMPARE(show.changes(before).size(), before);
    show.walker().clearQueue(); // the next change has to read the tree
    const QString away = pathText(scene.root()) + QStringLiteral(".away");
    if (before > 0)
        QVERIFY(QDir().rename(pathText(scene.root()), away));

    QCOMPARE(show.changes(2), (QList<QByteArray>{"(unreadable)", "(unreadable)"}));
    QCOMPARE(show.memoryPair(), kept);
    QCOMPARE(scene.filePair(), kept);
    QVERIFY(show.walker().queue().isEmpty());

    // Back again: the walk goes on from where it was.
    if (before > 0) {
        QVERIFY(QDir().rename(away, pathText(scene.root())));
        QCOMPARE(show.changes(int(next.size())), next);
    }
}

void tst_PictureWalker::imageRootWithoutSlash()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    QVERIFY(scene.writeKey("DirImage", scene.root()));
    Show show(scene);
    QCOMPARE(show.walker().imageRoot(), scene.root() + '/');

    QList<QByteArray> paths;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(show.walker().PrepareNextPicture(), PictureWalker::Outcome::Picture);
        paths.append(show.walker().TakeQueuedPicture());
    }
    const QByteArray root = scene.root();
    QCOMPARE(paths, (QList<QByteArray>{root + "/a.jpg", root + "/b.jpg", root + "/Trip/day1.jpg",
                                       root + "/Trip/day2.JPG"}));
    QCOMPARE(scene.fileValue("DirImage"), root);
    QCOMPARE(show.info().dirImage(), root);
}

void tst_PictureWalker::fillsQueueAtMost101_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QList<QByteArray>>("fills"); // "change:queue length after the fill"

    QTest::newRow("101") << 101 << QList<QByteArray>{"1:101", "102:101"};
    QTest::newRow("102") << 102 << QList<QByteArray>{"1:101", "102:1", "103:101"};
    QTest::newRow("250") << 250 << QList<QByteArray>{"1:101", "102:101", "203:48", "251:101"};
}

void tst_PictureWalker::fillsQueueAtMost101()
{
    QFETCH(int, pictures);
    QFETCH(QList<QByteArray>, fills);

    Scene scene;
    QVERIFY(scene.isValid());
    QList<QByteArray> names;
    for (int i = 1; i <= pictures; ++i)
        names.append(QByteArray("p") + QByteArray::number(i).rightJustified(3, '0') + ".jpg");
    QVERIFY(makeTree(scene.root(), names));

    int listings = 0;
    Show show(scene, [&listings](const QByteArray &path, const std::atomic_bool *cancel) {
        ++listings;
        return listFolder(path, cancel);
    });
    QList<QByteArray> seenFills;
    QList<QByteArray> shown;
    for (int change = 1; change <= pictures + 1; ++change) {
        const int before = listings;
        QCOMPARE(show.walker().PrepareNextPicture(), PictureWalker::Outcome::Picture);
        if (listings != before)
            seenFills.append(QByteArray::number(change) + ':'
                             + QByteArray::number(show.walker().queue().size()));
        shown.append(show.walker().TakeQueuedPicture().mid(scene.root().size() + 1));
    }
    QCOMPARE(seenFills, fills);
    QCOMPARE(shown.mid(0, pictures), names);
    QCOMPARE(shown.last(), names.first());
}

#ifndef Q_OS_WIN
void tst_PictureWalker::namesThatAreNotUtf8()
{
    Scene scene;
    QVERIFY(scene.isValid());
    // "\xfe.jpg" and "\xff.jpg" read the same once decoded; only their bytes tell them apart.
    QVERIFY(makeTree(scene.root(), {"\xff.jpg", "\xfe.jpg", "caf\xe9/\xe9t\xe9.jpg", "caf\xe9/z.jpg"}));
    {
        Show show(scene);
        QCOMPARE(show.change(), QByteArray("\xfe.jpg"));
        QCOMPARE(scene.filePair(), QByteArray("|\xfe.jpg"));
    }
    // Each new show reads the stored bytes back and goes on from exactly there.
    {
        Show show(scene);
        QCOMPARE(show.changes(2), (QList<QByteArray>{"\xff.jpg", "caf\xe9/z.jpg"}));
        QCOMPARE(scene.filePair(), QByteArray("caf\xe9/|z.jpg"));
    }
    Show show(scene);
    QCOMPARE(show.changes(2), (QList<QByteArray>{"caf\xe9/\xe9t\xe9.jpg", "\xfe.jpg"}));
    QCOMPARE(show.walker().queue(), QList<QByteArray>{"\xff.jpg"});
}

#endif

void tst_PictureWalker::namesBeyondAscii()
{
    // Folder and picture names in other scripts are listed, stored and found again: the
    // next show goes on after them. (On Windows, where names are UTF-16, the settings file
    // holds them as UTF-8.)
    Scene scene;
    QVERIFY(scene.isValid());
    const QByteArray coast = "K\xC3\xBCste";                 // Küste
    const QByteArray photo = "\xE5\x86\x99\xE7\x9C\x9F.jpg"; // 写真.jpg
    QVERIFY(makeTree(scene.root(), {"a.jpg", coast + '/' + photo, "z/z.jpg"}));
    {
        Show show(scene);
        QCOMPARE(show.changes(2), (QList<QByteArray>{"a.jpg", coast + '/' + photo}));
        QCOMPARE(scene.filePair(), coast + "/|" + photo);
    }
    Show next(scene);
    QCOMPARE(next.change(), QByteArray("z/z.jpg"));
}

void tst_PictureWalker::queuedFileDeleted()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"a.jpg", "b.jpg", "c.jpg"}));
    Show show(scene);
    QCOMPARE(show.change(), QByteArray("a.jpg"));
    QVERIFY(QFile::remove(pathText(scene.root() + "/b.jpg")));

    // The name is still handed out and stored; the display finds no file and drops the queue.
    QCOMPARE(show.change(), QByteArray("b.jpg"));
    QCOMPARE(scene.filePair(), QByteArray("|b.jpg"));
    show.walker().clearQueue();
    QCOMPARE(show.change(), QByteArray("c.jpg"));
    QCOMPARE(show.change(), QByteArray("a.jpg"));
}

void tst_PictureWalker::currentFolderRemovedDuringShow()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    Show show(scene);
    QCOMPARE(show.changes(3), (QList<QByteArray>{"a.jpg", "b.jpg", "Trip/day1.jpg"}));
    QVERIFY(QDir(pathText(scene.root() + "/Trip")).removeRecursively());

    QCOMPARE(show.change(), QByteArray("Trip/day2.JPG"));
    show.walker().clearQueue();
    // Trip cannot be listed any more: the walk goes on with the folder after it.
    QCOMPARE(show.change(), QByteArray("Zoo/tiger.jpg"));
    QCOMPARE(scene.filePair(), QByteArray("Zoo/|tiger.jpg"));
}

void tst_PictureWalker::cancelStopsTheWalk_data()
{
    QTest::addColumn<int>("cancelAt"); // the listing during which the show is abandoned
    QTest::addColumn<QByteArray>("searchWork");
    QTest::addColumn<QByteArray>("imgFileName");

    // From Trip/Old/x.jpg the walk lists Old, Trip, the root, then Zoo.
    QTest::newRow("first listing") << 1 << QByteArray("Trip/Old/") << QByteArray("x.jpg");
    QTest::newRow("while climbing") << 2 << QByteArray("Trip/Old/") << QByteArray("x.jpg");
    QTest::newRow("in the folder that has the picture")
        << 4 << QByteArray("Trip/Old/") << QByteArray("x.jpg");
    // A show abandoned as the walk wraps round: the position must not be cleared.
    QTest::newRow("at the wrap-around") << 2 << QByteArray("Zoo/") << QByteArray("tiger.jpg");
}

void tst_PictureWalker::cancelStopsTheWalk()
{
    QFETCH(int, cancelAt);
    QFETCH(QByteArray, searchWork);
    QFETCH(QByteArray, imgFileName);

    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    std::atomic_bool cancel{false};
    int listings = 0;
    const std::atomic_bool *passed = nullptr;
    PictureWalker walker([&](const QByteArray &path, const std::atomic_bool *flag) {
        passed = flag;
        if (++listings == cancelAt)
            cancel = true;
        return listUnsettled(path, flag);
    });
    const PicturePosition from{searchWork, imgFileName};
    walker.reset(scene.root() + '/', from);

    QCOMPARE(walker.PrepareNextPicture(&cancel), PictureWalker::Outcome::Cancelled);
    QCOMPARE(listings, cancelAt); // nothing listed after the flag was set
    QCOMPARE(passed, &cancel);    // the lister can stop part-way through a big folder
    QCOMPARE(Show::pairOf(walker.position()), Show::pairOf(from));
    QVERIFY(walker.queue().isEmpty());

    // A walker whose walk was cancelled still walks correctly afterwards.
    cancel = false;
    QCOMPARE(walker.PrepareNextPicture(&cancel), PictureWalker::Outcome::Picture);
    const QByteArray expected = searchWork == "Zoo/" ? QByteArray("a.jpg") : QByteArray("Zoo/tiger.jpg");
    QCOMPARE(walker.TakeQueuedPicture(), scene.root() + '/' + expected);
}

void tst_PictureWalker::resetMovesToAnotherTree()
{
    // The settings window may choose another image folder during a preview; the show then
    // starts the walker again in the new tree.
    Scene scene;
    Scene other;
    QVERIFY(scene.isValid() && other.isValid());
    QVERIFY(makeTree(scene.root(), ExampleTree));
    QVERIFY(makeTree(other.root(), {"o1.jpg", "o2.jpg", "sub/o3.jpg"}));
    Show show(scene);
    QCOMPARE(show.changes(3), (QList<QByteArray>{"a.jpg", "b.jpg", "Trip/day1.jpg"}));
    QVERIFY(!show.walker().queue().isEmpty());

    show.walker().reset(other.root(), PicturePosition{"sub/", QByteArray()});
    QVERIFY(show.walker().queue().isEmpty());
    QCOMPARE(show.changes(3), (QList<QByteArray>{"sub/o3.jpg", "o1.jpg", "o2.jpg"}));
}

void tst_PictureWalker::longFolderPathsNotEntered()
{
    // A chain of folders whose relative path grows past what the settings file keeps. The
    // walker stops entering at the folder that would cross the limit, and says so once.
    Scene scene;
    QVERIFY(scene.isValid());
    const QByteArray segment(200, 'n');
    QByteArray work;
    QByteArray lastKept;
    QList<QByteArray> tree{"a.jpg", "z/z.jpg"};
    while (work.size() + segment.size() + 1 <= PictureWalker::MaxWorkLength) {
        work += segment + '/';
        lastKept = work;
    }
    tree.append(lastKept + "in.jpg");
    tree.append(lastKept + segment + "/beyond.jpg");
    tree.append(lastKept + segment + "/deeper/beyond2.jpg");
    QVERIFY(makeTree(scene.root(), tree));

    {
        const QMutexLocker lock(&logMutex);
        showLines.clear();
    }
    Show show(scene);
    const QList<QByteArray> expected{"a.jpg", lastKept + "in.jpg", "z/z.jpg", "a.jpg",
                                     lastKept + "in.jpg", "z/z.jpg"};
    QCOMPARE(show.changes(int(expected.size())), expected);
    // The longest position stored is the one the file can give back.
    QVERIFY(lastKept.size() <= PictureWalker::MaxWorkLength);

    QStringList lines;
    {
        const QMutexLocker lock(&logMutex);
        lines = showLines;
    }
    QCOMPARE(lines.size(), 1); // two passes, one line
    QVERIFY2(lines.first().startsWith(QStringLiteral("not entering ")), qPrintable(lines.first()));
    QVERIFY(lines.first().contains(pathText(lastKept + segment + '/')));
}

void tst_PictureWalker::siblingListsKeptWhileUnchanged()
{
    Scene scene;
    QVERIFY(scene.isValid());
    QVERIFY(makeTree(scene.root(), {"A1/x.jpg", "A2/x.jpg", "A3/x.jpg", "A4/x.jpg"}));
    const QByteArray root = scene.root() + '/';
    int rootListings = 0;
    Show show(scene, [&](const QByteArray &path, const std::atomic_bool *cancel) {
        if (path == root)
            ++rootListings;
        return listSettled(path, cancel);
    });

    // Moving from one album to the next needs the root's sub-folders; an unchanged root is
    // not read again.
    QCOMPARE(show.changes(3), (QList<QByteArray>{"A1/x.jpg", "A2/x.jpg", "A3/x.jpg"}));
    QCOMPARE(rootListings, 1);

    // A folder added to the root changes its stamp: the next move reads the root again.
    FolderStamp before;
    QVERIFY(folderStamp(scene.root(), &before));
    QVERIFY(makeTree(scene.root(), {"A3b/y.jpg"}));
    QVERIFY(moveStamp(scene.root(), before));
    QCOMPARE(show.changes(2), (QList<QByteArray>{"A3b/y.jpg", "A4/x.jpg"}));
    QCOMPARE(rootListings, 2);

    // A folder replaced by another under the same name is read afresh as well.
    QVERIFY(makeTree(scene.root(), {"P/B1/x.jpg", "P/B2/x.jpg"}));
    QVERIFY(scene.writeKey("SearchWork", "P/B1/"));
    QVERIFY(scene.writeKey("ImgFileName", "x.jpg"));
    Show inP(scene, listSettled);
    QCOMPARE(inP.change(), QByteArray("P/B2/x.jpg"));
    QVERIFY(QDir().rename(pathText(root + "P"), pathText(root + "P.old")));
    QVERIFY(makeTree(scene.root(), {"P/B2/x.jpg", "P/B3/x.jpg"}));
    QCOMPARE(inP.change(), QByteArray("P/B3/x.jpg"));
}

#ifndef Q_OS_WIN
void tst_PictureWalker::linkedFolderAppearsBehindAnUnchangedStamp()
{
    // A link to a folder outside the tree: its target can appear (a drive mounted, a share
    // reached) without the linking folder changing at all.
    Scene scene;
    Scene outside;
    QVERIFY(scene.isValid() && outside.isValid());
    QVERIFY(makeTree(scene.root(), {"A/x.jpg", "C -> " + outside.root() + "/target", "D/y.jpg"}));
    FolderStamp rootBefore;
    QVERIFY(folderStamp(scene.root(), &rootBefore));

    Show show(scene, listSettled);
    QCOMPARE(show.change(), QByteArray("A/x.jpg"));
    QVERIFY(makeTree(outside.root(), {"target/z.jpg"}));
    FolderStamp rootNow;
    QVERIFY(folderStamp(scene.root(), &rootNow));
    QCOMPARE(rootNow, rootBefore);

    // The walk goes on exactly as a new show from the same position would.
    QCOMPARE(show.changes(2), (QList<QByteArray>{"C/z.jpg", "D/y.jpg"}));
}
#endif

#ifndef Q_OS_WIN
void tst_PictureWalker::longRunOfEmptyFoldersOnSmallStack()
{
    Scene scene(Scene::Tree::InMemory);
    QVERIFY(scene.isValid());
    const QByteArray root = scene.root() + '/';
    for (int i = 0; i < 10000; ++i) {
        const QByteArray dir = root + 'e' + QByteArray::number(i).rightJustified(5, '0');
        QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    }
    QVERIFY(makeTree(scene.root(), {"zz/last.jpg"}));

    int listings = 0;
    Show show(scene, [&listings](const QByteArray &path, const std::atomic_bool *cancel) {
        ++listings;
        return listFolder(path, cancel);
    });
    QByteArray shown;
    QVERIFY2(runOnSmallStack([&] { shown = show.change(); }), "the walk did not run");
    QCOMPARE(shown, QByteArray("zz/last.jpg"));
    QCOMPARE(scene.filePair(), QByteArray("zz/|last.jpg"));
    // The root is read once per walk, not once per empty folder.
    QCOMPARE(listings, 1 + 10000 + 1);

}

void tst_PictureWalker::deepChainOnSmallStack()
{
    // As deep as a position the settings file can keep: 1,000 levels.
    constexpr int Depth = 1000;
    static_assert(2 * Depth <= PictureWalker::MaxWorkLength);
    Scene scene(Scene::Tree::InMemory);
    QVERIFY(scene.isValid());
    QByteArray work;
    for (int i = 0; i < Depth; ++i)
        work += "d/";
    QVERIFY(work.size() <= PictureWalker::MaxWorkLength);
    QVERIFY(makeTree(scene.root(), {work + "bottom.jpg", "top/t.jpg"}));

    Show show(scene);
    QByteArray shown;
    QVERIFY2(runOnSmallStack([&] { shown = show.change(); }), "the walk did not run");
    QCOMPARE(shown, work + "bottom.jpg");
    QCOMPARE(show.memoryPair(), work + "|bottom.jpg");
    QCOMPARE(scene.filePair(), work + "|bottom.jpg");

    // The bottom is done: the walk climbs the whole chain to the next folder. A new walker
    // has no listing of the folders above, so each level is read on the way up.
    PictureWalker fresh;
    fresh.reset(scene.root(), show.walker().position());
    PictureWalker::Outcome outcome = PictureWalker::Outcome::Cancelled;
    QByteArray next;
    QVERIFY2(runOnSmallStack([&] {
                 outcome = fresh.PrepareNextPicture();
                 next = fresh.TakeQueuedPicture();
             }),
             "the walk did not run");
    QCOMPARE(outcome, PictureWalker::Outcome::Picture);
    QCOMPARE(next, scene.root() + "/top/t.jpg");
    QCOMPARE(Show::pairOf(fresh.position()), QByteArray("top/|t.jpg"));
}
#endif

QTEST_GUILESS_MAIN(tst_PictureWalker)
#include "tst_PictureWalker.moc"
