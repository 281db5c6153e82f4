#include "decoder/JpegDecoder.h"

#include "decoder/ExifOrientation.h"
#include "decoder/Placement.h"
#include "decoder/StripResampler.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

constexpr size_t ReadChunk = 64 * 1024;
constexpr int GreyLevel = 128; // what libjpeg shows where data is missing
// libjpeg's own small buffers (Huffman tables, one MCU row, sample rows) on top of the
// coefficients: a few MB even 65500 pixels wide.
constexpr qint64 LibjpegHeadroom = qint64(64) << 20;

// Everything one decode needs. It lives outside the frame that calls setjmp, so a longjmp
// out of libjpeg skips no destructor; libjpeg's callbacks find it through client_data.
struct Job
{
    explicit Job(const JpegDecoder::Request &r) : request(r) {}
    ~Job()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    void fail(JpegDecoder::Failure failure, const QString &detail = QString())
    {
        if (out.failure == JpegDecoder::Failure::None) {
            out.failure = failure;
            out.detail = detail;
        }
    }
    bool cancelled() const
    {
        return request.cancel && request.cancel->load(std::memory_order_relaxed);
    }
    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&cinfo); }

    bool plan();
    void placeOnLargestArea(QSize stored);
    bool chooseColourSpace();
    bool prepare();
    void take(int rows);
    void finish();

    const JpegDecoder::Request &request;
    JpegDecoder::Outcome out;

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    jpeg_progress_mgr progress{};
    jpeg_source_mgr source{};
    bool created = false;

    int fd = -1;
    std::vector<JOCTET> readBuffer;
    int readError = 0;
    bool dataEnded = false;
    bool endSupplied = false; // the data ran out and libjpeg got an end marker of ours

    std::vector<uchar> exif = std::vector<uchar>(65535);
    bool exifSeen = false;

    bool decodeNeeded = false;
    QSize target; // placed size, as stored
    bool cmyk = false;
    std::vector<uchar> strip;
    std::vector<JSAMPROW> rows;
    std::vector<uchar> rgbRow;
    std::unique_ptr<StripResampler> resampler;
};

Job *jobOf(j_common_ptr cinfo) { return static_cast<Job *>(cinfo->client_data); }
Job *jobOf(j_decompress_ptr cinfo) { return static_cast<Job *>(cinfo->client_data); }

// --- libjpeg callbacks -------------------------------------------------------------------

