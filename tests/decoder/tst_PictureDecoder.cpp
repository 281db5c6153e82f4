/*
 * Runs the JPEG decoder on pictures encoded at run time and checks sizes, colours, error texts and
 * memory figures. Tests of PictureDecoder::decode() write their bytes into one temporary directory
 * and pass the path, while decodeData() and decodeMemory() take the bytes directly; the latter
 * returns an Outcome with the scale, warnings and buffer sizes. Pictures are painted as four
 * coloured quadrants, so a wrong turn or colour conversion shows at four sample points. The two
 * levels differ on a file that is cut short: decodeMemory() returns the partial picture,
 * decodeData() an error.
 */
#include "core/PathBytes.h"
#include "decoder/JpegDecoder.h"
#include "decoder/PictureDecoder.h"
#include "JpegFixture.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>

#ifdef Q_OS_WIN
#include "HeldFile.h"
#else
#include <sys/stat.h>
#endif

using namespace JpegFixture;

// Lets Options be a column type in the test tables. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(JpegFixture::Options)

namespace {

// Each member is a place in the upright picture, and its value is the stored quadrant expected
// there.
struct Corners
{
    Quadrant topLeft, topRight, bottomLeft, bottomRight;
};

// The colour at the middle of each quadrant of the upright picture, against what the stored
// quadrants should have become. Says which one is off.
QString cornerMismatch(const QImage &image, const Corners &expected, bool grey = false)
{
    // Sampling at a quarter and three quarters of each side stays as far as possible from the
    // quadrant borders, where chroma subsampling and scaling mix neighbouring colours. A 160x96
    // picture is read at x = 40 and 120, y = 24 and 72.
    const int w = image.width(), h = image.height();
    const struct
    {
        const char *name;
        QPoint at;
        Quadrant want;
    } checks[] = {
        {"top left", {w / 4, h / 4}, expected.topLeft},
        {"top right", {w * 3 / 4, h / 4}, expected.topRight},
        {"bottom left", {w / 4, h * 3 / 4}, expected.bottomLeft},
        {"bottom right", {w * 3 / 4, h * 3 / 4}, expected.bottomRight},
    };
    for (const auto &check : checks) {
        const QRgb got = image.pixel(check.at);
        const QRgb want = quadrantColour(check.want, grey);
        if (!near(got, want)) {
            return QStringLiteral("%1: got %2, expected %3")
                .arg(QLatin1String(check.name), QColor(got).name(), QColor(want).name());
        }
    }
    // An empty string means all four corners match; callers test for that and print the text
    // otherwise.
    return QString();
}

const Corners Upright{TopLeft, TopRight, BottomLeft, BottomRight};

} // namespace

Q_DECLARE_METATYPE(Corners)

// The decoder the show uses: EXIF orientation, colour layouts, damaged and hostile files, and
// memory that stays bounded by what is shown.
class tst_PictureDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots as tests, in this order. A slot whose name ends in _data is
    // not a test itself: it fills the table for the slot of the same name, which then runs once
    // per row.
    void orientation_data();
    void orientation();
    void colourLayouts_data();
    void colourLayouts();
    void rejectedFiles_data();
    void rejectedFiles();
    void notRegularFiles();
    void nameBeyondAscii();
#ifdef Q_OS_WIN
    void pictureHeldOpenWithoutSharing();
#endif
    void truncated_data();
    void truncated();
    void truncatedIsAnError_data();
    void truncatedIsAnError();
    void hostileHeaders_data();
    void hostileHeaders();
    void coefficientCeiling_data();
    void coefficientCeiling();
    void extremeShapes_data();
    void extremeShapes();
    void bigPhoto();
    void cancelled();
    void concurrentDecodes();

private:
    QByteArray writeFile(const QByteArray &name, const QByteArray &content);
    // Shared by the tests and deleted with its content along with the test object. Writing the
    // same name again replaces the earlier file, so a path is good only until its name is reused.
    QTemporaryDir m_dir;
};

