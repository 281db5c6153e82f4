// GUI-thread cost of one picture change in a running show: two 6000 x 4000 JPEGs shown in
// turn on a 1920 x 1080 screen, each prepared ahead by its background job. A change is the
// tick that makes it (swap, and the position store handed to its worker) and the repaint that follows; both
// are timed on the GUI thread, in wall-clock and in the thread's CPU time. For comparison it also times the job itself (walk, stat,
// decode), which a show without prepared pictures would run on the GUI thread at every change,
// and that job for one screen, a 2x screen and both at once (one decode, one scaled copy).
//
//   palvora_bench_showjob [changes]     (offscreen platform, see CMakeLists.txt)
//
// The INI file lives in the temp folder, so the store includes a real disk sync there.

#include "core/settings/TqzPrjInfo.h"
#include "core/walk/PictureWalker.h"
#include "show/ShowJob.h"
#include "show/TfrmImgViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <vector>

#include <time.h>

namespace {

// Gradients with texture and a little noise: compresses about like a photo.
bool makeJpeg(int width, int height, const QString &path, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 2463534242u + quint32(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = int(noise & 15);
            line[x] = qRgb((x * 255 / width + n + seed * 40) & 255, (y * 255 / height + n) & 255,
                           ((x ^ y) & 63) + n * 4);
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

// CPU time of the calling thread: what the change costs the GUI thread itself, whatever else
// the machine is busy with.
double threadCpuMs()
{
    timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Turns the event loop until `done` holds or a minute has passed.
template<typename Done>
bool waitFor(Done done)
{
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1); // leave the cores to the job being waited for
    }
    return true;
}

struct Stats
{
    double median = 0, p90 = 0, worst = 0;
};

Stats stats(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.median = ms[ms.size() / 2];
    s.p90 = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    s.worst = ms.back();
    return s;
}

void report(const char *what, const Stats &s)
{
    std::printf("%-40s median %8.3f ms  p90 %8.3f ms  worst %8.3f ms\n", what, s.median, s.p90,
                s.worst);
}

// Makes `changes` prepared changes in a show of the pictures in `info`'s image folder and
// prints the GUI thread's time for each part.
bool measureChanges(TqzPrjInfo &info, int changes, const char *title, QSize *area)
{
    TfrmImgViewer window(info, listFolder, TfrmImgViewer::Ticks::Manual);
    // The position write of the previous change has landed too: every change timed starts
    // from the same idle show.
    auto settled = [&] {
        return !window.walkInProgress() && !window.changePending() && !window.storeInProgress();
    };
    window.start();
    if (!waitFor(settled)) {
        std::fputs("the first picture did not come\n", stderr);
        return false;
    }
    *area = window.displayArea();

    std::vector<double> tickMs, paintMs, totalMs, cpuMs;
    QElapsedTimer timer;
    for (int i = 0; i < changes; ++i) {
        if (!waitFor(settled) || !window.pictureReady()) {
            std::fputs("the next picture was not prepared\n", stderr);
            return false;
        }
        const double cpuBefore = threadCpuMs();
        timer.start();
        window.OnTimerCenter();
        const qint64 ticked = timer.nsecsElapsed();
        window.repaint();
        const qint64 painted = timer.nsecsElapsed();
        cpuMs.push_back(threadCpuMs() - cpuBefore);
        tickMs.push_back(double(ticked) / 1e6);
        paintMs.push_back(double(painted - ticked) / 1e6);
        totalMs.push_back(double(painted) / 1e6);
    }
    std::printf("%s: %d changes of a 6000x4000 JPEG on a 1920x1080 screen (%s)\n", title, changes,
                qPrintable(QGuiApplication::platformName()));
    report("  GUI thread: tick", stats(tickMs));
    report("  GUI thread: repaint", stats(paintMs));
    report("  GUI thread: change in all", stats(totalMs));
    report("  GUI thread: change in all, CPU time", stats(cpuMs));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    if (!QDir().mkpath(images) || !makeJpeg(6000, 4000, images + QStringLiteral("/a.jpg"), 1)
        || !makeJpeg(6000, 4000, images + QStringLiteral("/b.jpg"), 2)) {
        std::fputs("cannot write the test JPEGs\n", stderr);
        return 1;
    }
    TqzPrjInfo::Location location;
    location.appDir = dir.path() + QLatin1Char('/');
    location.iniFileName = dir.filePath(QStringLiteral("config/Palvora.ini"));
    location.defaultDirImage = QFile::encodeName(images) + '/';
    TqzPrjInfo info(location);
    info.SetShowDuration(100000);
    info.SetChangePicture(1);

    // Two pictures in turn: each change swaps and stores the new position.
    QSize area;
    if (!measureChanges(info, changes, "two pictures (swap + one store)", &area))
        return 1;
    // One picture: the walk comes back to it, the position stays as stored and nothing is
    // written, so the tick is the swap alone.
    QFile::rename(images + QStringLiteral("/b.jpg"), dir.filePath(QStringLiteral("b.jpg")));
    if (!measureChanges(info, changes, "one picture (swap only, nothing to store)", &area))
        return 1;
    QFile::rename(dir.filePath(QStringLiteral("b.jpg")), images + QStringLiteral("/b.jpg"));

    // The job alone, as it runs on its worker (and as a change without a prepared picture
    // would cost the GUI thread).
    PictureWalker walker;
    walker.reset(info.dirImage(), PicturePosition{});
    std::vector<double> jobMs;
    QElapsedTimer timer;
    for (int i = 0; i < std::min(changes, 10); ++i) {
        timer.start();
        const PreparedPicture prepared =
            ShowJob::prepare(walker, {ScreenTarget{area, 1.0}}, nullptr);
        jobMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (prepared.kind != PreparedPicture::Kind::Picture) {
            std::fputs("the job found no picture\n", stderr);
            return 1;
        }
    }
    report("worker: one job (walk + stat + decode)", stats(jobMs));

    // One change's job for a break over two screens (1920x1080 and 3840x2160 at ratio 2):
    // one decode for the larger, one scaled copy for the other, against each screen alone.
    const QList<ScreenTarget> one{ScreenTarget{QSize(1920, 1080), 1.0}};
    const QList<ScreenTarget> hidpi{ScreenTarget{QSize(1920, 1080), 2.0}};
    const QList<ScreenTarget> two{one.first(), hidpi.first()};
    const std::pair<const char *, QList<ScreenTarget>> layouts[] = {
        {"worker: job, 1920x1080", one},
        {"worker: job, 3840x2160 (1920x1080@2)", hidpi},
        {"worker: job, both screens", two},
    };
    for (const auto &[title, targets] : layouts) {
        walker.reset(info.dirImage(), PicturePosition{});
        std::vector<double> ms;
        for (int i = 0; i < std::min(changes, 10); ++i) {
            timer.start();
            const PreparedPicture prepared = ShowJob::prepare(walker, targets, nullptr);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (prepared.kind != PreparedPicture::Kind::Picture
                || prepared.screens.size() != targets.size()) {
                std::fputs("the job found no picture\n", stderr);
                return 1;
            }
        }
        report(title, stats(ms));
    }
    return 0;
}