[[noreturn]] void onError(j_common_ptr cinfo)
{
    Job *job = jobOf(cinfo);
    char text[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, text);
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        job->fail(JpegDecoder::Failure::TooLarge); // over max_memory_to_use
    else if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
        job->fail(JpegDecoder::Failure::OutOfMemory);
    else
        job->fail(JpegDecoder::Failure::Damaged, QString::fromLatin1(text));
    std::longjmp(job->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace output
    Job *job = jobOf(cinfo);
    ++job->out.warnings;
    const int code = cinfo->err->msg_code;
    // The file ending (JWRN_JPEG_EOF, from our source) is no harm by itself: libjpeg reads
    // ahead, and a file that lacks only its end marker has every pixel. It matters when a scan
    // then needs more data than there is, which libjpeg says as hitting our end marker.
    if (code == JWRN_HIT_MARKER) {
        // A restart marker lets libjpeg pick up again; any other marker ends the scan.
        const int marker = job->cinfo.unread_marker;
        if (marker < JPEG_RST0 || marker > JPEG_RST0 + 7)
            job->dataEnded = true;
        // The end marker we put in after the last byte, met while a scan still needed data:
        // the file was cut in the middle of the picture. (A file that lacks only its own end
        // marker never gets here: every scan had all it needed.)
        if (job->endSupplied && marker == JPEG_EOI)
            job->out.dataRanOut = true;
    }
}

void onProgress(j_common_ptr cinfo)
{
    Job *job = jobOf(cinfo);
    if (job->cancelled()) {
        job->fail(JpegDecoder::Failure::Cancelled);
        std::longjmp(job->jump, 1);
    }
    if (job->cinfo.input_scan_number > JpegDecoder::MaxScans) {
        job->fail(JpegDecoder::Failure::Damaged, QStringLiteral("too many scans"));
        std::longjmp(job->jump, 1);
    }
}

void warnEnd(j_decompress_ptr cinfo)
{
    jobOf(cinfo)->endSupplied = true;
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    cinfo->err->emit_message(reinterpret_cast<j_common_ptr>(cinfo), -1);
}

// At the end of the data libjpeg gets an end marker: it then shows what it has.
const JOCTET EndMarker[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillFromFile(j_decompress_ptr cinfo)
{
    Job *job = jobOf(cinfo);
    ssize_t n;
    do {
        n = ::read(job->fd, job->readBuffer.data(), job->readBuffer.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        job->source.next_input_byte = job->readBuffer.data();
        job->source.bytes_in_buffer = size_t(n);
        return TRUE;
    }
    if (n < 0)
        job->readError = errno;
    warnEnd(cinfo);
    job->source.next_input_byte = EndMarker;
    job->source.bytes_in_buffer = sizeof EndMarker;
    return TRUE;
}

boolean fillFromMemory(j_decompress_ptr cinfo)
{
    // All of it was there from the start: asking for more means it ended early.
    Job *job = jobOf(cinfo);
    warnEnd(cinfo);
    job->source.next_input_byte = EndMarker;
    job->source.bytes_in_buffer = sizeof EndMarker;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr *src = cinfo->src;
    if (count <= 0)
        return;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        src->fill_input_buffer(cinfo); // never suspends
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

int nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *src = cinfo->src;
    if (src->bytes_in_buffer == 0)
        src->fill_input_buffer(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// APP1 segments are read here rather than saved by libjpeg: saved markers are kept in memory
// all at once, and a file may hold any number of them. Only the first EXIF one is kept.
boolean readApp1(j_decompress_ptr cinfo)
{
    Job *job = jobOf(cinfo);
    long length = nextByte(cinfo) << 8;
    length += nextByte(cinfo);
    length -= 2;
    if (length > 0 && !job->exifSeen) {
        const long kept = std::min(length, long(job->exif.size()));
        for (long i = 0; i < kept; ++i)
            job->exif[size_t(i)] = uchar(nextByte(cinfo));
        length -= kept;
        if (kept >= 6 && std::memcmp(job->exif.data(), "Exif\0\0", 6) == 0) {
            job->exifSeen = true;
            job->out.orientation = ExifOrientation::fromApp1(job->exif.data(), kept);
        }
    }
    skipInput(cinfo, length);
    return TRUE;
}

// --- the decode --------------------------------------------------------------------------

qint64 coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    // As libjpeg sizes its whole-image coefficient arrays: blocks rounded up to the sampling
    // factors, 64 coefficients of 2 bytes each.
    qint64 total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const qint64 h = std::max(1, comp.h_samp_factor), v = std::max(1, comp.v_samp_factor);
        const qint64 cols = (qint64(comp.width_in_blocks) + h - 1) / h * h;
        const qint64 rowsOfBlocks = (qint64(comp.height_in_blocks) + v - 1) / v * v;
        total += cols * rowsOfBlocks * qint64(DCTSIZE2 * sizeof(JCOEF));
    }
    return total;
}

// The picture goes to the display area where it shows largest; the first wins a tie.
void Job::placeOnLargestArea(QSize stored)
{
    out.uprightSize = ExifOrientation::uprightSize(stored, out.orientation);
    out.placement = Placement::place(out.uprightSize.width(), out.uprightSize.height(),
                                     request.displayArea.width(), request.displayArea.height());
    for (qsizetype i = 0; i < request.displayAreas.size(); ++i) {
        const QSize area = request.displayAreas.at(i);
        const QRect placed = Placement::place(out.uprightSize.width(), out.uprightSize.height(),
                                              area.width(), area.height());
        const qint64 pixels = qint64(placed.width()) * placed.height();
        if (i == 0 || pixels > qint64(out.placement.width()) * out.placement.height()) {
            out.placement = placed;
            out.areaIndex = int(i);
        }
    }
}

bool Job::chooseColourSpace()
{
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        return true;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        return true;
    case JCS_CMYK:
    case JCS_YCCK: // libjpeg turns YCCK into CMYK
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        return true;
    default:
        fail(JpegDecoder::Failure::Damaged, QStringLiteral("unknown colour space"));
        return false;
    }
}

// libjpeg scales by 1/2, 1/4 and 1/8 on its fast (SIMD) paths while it decodes; the other
// steps of M/8 run through plain C. Take the smallest fast scale that still gives 9/10 of
// the placed size and let the resampler do the rest: a 6000x4000 photo for a 1080-high
// screen decodes at 1/4 (1500x1000) and is brought to 1620x1080.
int fastScaleDenominator(QSize stored, QSize target)
{
    for (int d = 8; d > 1; d /= 2) {
        if (qint64(stored.width() / d) * 10 >= qint64(target.width()) * 9
            && qint64(stored.height() / d) * 10 >= qint64(target.height()) * 9)
            return d;
    }
    return 1;
}

bool Job::plan()
{
    const QSize stored(int(cinfo.image_width), int(cinfo.image_height));
    placeOnLargestArea(stored);
    if (out.placement.isEmpty())
        return true; // nothing of it would show

    out.multiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    if (out.multiScan) {
        out.coefficientBytes = coefficientBytes(cinfo);
        if (out.coefficientBytes > request.coefficientLimit) {
            fail(JpegDecoder::Failure::TooLarge);
            return false;
        }
    }
    if (!chooseColourSpace())
        return false;

    target = ExifOrientation::swapsSides(out.orientation) ? out.placement.size().transposed()
                                                          : out.placement.size();
    const int denominator = fastScaleDenominator(stored, target);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    out.scaleDenominator = denominator;
    decodeNeeded = true;
    return true;
}

bool Job::prepare()
{
    const QSize from(int(cinfo.output_width), int(cinfo.output_height));
    out.decodedSize = from;
    out.image = QImage(out.placement.size(), QImage::Format_RGB32);
    if (out.image.isNull()) {
        fail(JpegDecoder::Failure::OutOfMemory);
        return false;
    }
    const int channels = cinfo.out_color_components == 1 ? 1 : 3;
    resampler = std::make_unique<StripResampler>(from, target, channels, out.image,
                                                 out.orientation);
    const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.out_color_components);
    strip.resize(stride * JpegDecoder::StripRows);
    rows.resize(JpegDecoder::StripRows);
    for (int i = 0; i < JpegDecoder::StripRows; ++i)
        rows[size_t(i)] = strip.data() + stride * size_t(i);
    if (cmyk)
        rgbRow.resize(size_t(cinfo.output_width) * 3);
    out.workingBytes = qint64(strip.size() + rgbRow.size() + readBuffer.size() + exif.size())
        + resampler->workingBytes();
    return true;
}

void Job::take(int count)
{
    const size_t width = cinfo.output_width;
    for (int i = 0; i < count; ++i) {
        const uchar *row = rows[size_t(i)];
        if (cmyk) {
            // Photoshop writes CMYK inverted (and says so in its Adobe marker); plain CMYK
            // holds ink amounts.
            const bool inverted = cinfo.saw_Adobe_marker;
            uchar *rgb = rgbRow.data();
            for (size_t x = 0; x < width; ++x, row += 4, rgb += 3) {
                int c = row[0], m = row[1], y = row[2], k = row[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                rgb[0] = uchar((c * k + 127) / 255);
                rgb[1] = uchar((m * k + 127) / 255);
                rgb[2] = uchar((y * k + 127) / 255);
            }
            row = rgbRow.data();
        }
        resampler->addRow(row);
    }
}

void Job::finish()
{
    if (resampler->rowsIn() < int(cinfo.output_height)) {
        out.cutShort = true;
        resampler->finishEarly(GreyLevel);
    }
}

// The frame that calls setjmp holds no C++ object: all state is in *job.
bool runLibjpeg(Job *job)
{
    if (setjmp(job->jump))
        return false;

    job->cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = onError;
    job->errors.emit_message = onMessage;
    job->cinfo.client_data = job;
    jpeg_CreateDecompress(&job->cinfo, JPEG_LIB_VERSION, sizeof job->cinfo);
    job->created = true;
    job->cinfo.mem->max_memory_to_use = long(job->request.coefficientLimit + LibjpegHeadroom);
    job->cinfo.src = &job->source;
    job->progress.progress_monitor = onProgress;
    job->cinfo.progress = &job->progress;
    jpeg_set_marker_processor(&job->cinfo, JPEG_APP0 + 1, readApp1);

    jpeg_read_header(&job->cinfo, TRUE); // errors out on a file without a picture
    if (!job->plan())
        return false;
    if (!job->decodeNeeded)
        return true;
    jpeg_calc_output_dimensions(&job->cinfo);
    if (!job->prepare())
        return false;

    // A multi-scan file is read whole into coefficients here.
    jpeg_start_decompress(&job->cinfo);
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        if (job->cancelled()) {
            job->fail(JpegDecoder::Failure::Cancelled);
            return false;
        }
        int filled = 0;
        while (filled < JpegDecoder::StripRows
               && job->cinfo.output_scanline < job->cinfo.output_height) {
            const JDIMENSION got = jpeg_read_scanlines(&job->cinfo, job->rows.data() + filled,
                                                       JDIMENSION(JpegDecoder::StripRows - filled));
            if (got == 0)
                break;
            filled += int(got);
        }
        if (filled == 0)
            break;
        job->take(filled);
        // In a single scan nothing follows the end of the data but grey: stop here rather
        // than decode a claimed 65500 x 65500 of nothing.
        if (job->dataEnded && !job->out.multiScan)
            break;
    }
    job->finish();
    // The rest of the file (trailing markers) is of no interest: no jpeg_finish_decompress.
    return true;
}

JpegDecoder::Outcome run(std::unique_ptr<Job> job)
{
    job->source.init_source = initSource;
    job->source.skip_input_data = skipInput;
    job->source.resync_to_restart = jpeg_resync_to_restart;
    job->source.term_source = termSource;
    const bool ok = runLibjpeg(job.get());
    if (job->readError != 0)
        job->fail(JpegDecoder::Failure::ReadError, QString::fromLocal8Bit(std::strerror(job->readError)));
    if (!ok || job->out.failure != JpegDecoder::Failure::None) {
        job->resampler.reset(); // refers to the image
        job->out.image = QImage();
    }
    return std::move(job->out);
}

bool startsLikeJpeg(const uchar *data, qsizetype size, JpegDecoder::Outcome &out)
{
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return true;
    out.failure = JpegDecoder::Failure::NotJpeg;
    if (const char *format = JpegDecoder::otherFormat(data, size))
        out.detail = QString::fromLatin1(format);
    return false;
}

} // namespace