// Takes the name as UTF-8 and returns the path in the byte form that decode() expects, or an empty
// array if the file could not be opened or was written only in part. The file is closed on return,
// so what the caller decodes is complete.
QByteArray tst_PictureDecoder::writeFile(const QByteArray &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QByteArray();
    return pathBytes(path);
}

void tst_PictureDecoder::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("display");
    QTest::addColumn<QSize>("placed");
    QTest::addColumn<Corners>("corners"); // which stored quadrant each upright corner shows

    // Indexed by orientation minus one. For orientation 6 the stored bottom left quadrant comes
    // out at the top left and the stored top left one at the top right.
    const Corners turned[] = {
        Upright,
        {TopRight, TopLeft, BottomRight, BottomLeft},  // 2: mirrored left to right
        {BottomRight, BottomLeft, TopRight, TopLeft},  // 3: half round
        {BottomLeft, BottomRight, TopLeft, TopRight},  // 4: mirrored top to bottom
        {TopLeft, BottomLeft, TopRight, BottomRight},  // 5: along the main diagonal
        {BottomLeft, TopLeft, BottomRight, TopRight},  // 6: a quarter clockwise
        {BottomRight, TopRight, BottomLeft, TopLeft},  // 7: along the other diagonal
        {TopRight, BottomRight, TopLeft, BottomLeft},  // 8: a quarter counter-clockwise
    };
    // The two rows of an orientation use opposite byte orders, so every value is read from both
    // little-endian and big-endian EXIF data.
    for (int o = 1; o <= 8; ++o) {
        // Orientations 5 to 8 swap width and height. In the scaled rows 1200x720 shrinks by four
        // to fit 300x300, giving 300x180, or 180x300 when turned.
        const bool sideways = o >= 5;
        // At its own size on a large display...
        QTest::addRow("%d, natural size", o)
            << o << (o % 2 == 0) << QSize(160, 96) << QSize(1920, 1080)
            << (sideways ? QSize(96, 160) : QSize(160, 96)) << turned[o - 1];
        // ...and brought down to a small one: the scale is chosen on the stored sides.
        QTest::addRow("%d, scaled", o)
            << o << (o % 2 == 1) << QSize(1200, 720) << QSize(300, 300)
            << (sideways ? QSize(180, 300) : QSize(300, 180)) << turned[o - 1];
    }
}

void tst_PictureDecoder::orientation()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(QSize, stored);
    QFETCH(QSize, display);
    QFETCH(QSize, placed);
    QFETCH(Corners, corners);

    const QByteArray jpeg = withExifOrientation(encode(stored, quadrants(stored)), orientation,
                                                bigEndian);
    const QByteArray path = writeFile("turned.jpg", jpeg);
    const PictureDecoder::Result result = PictureDecoder::decode(path, display);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The upright size is that of the full picture before any scaling, so it depends on the
    // orientation but not on the display.
    QCOMPARE(result.uprightSize, orientation >= 5 ? stored.transposed() : stored);
    // The placement is the rectangle on the display and the image holds the pixels for it, so both
    // must have the same size.
    QCOMPARE(result.placement.size(), placed);
    QCOMPARE(result.image.size(), placed);
    const QString mismatch = cornerMismatch(result.image, corners);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void tst_PictureDecoder::colourLayouts_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<QSize>("display");

    struct Layout
    {
        const char *name;
        Options options;
    };
    // The options are given by position: colours, progressive, restartRows, subsampled. Reordering
    // the fields of Options would change what these rows encode.
    const Layout layouts[] = {
        {"YCbCr 4:2:0", {}},
        {"YCbCr 4:4:4", {Colours::YCbCr, false, 0, false}},
        {"grey", {Colours::Grey}},
        {"CMYK, Adobe inverted", {Colours::CmykAdobe}},
        {"YCCK, Adobe inverted", {Colours::YcckAdobe}},
        {"CMYK without Adobe marker", {Colours::CmykPlain}},
        {"progressive", {Colours::YCbCr, true}},
        {"progressive grey", {Colours::Grey, true}},
        {"progressive CMYK", {Colours::CmykAdobe, true}},
        {"restart markers", {Colours::YCbCr, false, 1}},
        {"restart markers, progressive", {Colours::YCbCr, true, 2}},
    };
    for (const Layout &layout : layouts) {
        QTest::addRow("%s, natural size", layout.name) << layout.options << QSize(1920, 1080);
        // 480x320 on 160x160: decoded at 1/2 and brought down a further third.
        QTest::addRow("%s, scaled", layout.name) << layout.options << QSize(160, 160);
    }
}

