#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>

// Decodes one JPEG with libjpeg-turbo straight to the size it is shown at, upright. Rows come
// from libjpeg in strips at the fast DCT scale nearest above the placed size and are reduced
// into the result as they arrive, so memory is the placed image plus one strip, whatever size
// the header claims. Pictures that libjpeg must hold whole as coefficients (progressive and
// other multi-scan files) are measured from their header and refused above a ceiling.
// Reentrant: every call keeps its state to itself, so decodes may run on several threads.
class JpegDecoder
{
public:
    // What a multi-scan picture may keep inside libjpeg: 400 MiB takes a 100 MP photo with
    // 4:2:0 or 4:2:2 chroma (300 and 380 MiB of coefficients), a 4:4:4 one up to about 70 MP,
    // and keeps out headers that claim tens of thousands of pixels a side (60000 x 60000
    // 4:2:0 would take 10 GB).
    static constexpr qint64 DefaultCoefficientLimit = qint64(400) << 20;
    static constexpr int StripRows = 16;
    // Progressive files of thousands of empty scans would make libjpeg walk every block for
    // each: real encoders write about ten.
    static constexpr int MaxScans = 1000;

    enum class Failure {
        None,
        NotJpeg,     // does not start like a JPEG; detail names another format if known
        Damaged,     // libjpeg refused it; detail holds libjpeg's words
        TooLarge,    // more coefficient memory than the ceiling
        Cancelled,
        ReadError,   // detail holds the system's words
        OutOfMemory,
    };

    struct Request
    {
        QSize displayArea;
        // When not empty, displayArea is left aside: the picture is placed on each of these
        // and decoded for the one where it comes out largest (Outcome::areaIndex), so that one
        // decode serves every screen of a break, the others getting a scaled-down copy.
        QList<QSize> displayAreas;
        qint64 coefficientLimit = DefaultCoefficientLimit;
        const std::atomic_bool *cancel = nullptr; // checked between strips and inside libjpeg
    };

    struct Outcome
    {
        QImage image;      // upright, of placement.size(); null on failure or empty placement
        QRect placement;
        QSize uprightSize; // as the header says, after EXIF orientation
        int areaIndex = 0; // which of Request::displayAreas placement belongs to
        Failure failure = Failure::None;
        QString detail;

        // What the decoder did, for tests and benchmarks.
        int orientation = 1;
        int scaleDenominator = 0; // 0: nothing decoded
        QSize decodedSize;        // libjpeg's output, as stored
        bool multiScan = false;
        qint64 coefficientBytes = 0; // a multi-scan picture's coefficients inside libjpeg
        qint64 workingBytes = 0;     // ours besides the image: strip, source buffer, filter
        bool cutShort = false;       // the data ended before the picture did
        bool dataRanOut = false;     // a scan's coded data stopped part-way
        int warnings = 0;            // libjpeg's complaints about damaged data
    };

    // Reads from an open file descriptor (regular file, at its start).
    static Outcome decodeFile(int fd, const Request &request);
    static Outcome decodeMemory(const uchar *data, qsizetype size, const Request &request);

    // "PNG", "GIF"... when the first bytes belong to another picture format, else nullptr.
    static const char *otherFormat(const uchar *data, qsizetype size);
};
