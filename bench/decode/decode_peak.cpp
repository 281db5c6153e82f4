// Peak memory of one decode for the show's display (1920 x 1080), each case in a fresh child
// process so that one case's peak does not hide another's: a real 12000 x 8000 photo and
// headers that claim far more than their data holds.
//
//   palvora_bench_decode_peak            all cases (needs palvora_bench_decode beside it)
//   palvora_bench_decode_peak --one FILE one decode, prints its peak RSS
#include "decoder/PictureDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

// ru_maxrss is the process's high-water mark, in kilobytes on Linux; it never falls when memory is
// freed, so a second case in the same process would start from the first one's peak.
long peakKb()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Prints one line, "before after text", which main splits on spaces. A picture that fails to
// decode still exits with 0: for the false headers the error text is itself a result to show in
// the table.
int decodeOne(const QByteArray &path)
{
    const long before = peakKb();
    const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
    const long after = peakKb();
    std::printf("%ld %ld %s\n", before, after,
                result.ok() ? qPrintable(QStringLiteral("shown %1x%2").arg(result.image.width()).arg(result.image.height()))
                            : qPrintable(result.error.section(QStringLiteral(": "), 1)));
    return 0;
}

// A small JPEG whose frame header claims another size.
QByteArray claiming(int width, int height, bool progressive)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    // Walks the segments from just after the two-byte start marker. A segment is FF, the marker,
    // then a big-endian length that counts its own two bytes but not the marker, hence the step of
    // 2 + length. The bound keeps i + 8, the last byte touched, inside the array.
    for (qsizetype i = 2; i + 9 < jpeg.size() && uchar(jpeg[i]) == 0xFF;) {
        const uchar marker = uchar(jpeg[i + 1]);
        // C0 opens a baseline frame, C2 a progressive one. After marker, length and a precision
        // byte come height, then width, high byte first: 65500 is written as FF DC.
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
        i += 2 + ((uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]));
    }
    return jpeg;
}

} // namespace

int main(int argc, char *argv[])
{
    // Handled before any application object exists, so the "before" figure stays small.
    if (argc == 3 && QByteArray(argv[1]) == "--one")
        return decodeOne(QByteArray(argv[2]));

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString generator = QCoreApplication::applicationDirPath() + QStringLiteral("/palvora_bench_decode");
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    // Made in another process because Linux keeps ru_maxrss across exec: the 12000 x 8000 image
    // takes 384 MB at 4 bytes a pixel, and growing this process by that could raise every child's
    // starting figure.
    QProcess make;
    make.start(generator, {QStringLiteral("--make-jpeg"), QStringLiteral("12000"),
                           QStringLiteral("8000"), photo});
    if (!make.waitForFinished(-1) || make.exitCode() != 0) {
        std::fputs("cannot make the 12000x8000 photo (palvora_bench_decode)\n", stderr);
        return 1;
    }

    struct Case
    {
        const char *name;
        QString path;
    };
    QList<Case> cases{{"photo 12000x8000, baseline", photo}};
    const struct
    {
        const char *name;
        int w, h;
        bool progressive;
    } headers[] = {
        {"header 65500x65500, baseline", 65500, 65500, false},
        {"header 65500x65500, progressive", 65500, 65500, true},
        {"header 12240x8160 (100 MP 4:2:0), progressive", 12240, 8160, true},
    };
    for (const auto &h : headers) {
        const QString path = dir.filePath(QString::fromLatin1(h.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(claiming(h.w, h.h, h.progressive)) < 0)
            return 1;
        cases.append({h.name, path});
    }

    std::printf("peak RSS of one decode for 1920x1080, each in its own process\n");
    for (const Case &c : cases) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), c.path});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s: the decode process failed\n", c.name);
            return 1;
        }
        // The text after the two numbers may hold spaces itself, so it is joined again from the
        // third field on.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() < 3)
            return 1;
        const long before = fields[0].toLong(), after = fields[1].toLong();
        std::printf("%-48s %6.1f MB peak (%5.1f MB before the decode): %s\n", c.name,
                    after / 1024.0, before / 1024.0, fields.mid(2).join(' ').constData());
    }
    return 0;
}