void tst_PictureDecoder::colourLayouts()
{
    QFETCH(Options, options);
    QFETCH(QSize, display);

    const QSize stored(480, 320);
    const bool grey = options.colours == Colours::Grey;
    // The painter and the check below must agree on grey: a grey picture has four grey levels in
    // place of the colours.
    const QByteArray jpeg = encode(stored, quadrants(stored, grey), options);
    JpegDecoder::Request request;
    request.displayArea = display;
    const JpegDecoder::Outcome outcome = JpegDecoder::decodeMemory(
        reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(), request);
    QCOMPARE(outcome.failure, JpegDecoder::Failure::None);
    // These are whole files, so neither a warning nor a cut is acceptable, and only the
    // progressive layouts may be reported as having several scans.
    QCOMPARE(outcome.multiScan, options.progressive);
    QCOMPARE(outcome.warnings, 0);
    QVERIFY(!outcome.cutShort);
    // A display wider than the picture leaves it at its own size, as it is not enlarged. On
    // 160x160 the height is 320 * 160 / 480 = 106.67, which is expected rounded down to 106.
    const QSize placed = display.width() >= stored.width() ? stored : QSize(160, 106);
    QCOMPARE(outcome.image.size(), placed);
    const QString mismatch = cornerMismatch(outcome.image, Upright, grey);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void tst_PictureDecoder::rejectedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // A text ending in an open bracket is only the start of the message: the reason from libjpeg
    // follows it, and its wording is not fixed here.
    QTest::addColumn<QString>("error"); // after "<path>: "

    const QByteArray good = encode(QSize(64, 48), quadrants(QSize(64, 48)));
    // Encodes a small red picture in another format in memory, so the decoder meets genuine PNG
    // and BMP data under a .jpg name.
    const auto saved = [](const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(&buffer, format);
        return bytes;
    };
    const QString notJpeg = QStringLiteral("not a readable JPEG picture");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("the file is empty");
    QTest::newRow("text") << QByteArray("just some words\n") << notJpeg;
    QTest::newRow("one byte") << QByteArray("\xFF", 1) << notJpeg;
    QTest::newRow("PNG") << saved("PNG") << notJpeg + QStringLiteral(" (it is a PNG picture)");
    QTest::newRow("BMP") << saved("BMP") << notJpeg + QStringLiteral(" (it is a BMP picture)");
    QTest::newRow("GIF") << QByteArray("GIF89a\x08\0\x08\0\0\0\0;", 14)
                         << notJpeg + QStringLiteral(" (it is a GIF picture)");
    QTest::newRow("WebP") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16)
                          << notJpeg + QStringLiteral(" (it is a WebP picture)");
    QTest::newRow("HEIF") << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16)
                          << notJpeg + QStringLiteral(" (it is a HEIF picture)");
    // Starts like a JPEG, then nonsense: libjpeg's own words, no exit().
    QTest::newRow("garbage after SOI") << QByteArray("\xFF\xD8\xFF\x01garbage garbage", 18)
                                       << notJpeg + QStringLiteral(" (");
    // The first 40 bytes hold the start marker, the JFIF segment and part of the first
    // quantisation table, so the data ends inside a segment.
    QTest::newRow("cut inside the header") << good.left(40) << notJpeg + QStringLiteral(" (");
    // Keeps everything before the baseline frame marker and closes it with an end marker: the
    // tables are whole, but no picture is ever declared.
    QTest::newRow("tables only, no frame")
        << good.left(good.indexOf(QByteArray("\xFF\xC0", 2))) + QByteArray("\xFF\xD9", 2)
        << notJpeg + QStringLiteral(" (");
    QTest::newRow("beyond libjpeg's 65500 pixels") << withClaimedSize(good, 65535, 48)
                                                    << notJpeg + QStringLiteral(" (");
}

