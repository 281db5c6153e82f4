/*
 * Makes test JPEGs in memory with libjpeg and patches finished ones. A RowPainter supplies RGB for
 * one row at a time; encode() converts it to the layout the options ask for and hands it straight
 * to the compressor, so a tall picture needs no more pixel memory than a flat one. The with...()
 * functions take finished JPEG bytes and return changed copies, so they are applied to what
 * encode() returned. The quadrant colours serve both the painter and the later checks of decoded
 * pixels through near().
 */
#include "JpegFixture.h"

#include "JpegHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace JpegFixture {

namespace {

// Compressor errors are bugs in the fixture: say so and stop.
[[noreturn]] void fixtureError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, text);
    std::fprintf(stderr, "JpegFixture: libjpeg: %s\n", text);
    std::abort();
}

// Black is what the brightest channel lacks, and the other inks are scaled to the rest. Red (220,
// 30, 30) gives k = 35 and rest = 220, so the inks are (0, 220, 220, 35), as 190 * 255 / 220 is
// 220 in whole numbers; inverted they are stored as (255, 35, 35, 220). Pure black has rest = 0
// and must skip the division.
void toCmyk(const uchar *rgb, uchar *cmyk, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, rgb += 3, cmyk += 4) {
        const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
        const int rest = 255 - k;
        uchar values[4];
        for (int i = 0; i < 3; ++i)
            values[i] = uchar(rest == 0 ? 0 : (rest - rgb[i]) * 255 / rest);
        values[3] = uchar(k);
        for (int i = 0; i < 4; ++i)
            cmyk[i] = inverted ? uchar(255 - values[i]) : values[i];
    }
}

} // namespace

QByteArray encode(const QSize &size, const RowPainter &paint, const Options &options)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = fixtureError;
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);

    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);

    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    const bool cmyk = options.colours == Colours::CmykAdobe || options.colours == Colours::YcckAdobe
        || options.colours == Colours::CmykPlain;
    if (options.colours == Colours::Grey) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    // The defaults are derived from in_color_space, so that must be set before, and they overwrite
    // the compression parameters, so the overrides below must come after.
    jpeg_set_defaults(&cinfo);
    if (options.colours == Colours::YcckAdobe)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (options.colours == Colours::CmykPlain)
        cinfo.write_Adobe_marker = FALSE; // ink amounts as they are, no inversion
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // The defaults give YCbCr luma 2x2 sampling, which makes the chroma 4:2:0. Factors of 1 keep
    // the components at full resolution; this also undoes the 2x2 that YCCK gets, so `subsampled`
    // matters for YCbCr alone.
    if (!options.subsampled || options.colours != Colours::YCbCr) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = options.restartRows;
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<uchar> rgb(size_t(size.width()) * 3);
    std::vector<uchar> row(size_t(size.width()) * size_t(cinfo.input_components));
    const bool adobe = options.colours != Colours::CmykPlain;
    while (cinfo.next_scanline < cinfo.image_height) {
        paint(int(cinfo.next_scanline), rgb.data());
        if (options.colours == Colours::Grey) {
            for (int x = 0; x < size.width(); ++x)
                row[size_t(x)] = rgb[size_t(x) * 3]; // painters give grey as equal channels
        } else if (cmyk) {
            toCmyk(rgb.data(), row.data(), size.width(), adobe);
        } else {
            row = rgb;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and length are final only once compression has finished. The QByteArray makes its
    // own copy, so the buffer libjpeg allocated with malloc can then be freed.
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(length));
    std::free(buffer);
    return out;
}

QByteArray encode(const QImage &image, const Options &options)
{
    // QImage pads its scan lines to a multiple of four bytes, so the painter copies exactly width
    // * 3 bytes and leaves the padding behind.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return encode(rgb.size(),
                  [&rgb](int y, uchar *out) {
                      std::copy_n(rgb.constScanLine(y), rgb.width() * 3, out);
                  },
                  options);
}