const char *JpegDecoder::otherFormat(const uchar *data, qsizetype size)
{
    const auto has = [data, size](qsizetype at, const char *bytes, qsizetype length) {
        return size >= at + length && std::memcmp(data + at, bytes, size_t(length)) == 0;
    };
    if (has(0, "\x89PNG\r\n\x1a\n", 8))
        return "PNG";
    if (has(0, "GIF87a", 6) || has(0, "GIF89a", 6))
        return "GIF";
    if (has(0, "RIFF", 4) && has(8, "WEBP", 4))
        return "WebP";
    if (has(0, "II*\0", 4) || has(0, "MM\0*", 4))
        return "TIFF";
    if (has(0, "BM", 2) && has(6, "\0\0\0\0", 4))
        return "BMP";
    if (has(4, "ftypavif", 8))
        return "AVIF";
    if (has(4, "ftypheic", 8) || has(4, "ftypheix", 8) || has(4, "ftypmif1", 8))
        return "HEIF";
    if (has(0, "\xff\x0a", 2) || has(0, "\0\0\0\x0cJXL \r\n\x87\n", 12))
        return "JPEG XL";
    return nullptr;
}

JpegDecoder::Outcome JpegDecoder::decodeFile(int fd, const Request &request)
{
    auto job = std::make_unique<Job>(request);
    job->fd = fd;
    job->readBuffer.resize(ReadChunk);
    // The first bytes tell a JPEG from another format before libjpeg sees anything.
    size_t have = 0;
    while (have < 16) {
        const ssize_t n = ::read(fd, job->readBuffer.data() + have, job->readBuffer.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            job->fail(Failure::ReadError, QString::fromLocal8Bit(std::strerror(errno)));
            return std::move(job->out);
        }
        if (n == 0)
            break;
        have += size_t(n);
    }
    if (!startsLikeJpeg(job->readBuffer.data(), qsizetype(have), job->out))
        return std::move(job->out);
    job->source.next_input_byte = job->readBuffer.data();
    job->source.bytes_in_buffer = have;
    job->source.fill_input_buffer = fillFromFile;
    return run(std::move(job));
}

JpegDecoder::Outcome JpegDecoder::decodeMemory(const uchar *data, qsizetype size,
                                               const Request &request)
{
    auto job = std::make_unique<Job>(request);
    if (!startsLikeJpeg(data, size, job->out))
        return std::move(job->out);
    job->source.next_input_byte = data;
    job->source.bytes_in_buffer = size_t(size);
    job->source.fill_input_buffer = fillFromMemory;
    return run(std::move(job));
}