void tst_PictureDecoder::rejectedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    const QByteArray path = writeFile("bad.jpg", content);
    QVERIFY(!path.isEmpty());
    const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
    const QString expected = pathText(path) + QStringLiteral(": ") + error;
    QVERIFY2(result.error.startsWith(expected), qPrintable(result.error));
    // The expected text already contains the opening bracket. Adding one for the closing bracket
    // and asking for more than that makes sure there is at least one character of explanation
    // between them.
    if (error.endsWith(QLatin1Char('(')))
        QVERIFY2(result.error.endsWith(QLatin1Char(')')) && result.error.size() > expected.size() + 1,
                 qPrintable(result.error));
    else
        QCOMPARE(result.error, expected);
    QVERIFY(result.image.isNull());
}

void tst_PictureDecoder::notRegularFiles()
{
    const QByteArray folder = pathBytes(m_dir.filePath(QStringLiteral("folder.jpg")));
    // A directory with a picture's name: the extension must not be enough to have it read.
    QVERIFY(QDir().mkpath(pathText(folder)));
#ifdef Q_OS_WIN
    const QList<QByteArray> paths{folder};
#else
    // A FIFO has no writer: opening or reading it the ordinary way would block the show.
    const QByteArray fifo = pathBytes(m_dir.filePath(QStringLiteral("fifo.jpg")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const QList<QByteArray> paths{fifo, folder, QByteArray("/dev/null")};
#endif

    for (const QByteArray &path : paths) {
        const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
        QCOMPARE(result.error, pathText(path) + QStringLiteral(": not a regular file"));
    }
    // A path that does not exist is reported differently from one of the wrong kind: the message
    // starts with the failure and ends with the path.
    const PictureDecoder::Result missing =
        PictureDecoder::decode(pathBytes(m_dir.filePath(QStringLiteral("gone.jpg"))),
                               QSize(1920, 1080));
    QCOMPARE(missing.error, QStringLiteral("Cannot open file ") + m_dir.filePath(QStringLiteral("gone.jpg")));
}

void tst_PictureDecoder::nameBeyondAscii()
{
    // Opened by its name in other scripts, and named so in an error.
    const QByteArray name = "\xC3\x85lesund \xE6\x97\xA5\xE6\x9C\xAC.jpg"; // Ålesund 日本.jpg
    // The name goes through writeFile() as UTF-8 and comes back as path bytes, so this covers the
    // conversion in both directions.
    const QByteArray good = writeFile(name, encode(QSize(64, 48), quadrants(QSize(64, 48))));
    QVERIFY(!good.isEmpty());
    const PictureDecoder::Result result = PictureDecoder::decode(good, QSize(1920, 1080));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.image.size(), QSize(64, 48));

    const QByteArray bad = writeFile("\xC3\xA9t\xC3\xA9.jpg", "just some words\n"); // été.jpg
    const PictureDecoder::Result refused = PictureDecoder::decode(bad, QSize(1920, 1080));
    QCOMPARE(refused.error, m_dir.filePath(QString::fromUtf8("\xC3\xA9t\xC3\xA9.jpg"))
                                + QStringLiteral(": not a readable JPEG picture"));
}

#ifdef Q_OS_WIN
void tst_PictureDecoder::pictureHeldOpenWithoutSharing()
{
    // Another program holds the file and lets nobody read it: the show hears why at once.
    const QByteArray path = writeFile("held.jpg", encode(QSize(64, 48), quadrants(QSize(64, 48))));
    HeldFile held(pathText(path), HeldFile::Sharing::Nothing);
    // Without this check a hold that never took effect would look like a fault of the decoder.
    QVERIFY(held.isHeld());
    const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
    // Let go before the comparison, because a failing QCOMPARE leaves the function at once, and
    // the second decode needs the file free.
    held.release();
    QCOMPARE(result.error, QStringLiteral("Cannot open file ") + pathText(path));
    QVERIFY2(PictureDecoder::decode(path, QSize(1920, 1080)).ok(), "readable once let go");
}
#endif

void tst_PictureDecoder::truncated_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("keepPercent");
    QTest::addColumn<bool>("topShown"); // the top quadrants come out in their colours

    // A baseline file stores its rows from top to bottom, so two thirds of the bytes reach past
    // the top sample points. Where topShown is false the colours there are simply not checked.
    QTest::newRow("baseline, two thirds") << false << 66 << true;
    QTest::newRow("baseline, a third") << false << 33 << false;
    QTest::newRow("progressive, two thirds") << true << 66 << false;
}