QRgb quadrantColour(Quadrant quadrant, bool grey)
{
    if (grey) {
        const int levels[] = {30, 100, 170, 240};
        return qRgb(levels[quadrant], levels[quadrant], levels[quadrant]);
    }
    switch (quadrant) {
    case TopLeft:
        return qRgb(220, 30, 30);  // red
    case TopRight:
        return qRgb(30, 200, 40);  // green
    case BottomLeft:
        return qRgb(30, 40, 220);  // blue
    case BottomRight:
        return qRgb(230, 220, 40); // yellow
    }
    return 0;
}

RowPainter quadrants(const QSize &size, bool grey)
{
    return [size, grey](int y, uchar *rgb) {
        const bool bottom = y >= size.height() / 2;
        for (int x = 0; x < size.width(); ++x, rgb += 3) {
            const bool right = x >= size.width() / 2;
            // Two for the bottom half plus one for the right half gives the enum's order: bottom
            // left is 2 + 0. A side of one pixel has its middle at 0, so that pixel counts as
            // bottom or right.
            const QRgb c = quadrantColour(Quadrant((bottom ? 2 : 0) + (right ? 1 : 0)), grey);
            rgb[0] = uchar(qRed(c));
            rgb[1] = uchar(qGreen(c));
            rgb[2] = uchar(qBlue(c));
        }
    };
}

namespace {

void put16(QByteArray &out, int value, bool bigEndian)
{
    if (bigEndian) {
        out += char(value >> 8);
        out += char(value & 0xFF);
    } else {
        out += char(value & 0xFF);
        out += char(value >> 8);
    }
}

void put32(QByteArray &out, quint32 value, bool bigEndian)
{
    if (bigEndian) {
        put16(out, int(value >> 16), true);
        put16(out, int(value & 0xFFFF), true);
    } else {
        put16(out, int(value & 0xFFFF), false);
        put16(out, int(value >> 16), false);
    }
}

} // namespace

QByteArray withApp1(const QByteArray &jpeg, const QByteArray &payload)
{
    // The length counts its own two bytes but not the marker, and is big-endian whatever the order
    // inside the payload. Its 16 bits leave room for at most 65533 bytes of payload.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray withExifOrientation(const QByteArray &jpeg, int orientation, bool bigEndian)
{
    QByteArray tiff = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    put32(tiff, 8, bigEndian);  // IFD0 right after the header
    put16(tiff, 3, bigEndian);  // three entries, as a camera writes more than one
    // Make (ASCII, 4 bytes inline), Orientation (SHORT), XResolution (RATIONAL, elsewhere)
    put16(tiff, 0x010F, bigEndian);
    put16(tiff, 2, bigEndian);
    put32(tiff, 4, bigEndian);
    tiff += QByteArray("Cam\0", 4);
    put16(tiff, 0x0112, bigEndian);
    put16(tiff, 3, bigEndian);
    put32(tiff, 1, bigEndian);
    // A SHORT takes the first two bytes of the four-byte value field in both byte orders, so the
    // padding follows it.
    put16(tiff, orientation, bigEndian);
    put16(tiff, 0, bigEndian);
    put16(tiff, 0x011A, bigEndian);
    put16(tiff, 5, bigEndian);
    put32(tiff, 1, bigEndian);
    // Where the resolution's two numbers start, counted from the TIFF header: 8 bytes of header, 2
    // of entry count, 3 entries of 12 and 4 for the next-IFD link make 50.
    put32(tiff, 8 + 2 + 3 * 12 + 4, bigEndian);
    put32(tiff, 0, bigEndian); // no next IFD
    put32(tiff, 72, bigEndian);
    put32(tiff, 1, bigEndian);
    return withApp1(jpeg, QByteArray("Exif\0\0", 6) + tiff);
}

QByteArray withClaimedSize(const QByteArray &jpeg, int width, int height)
{
    return JpegHeader::withClaimedSize(jpeg, width, height);
}

bool near(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

} // namespace JpegFixture
