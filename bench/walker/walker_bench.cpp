// Wall-clock cost of one picture change in big picture trees: the walk (PrepareNextPicture +
// TakeQueuedPicture, in memory) and the one position store the show makes per change
// (SetPosition), each timed. Not a test: it prints figures.
//
//   palvora_bench_walker [--changes N] [--tree-dir DIR] [--ini-dir DIR]
//
// The trees are built under --tree-dir (default: the temp folder) and removed afterwards.
// The INI file goes to --ini-dir (default: the temp folder as well); run it once with the
// INI on a disk and once on tmpfs (/dev/shm) to tell the walk from the disk syncs.

#include "core/settings/TqzPrjInfo.h"
#include "core/walk/FolderListing.h"
#include "core/walk/PictureWalker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

bool makeDir(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

QByteArray numbered(const char *prefix, int n, int width)
{
    return QByteArray(prefix) + QByteArray::number(n).rightJustified(width, '0');
}

struct Figures
{
    double meanMs = 0, medianMs = 0, p99Ms = 0, worstMs = 0;
    double storeMeanMs = 0;
    int listings = 0;
};

Figures measure(const QByteArray &root, const QString &iniDir, int changes)
{
    QTemporaryDir ini(iniDir + QStringLiteral("/walker-bench-ini-XXXXXX"));
    TqzPrjInfo::Location location;
    location.appDir = ini.path() + QLatin1Char('/');
    location.iniFileName = ini.path() + QStringLiteral("/Palvora.ini");
    location.defaultDirImage = root + '/';
    TqzPrjInfo info(location);

    int listings = 0;
    PictureWalker walker([&listings](const QByteArray &path, const std::atomic_bool *cancel) {
        ++listings;
        return listFolder(path, cancel);
    });
    walker.reset(info.dirImage(), PicturePosition{info.searchWork(), info.imgFileName()});

    std::vector<double> ms;
    ms.reserve(size_t(changes));
    double storeMs = 0;
    QElapsedTimer timer;
    for (int i = 0; i < changes; ++i) {
        timer.start();
        if (walker.PrepareNextPicture() != PictureWalker::Outcome::Picture) {
            std::fprintf(stderr, "no picture found\n");
            break;
        }
        const QByteArray path = walker.TakeQueuedPicture();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (path.isEmpty())
            break;
        timer.start();
        info.SetPosition(walker.position().searchWork, walker.position().imgFileName);
        storeMs += double(timer.nsecsElapsed()) / 1e6;
    }
    Figures f;
    if (ms.empty())
        return f;
    f.listings = listings;
    f.storeMeanMs = storeMs / double(ms.size());
    f.meanMs = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    f.worstMs = *std::max_element(ms.begin(), ms.end());
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    f.medianMs = sorted[sorted.size() / 2];
    f.p99Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    return f;
}

void report(const char *name, const Figures &f, int changes)
{
    std::printf("%-44s %6d changes  walk: mean %7.3f ms  median %7.3f ms  p99 %8.3f ms  worst %8.3f ms"
                "  (%d listings)  store: mean %7.3f ms\n",
                name, changes, f.meanMs, f.medianMs, f.p99Ms, f.worstMs, f.listings, f.storeMeanMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int changes = 3000;
    QString treeDir = QDir::tempPath();
    QString iniDir = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--changes"))
            changes = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--tree-dir"))
            treeDir = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--ini-dir"))
            iniDir = args.at(i + 1);
    }
    std::printf("trees in %s, INI in %s\n", qPrintable(treeDir), qPrintable(iniDir));

    QTemporaryDir trees(treeDir + QStringLiteral("/walker-bench-XXXXXX"));
    if (!trees.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(treeDir));
        return 1;
    }
    const QByteArray base = QFile::encodeName(trees.path());
    // A user's picture tree has not just been made: the walker trusts a folder's stamp only
    // once it is a few seconds old, so each tree gets time to settle before it is walked.
    auto settle = [] { QThread::sleep(6); };

    // One folder of 100,000 pictures: a fill every 101 changes lists and orders all of them.
    const QByteArray flat = base + "/flat";
    makeDir(flat);
    for (int i = 0; i < 100000; ++i)
        makeFile(flat + "/IMG_" + QByteArray::number(i) + ".jpg");
    settle();
    report("one folder, 100,000 pictures", measure(flat, iniDir, changes), changes);

    // 100 folders of 99 sub-folders each (10,000 folders), two pictures in every folder.
    const QByteArray tree = base + "/tree";
    makeDir(tree);
    for (int a = 0; a < 100; ++a) {
        const QByteArray top = tree + '/' + numbered("Year ", a, 3);
        makeDir(top);
        makeFile(top + "/a.jpg");
        makeFile(top + "/b.jpg");
        for (int b = 0; b < 99; ++b) {
            const QByteArray sub = top + '/' + numbered("Trip ", b, 2);
            makeDir(sub);
            makeFile(sub + "/a.jpg");
            makeFile(sub + "/b.jpg");
        }
    }
    settle();
    report("tree 100 x 100 folders, 2 pictures each", measure(tree, iniDir, changes), changes);

    // 10,000 sibling folders of two pictures: every second change lists the big parent.
    const QByteArray wide = base + "/wide";
    makeDir(wide);
    for (int a = 0; a < 10000; ++a) {
        const QByteArray dir = wide + '/' + numbered("Album ", a, 5);
        makeDir(dir);
        makeFile(dir + "/a.jpg");
        makeFile(dir + "/b.jpg");
    }
    settle();
    report("10,000 sibling folders, 2 pictures each", measure(wide, iniDir, changes), changes);

    // 2,000 empty folders between two pictures, the tree read for the first time (a new
    // show): one change walks them all.
    const QByteArray gap = base + "/gap";
    makeDir(gap);
    makeFile(gap + "/a.jpg");
    for (int a = 0; a < 2000; ++a)
        makeDir(gap + '/' + numbered("e", a, 4));
    makeDir(gap + "/z");
    makeFile(gap + "/z/last.jpg");
    {
        QTemporaryDir ini(iniDir + QStringLiteral("/walker-bench-ini-XXXXXX"));
        TqzPrjInfo::Location location;
        location.appDir = ini.path() + QLatin1Char('/');
        location.iniFileName = ini.path() + QStringLiteral("/Palvora.ini");
        location.defaultDirImage = gap + '/';
        TqzPrjInfo info(location);
        info.SetPosition(QByteArray(), "a.jpg");
        PictureWalker walker;
        QElapsedTimer timer;
        timer.start();
        walker.reset(info.dirImage(), PicturePosition{info.searchWork(), info.imgFileName()});
        const bool found = walker.PrepareNextPicture() == PictureWalker::Outcome::Picture;
        const QByteArray path = walker.TakeQueuedPicture();
        info.SetPosition(walker.position().searchWork, walker.position().imgFileName);
        std::printf("%-44s %s in %.1f ms, store included\n", "2,000 empty folders between two pictures",
                    found && path.endsWith("/z/last.jpg") ? "one change" : "NO PICTURE",
                    double(timer.nsecsElapsed()) / 1e6);
    }

    // 10,000 empty sibling folders before the only picture: one change walks them all.
    const QByteArray empty = base + "/empty";
    makeDir(empty);
    for (int a = 0; a < 10000; ++a)
        makeDir(empty + '/' + numbered("e", a, 5));
    makeDir(empty + "/z");
    makeFile(empty + "/z/last.jpg");
    settle();
    report("10,000 empty folders, then one picture", measure(empty, iniDir, 1), 1);
    return 0;
}