// The same kind of damage as in truncated(), but seen through PictureDecoder, which refuses a
// picture that is not all there.
void tst_PictureDecoder::truncatedIsAnError_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("cutBytes"); // from the end; -1: cut in the middle
    QTest::addColumn<bool>("readable");

    QTest::newRow("baseline cut in the middle") << false << -1 << false;
    QTest::newRow("progressive cut in the middle") << true << -1 << false;
    // Some writers leave out the end marker: every pixel is there, nothing is wrong to show.
    QTest::newRow("baseline without its end marker") << false << 2 << true;
    QTest::newRow("progressive without its end marker") << true << 2 << true;
    QTest::newRow("whole baseline") << false << 0 << true;
}

void tst_PictureDecoder::truncatedIsAnError()
{
    QFETCH(bool, progressive);
    QFETCH(int, cutBytes);
    QFETCH(bool, readable);

    const QSize stored(320, 240);
    Options options;
    options.progressive = progressive;
    const QByteArray whole = encode(stored, quadrants(stored), options);
    // The cut of two bytes relies on this: the file ends in exactly the end marker, so no picture
    // data goes with it.
    QVERIFY(whole.endsWith("\xff\xd9"));
    const QByteArray data = cutBytes < 0 ? whole.left(whole.size() * 2 / 3)
                                         : whole.left(whole.size() - cutBytes);
    // No file is involved here; the name passed in only serves as the start of the error text.
    const PictureDecoder::Result result = PictureDecoder::decodeData(
        data, QStringLiteral("cut.jpg"), QSize(1920, 1080), JpegDecoder::DefaultCoefficientLimit);
    if (readable) {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.image.size(), stored);
        // The point (200, 220) lies near the bottom of the yellow quadrant. Grey filling of 128
        // would differ from it by about 100 in red, well over the tolerance, so this shows that
        // the last rows were decoded.
        QVERIFY(near(result.image.pixel(stored.width() / 2 + 40, stored.height() - 20),
                     quadrantColour(BottomRight)));
    } else {
        QCOMPARE(result.error, QStringLiteral("cut.jpg: the file ends before the picture does "
                                              "(it is damaged or incomplete)"));
        QVERIFY(result.image.isNull());
    }
}

void tst_PictureDecoder::truncated()
{
    QFETCH(bool, progressive);
    QFETCH(int, keepPercent);
    QFETCH(bool, topShown);

    const QSize stored(320, 240);
    Options options;
    options.progressive = progressive;
    const QByteArray whole = encode(stored, quadrants(stored), options);
    // The percentage is of the file's bytes, headers included, not of its rows.
    const QByteArray cut = whole.left(whole.size() * keepPercent / 100);
    JpegDecoder::Request request;
    request.displayArea = QSize(1920, 1080);
    const JpegDecoder::Outcome outcome = JpegDecoder::decodeMemory(
        reinterpret_cast<const uchar *>(cut.constData()), cut.size(), request);
    // What was decoded is shown, like any viewer does; no error for a short file.
    QCOMPARE(outcome.failure, JpegDecoder::Failure::None);
    // The image keeps its full size however little data there was; the shortage shows only in the
    // warnings and in cutShort.
    QCOMPARE(outcome.image.size(), stored);
    QVERIFY(outcome.warnings > 0);
    QCOMPARE(outcome.cutShort, !progressive); // a progressive file is drawn whole, coarser
    if (topShown) {
        const QImage &image = outcome.image;
        QVERIFY(near(image.pixel(stored.width() / 4, stored.height() / 4), quadrantColour(TopLeft)));
        QVERIFY(near(image.pixel(stored.width() * 3 / 4, stored.height() / 4), quadrantColour(TopRight)));
    }
    // The missing bottom is grey, not left uninitialised.
    if (!progressive)
        QVERIFY(near(outcome.image.pixel(stored.width() / 2, stored.height() - 1), qRgb(128, 128, 128), 8));
}

