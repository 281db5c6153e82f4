#pragma once

#include <QImage>
#include <QSize>

#include <vector>

// Brings a picture to another size while its rows arrive from the decoder, a few at a time, so
// that neither the picture at its decoded size nor a second copy of the result ever exists.
// Each axis is filtered with a tent whose width follows the scale: a downscale averages every
// source pixel under an output pixel (no aliasing on fine detail), a small upscale blends the
// two nearest. Finished rows go straight to their upright place in the target image (EXIF
// orientation), in RGB32.
class StripResampler
{
public:
    // `from`: the decoded size; `to`: the wanted size, both as stored (before turning).
    // `channels`: 1 (grey) or 3 (RGB) bytes a source pixel. `upright` must already have
    // ExifOrientation::uprightSize(to, orientation) and Format_RGB32.
    StripResampler(const QSize &from, const QSize &to, int channels, QImage &upright,
                   int orientation);

    // The next source row: from.width() * channels bytes.
    void addRow(const uchar *row);
    int rowsIn() const { return m_rowsIn; }

    // The source ended early (a cut-short file): rows that saw part of their sources are
    // completed from what they saw, rows that saw nothing get `fill` (grey, 0..255).
    void finishEarly(int fill);

    // Bytes this object holds besides the target image: one filtered row, the open output
    // rows and the filter tables.
    qsizetype workingBytes() const;

private:
    struct Taps
    {
        int first;  // first source index
        int count;
        int weights; // offset into the weight table
    };
    static void makeTaps(int from, int to, std::vector<Taps> &taps, std::vector<float> &weights);
    float *slot(int y) { return m_open.data() + qsizetype(y % m_slots) * m_rowValues; }
    void filterRow(const uchar *row);
    void emitRow(int y, const float *values, float scale);

    QSize m_from, m_to;
    int m_channels;
    QImage &m_upright;
    int m_orientation;

    std::vector<Taps> m_colTaps, m_rowTaps;
    std::vector<float> m_colWeights, m_rowWeights;
    std::vector<float> m_filtered; // the current source row at the target width
    std::vector<float> m_open;     // output rows still gathering sources, in a ring
    std::vector<float> m_gathered; // weight each open row has seen so far
    qsizetype m_rowValues;
    int m_slots = 1;
    int m_rowsIn = 0;
    int m_nextOut = 0;  // first output row not yet written
    int m_nextOpen = 0; // first output row not yet started
};
