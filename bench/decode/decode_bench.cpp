// Times the show's real decode path (PictureDecoder: header, EXIF, placement, decode at the
// placed size) on a 6000 x 4000 JPEG for a 1920 x 1080 display, against libjpeg-turbo's djpeg
// decoding the same file at 1/4 scale, in the same run.
//
//   palvora_bench_decode [runs]                 the comparison (default 15 runs each)
//   palvora_bench_decode --make-jpeg W H FILE   only writes a photo-like test JPEG
#include "decoder/PictureDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// Smooth gradients with fine texture and a little noise: compresses about like a photo, unlike
// a flat colour that libjpeg would decode almost for free.
bool makeJpeg(int width, int height, const QString &path)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int r = x * 255 / width + noise;
            const int g = y * 255 / height + noise;
            const int b = int(128 + 100 * std::sin(x * 0.013) * std::cos(y * 0.021)) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

struct Stats
{
    std::vector<double> values;
    double median() const { return sorted()[values.size() / 2]; }
    double min() const { return sorted().front(); }
    std::vector<double> sorted() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Milliseconds of CPU used so far by this process (all its threads) or by its waited-for
// children. On a shared, busy machine CPU time is steadier than wall time.
double cpuMs(int who)
{
    rusage usage;
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char *argv[])
{
    // Decoding needs no screen: run without a display unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--make-jpeg"))
        return makeJpeg(args.at(2).toInt(), args.at(3).toInt(), args.at(4)) ? 0 : 1;

    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 15;
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::fputs("djpeg not found (package libjpeg-turbo-progs)\n", stderr);
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo-6000x4000.jpg"));
    if (!makeJpeg(6000, 4000, path)) {
        std::fputs("cannot write the test JPEG\n", stderr);
        return 1;
    }
    std::printf("test picture: 6000x4000, %lld bytes\n", QFile(path).size());

    const QByteArray rawPath = QFile::encodeName(path);
    Stats oursWall, oursCpu, theirsWall, theirsCpu;
    QSize placed;
    for (int i = 0; i < runs; ++i) {
        // Alternate the two so that both see the same state of the machine.
        QElapsedTimer timer;
        double cpu = cpuMs(RUSAGE_SELF);
        timer.start();
        const PictureDecoder::Result result = PictureDecoder::decode(rawPath, QSize(1920, 1080));
        oursWall.values.push_back(timer.nsecsElapsed() / 1e6);
        oursCpu.values.push_back(cpuMs(RUSAGE_SELF) - cpu);
        if (!result.ok()) {
            std::fprintf(stderr, "decode failed: %s\n", qPrintable(result.error));
            return 1;
        }
        placed = result.image.size();

        cpu = cpuMs(RUSAGE_CHILDREN);
        timer.restart();
        QProcess process;
        process.start(djpeg, {QStringLiteral("-scale"), QStringLiteral("1/4"),
                              QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fputs("djpeg failed\n", stderr);
            return 1;
        }
        theirsWall.values.push_back(timer.nsecsElapsed() / 1e6);
        theirsCpu.values.push_back(cpuMs(RUSAGE_CHILDREN) - cpu);
    }
    std::printf("%d runs each; milliseconds as median / min\n", runs);
    std::printf("palvora decode+place to %dx%d: wall %.1f / %.1f, cpu %.1f / %.1f\n",
                placed.width(), placed.height(), oursWall.median(), oursWall.min(),
                oursCpu.median(), oursCpu.min());
    std::printf("djpeg -scale 1/4 (whole process):  wall %.1f / %.1f, cpu %.1f / %.1f\n",
                theirsWall.median(), theirsWall.min(), theirsCpu.median(), theirsCpu.min());
    std::printf("ratio (target <= 1.20): wall median %.2f, wall min %.2f, cpu median %.2f\n",
                oursWall.median() / theirsWall.median(), oursWall.min() / theirsWall.min(),
                oursCpu.median() / theirsCpu.median());
    return 0;
}