void tst_PictureDecoder::hostileHeaders_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("side");

    // 65500 is the largest side libjpeg accepts, so these headers pass its own check and the
    // decoder's limits have to deal with them.
    QTest::newRow("baseline 65500") << false << 65500;
    QTest::newRow("progressive 65500") << true << 65500;
    QTest::newRow("baseline 60000") << false << 60000;
    QTest::newRow("progressive 60000") << true << 60000;
}

void tst_PictureDecoder::hostileHeaders()
{
    QFETCH(bool, progressive);
    QFETCH(int, side);

    Options options;
    options.progressive = progressive;
    // Only the size in the frame header changes. The compressed data is still that of a 64x64
    // picture, so the file stays tiny while it claims billions of pixels.
    const QByteArray jpeg = withClaimedSize(encode(QSize(64, 64), quadrants(QSize(64, 64)), options),
                                            side, side);
    QVERIFY(!jpeg.isEmpty());
    JpegDecoder::Request request;
    request.displayArea = QSize(1920, 1080);
    const JpegDecoder::Outcome outcome = JpegDecoder::decodeMemory(
        reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(), request);
    QCOMPARE(outcome.uprightSize, QSize(side, side));
    if (progressive) {
        // Its coefficients alone would take gigabytes: refused from the header.
        QCOMPARE(outcome.failure, JpegDecoder::Failure::TooLarge);
        // At 60000 a side, 4:2:0 has 7500 * 7500 luma blocks and twice 3750 * 3750 chroma blocks;
        // at 128 bytes each that is 10.8 GB. The estimate is reported although the picture is
        // refused.
        QVERIFY(outcome.coefficientBytes > request.coefficientLimit);
        QVERIFY(outcome.image.isNull());
        // The same bytes through a file: the refusal must reach the user as a message that gives
        // the claimed size.
        const QByteArray path = writeFile("huge.jpg", jpeg);
        const PictureDecoder::Result result = PictureDecoder::decode(path, request.displayArea);
        QCOMPARE(result.error, pathText(path)
                     + QStringLiteral(": the picture is too large to show (%1 x %1)").arg(side));
    } else {
        // Decoded at 1/8 in strips into the placed image; the data ends at once, so does
        // the decode, and the rest is grey.
        QCOMPARE(outcome.failure, JpegDecoder::Failure::None);
        // A square on a 1920x1080 display is limited by the height.
        QCOMPARE(outcome.image.size(), QSize(1080, 1080));
        QCOMPARE(outcome.scaleDenominator, 8);
        QVERIFY(outcome.cutShort);
        // Our own buffers: one strip of the decoded width plus the filter, not the picture.
        const qint64 strip = qint64(JpegDecoder::StripRows) * outcome.decodedSize.width() * 3;
        // The allowance on top of the strip is 1 MiB. A 60000 side is 7500 at 1/8, so holding the
        // whole decoded picture would take 7500 * 7500 * 3 bytes, about 169 MB, and fail here.
        QVERIFY2(outcome.workingBytes < strip + (qint64(1) << 20),
                 qPrintable(QString::number(outcome.workingBytes)));
    }
}

void tst_PictureDecoder::coefficientCeiling_data()
{
    QTest::addColumn<bool>("subsampled");
    QTest::addColumn<qint64>("coefficients"); // 128 bytes a block
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("accepted");

    // 640x480: 80x60 luma blocks; 4:2:0 adds two 40x30 chroma planes, 4:4:4 two more 80x60.
    const qint64 subsampled = (80 * 60 + 2 * 40 * 30) * 128;
    // Three full planes of 4800 blocks make 1843200 bytes, twice the 921600 of the 4:2:0 picture.
    // The last row uses the smaller figure as its limit, so the same picture size is accepted or
    // refused by its sampling.
    const qint64 full = 3 * 80 * 60 * 128;
    QTest::newRow("4:2:0 at the ceiling") << true << subsampled << subsampled << true;
    QTest::newRow("4:2:0 a byte over") << true << subsampled << subsampled - 1 << false;
    QTest::newRow("4:4:4 at the ceiling") << false << full << full << true;
    QTest::newRow("4:4:4 over") << false << full << subsampled << false;
}

void tst_PictureDecoder::coefficientCeiling()
{
    QFETCH(bool, subsampled);
    QFETCH(qint64, coefficients);
    QFETCH(qint64, limit);
    QFETCH(bool, accepted);

    Options options;
    // Progressive, because libjpeg must then keep the coefficients of the whole picture until the
    // scans are in, and the limit is about that memory.
    options.progressive = true;
    options.subsampled = subsampled;
    const QSize stored(640, 480);
    const QByteArray jpeg = encode(stored, quadrants(stored), options);
    JpegDecoder::Request request;
    request.displayArea = QSize(1920, 1080);
    request.coefficientLimit = limit;
    const JpegDecoder::Outcome outcome = JpegDecoder::decodeMemory(
        reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(), request);
    // The figure must be exact whether or not the picture is accepted. The limit itself is still
    // allowed; one byte less refuses the picture.
    QCOMPARE(outcome.coefficientBytes, coefficients);
    QCOMPARE(outcome.failure, accepted ? JpegDecoder::Failure::None : JpegDecoder::Failure::TooLarge);
    QCOMPARE(outcome.image.isNull(), !accepted);
}

void tst_PictureDecoder::extremeShapes_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("placed"); // empty: nothing of it would show, nothing decoded

    // Sides are rounded down. Fitting a height of 20000 into 1080 scales by 0.054, so a width of 1
    // becomes 0 and nothing is left to show, while a width of 20 becomes 1.08 and keeps one pixel.
    QTest::newRow("1 x 20000") << QSize(1, 20000) << QSize();
    QTest::newRow("20000 x 1") << QSize(20000, 1) << QSize();
    QTest::newRow("20 x 20000") << QSize(20, 20000) << QSize(1, 1080);
    QTest::newRow("20000 x 20") << QSize(20000, 20) << QSize(1920, 1);
    QTest::newRow("1 x 1") << QSize(1, 1) << QSize(1, 1);
}

void tst_PictureDecoder::extremeShapes()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, placed);

    const QByteArray path = writeFile("thin.jpg", encode(stored, quadrants(stored)));
    const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
    // A picture too thin to show is not an error: the result is ok and keeps the upright size,
    // with an empty placement and no image.
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.uprightSize, stored);
    if (placed.isEmpty()) {
        QVERIFY(result.placement.isEmpty());
        QVERIFY(result.image.isNull());
    } else {
        QCOMPARE(result.placement.size(), placed);
        QCOMPARE(result.image.size(), placed);
    }
}

void tst_PictureDecoder::bigPhoto()
{
    // 96 MP made row by row: the fixture never holds the picture either.
    const QSize stored(12000, 8000);
    const QByteArray path = writeFile("big.jpg", encode(stored, quadrants(stored)));
    QVERIFY(!path.isEmpty());
    const PictureDecoder::Result result = PictureDecoder::decode(path, QSize(1920, 1080));
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The height sets the scale: 1080 / 8000 = 0.135, so 12000 becomes 1620. The 300 columns left
    // over are split evenly, which puts the left edge at 150.
    QCOMPARE(result.placement, QRect(150, 0, 1620, 1080));
    QCOMPARE(result.image.size(), QSize(1620, 1080));
    const QString mismatch = cornerMismatch(result.image, Upright);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // libjpeg's 1/8 gives 1500x1000, within a tenth of 1620x1080: no need to decode at 1/4.
    QFile file(pathText(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Decodes the same bytes once more through JpegDecoder, whose Outcome tells which scale was
    // chosen.
    JpegDecoder::Request request;
    request.displayArea = QSize(1920, 1080);
    const JpegDecoder::Outcome outcome = JpegDecoder::decodeMemory(
        reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), request);
    QCOMPARE(outcome.scaleDenominator, 8);
    QCOMPARE(outcome.decodedSize, QSize(1500, 1000));
}

void tst_PictureDecoder::cancelled()
{
    const QSize stored(800, 600);
    const QByteArray path = writeFile("a.jpg", encode(stored, quadrants(stored)));
    // Set before the decode starts, so the outcome does not depend on timing: the decoder must
    // notice it however fast it is.
    std::atomic_bool cancel{true};
    const PictureDecoder::Result stopped = PictureDecoder::decode(path, QSize(1920, 1080), &cancel);
    QCOMPARE(stopped.error, pathText(path) + QStringLiteral(": cancelled"));
    QVERIFY(stopped.image.isNull());

    // Also while libjpeg reads a progressive file whole, before the first row.
    Options options;
    options.progressive = true;
    const QByteArray progressive = encode(stored, quadrants(stored), options);
    const PictureDecoder::Result stoppedEarly = PictureDecoder::decodeData(
        progressive, QStringLiteral("p.jpg"), QSize(1920, 1080),
        JpegDecoder::DefaultCoefficientLimit, &cancel);
    QCOMPARE(stoppedEarly.error, QStringLiteral("p.jpg: cancelled"));

    // The same path and flag with the flag cleared must work, which shows that passing a flag does
    // no harm by itself and that the file was readable all along.
    cancel = false;
    const PictureDecoder::Result done = PictureDecoder::decode(path, QSize(1920, 1080), &cancel);
    QVERIFY2(done.ok(), qPrintable(done.error));
    QCOMPARE(done.image.size(), stored);
}

void tst_PictureDecoder::concurrentDecodes()
{
    // The show decodes on worker threads: decodes side by side must not disturb each other.
    struct Job
    {
        QByteArray jpeg;
        int orientation;
        QSize display;
    };
    QList<Job> jobs;
    // The remainders by 3, 4 and 8 mix scan type, colours and orientation, and the width grows by
    // 16 each time, so neighbouring jobs differ and a mix-up of their data can show.
    for (int i = 0; i < 16; ++i) {
        const QSize stored(240 + 16 * i, 160);
        Options options;
        options.progressive = i % 3 == 0;
        options.colours = i % 4 == 1 ? Colours::CmykAdobe : Colours::YCbCr;
        const int orientation = i % 8 + 1;
        jobs.append({withExifOrientation(encode(stored, quadrants(stored), options), orientation),
                     orientation, QSize(120 + 40 * (i % 3), 200)});
    }
    // The workers return a text, empty if all is well, instead of using QVERIFY, which returns
    // without a value and so does not fit a lambda that returns a string. blockingMapped() waits
    // for every job, and the checks follow on the test's own thread.
    const QList<QString> problems = QtConcurrent::blockingMapped(jobs, [](const Job &job) {
        const PictureDecoder::Result result =
            PictureDecoder::decodeData(job.jpeg, QStringLiteral("job"), job.display,
                                       JpegDecoder::DefaultCoefficientLimit);
        if (!result.ok())
            return result.error;
        if (result.image.size() != result.placement.size() || result.image.isNull())
            return QStringLiteral("image of the wrong size");
        // Orientations 1 and 6 keep the red quadrant where a quick look finds it.
        const QImage &image = result.image;
        // Red is stored at the top left. Orientation 1 leaves it there and 6 turns it to the top
        // right, hence the different sample points; the other orientations are checked for errors
        // and size only.
        if (job.orientation == 1 && !near(image.pixel(image.width() / 4, image.height() / 4), quadrantColour(TopLeft)))
            return QStringLiteral("colours of another picture");
        if (job.orientation == 6 && !near(image.pixel(image.width() * 3 / 4, image.height() / 4), quadrantColour(TopLeft)))
            return QStringLiteral("colours of another picture");
        return QString();
    });
    for (const QString &problem : problems)
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Runs with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(tst_PictureDecoder)
#include "tst_PictureDecoder.moc"
