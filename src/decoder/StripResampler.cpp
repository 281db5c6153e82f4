/*
 * Scales a picture that arrives one row at a time, top to bottom, and writes the result into an
 * image turned by its EXIF orientation. The constructor works out which source columns and rows
 * feed each output pixel and with what weights. Each addRow filters its row across, adds it to the
 * output rows still gathering, and emits those that are complete through emitRow. If the source
 * stops short, finishEarly fills in the rest. Unfinished rows live in a ring of slots, so the
 * whole source is never held.
 */
#include "decoder/StripResampler.h"

#include "decoder/ExifOrientation.h"

#include <algorithm>
#include <cmath>

StripResampler::StripResampler(const QSize &from, const QSize &to, int channels,
                               QImage &upright, int orientation)
    : m_from(from), m_to(to), m_channels(channels), m_upright(upright),
      m_orientation(orientation), m_rowValues(qsizetype(to.width()) * channels)
{
    makeTaps(from.width(), to.width(), m_colTaps, m_colWeights);
    makeTaps(from.height(), to.height(), m_rowTaps, m_rowWeights);
    m_filtered.resize(size_t(m_rowValues));

    // The most output rows that gather from one source row at a time: the ring's size.
    // Row y opens at its first source and closes after its last; both only grow with y.
    int oldest = 0;
    for (int y = 0; y < to.height(); ++y) {
        const Taps &t = m_rowTaps[size_t(y)];
        while (m_rowTaps[size_t(oldest)].first + m_rowTaps[size_t(oldest)].count <= t.first)
            ++oldest;
        // For 4 source rows to 2, the output rows gather from 0-2 and 1-3; they overlap, so two
        // slots are needed.
        m_slots = std::max(m_slots, y - oldest + 1);
    }
    m_open.resize(size_t(m_slots) * size_t(m_rowValues));
    m_gathered.resize(size_t(m_slots));
}

// Builds a triangle filter for one axis, its weights for each output position adding up to 1.
// Scaling 4 to 2 gives scale and radius 2; output 0 has its centre at 0.5 and takes sources 0, 1
// and 2 with 0.75, 0.75 and 0.25, divided by 1.75.
void StripResampler::makeTaps(int from, int to, std::vector<Taps> &taps,
                              std::vector<float> &weights)
{
    const double scale = double(from) / double(to);
    // Never below 1, so that enlarging still blends neighbouring sources instead of leaving gaps
    // between them.
    const double radius = std::max(1.0, scale);
    taps.resize(size_t(to));
    weights.clear();
    weights.reserve(size_t(to) * size_t(std::ceil(2 * radius) + 1));
    for (int x = 0; x < to; ++x) {
        const double centre = (x + 0.5) * scale - 0.5;
        // Sources exactly one radius away would weigh nothing, so both ends are left out; at the
        // picture's edges the range is clipped and the division by sum makes up for it.
        const int lo = std::max(0, int(std::floor(centre - radius)) + 1);
        const int hi = std::min(from - 1, int(std::ceil(centre + radius)) - 1);
        const size_t start = weights.size();
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double w = 1.0 - std::abs(i - centre) / radius;
            weights.push_back(float(std::max(0.0, w)));
            sum += weights.back();
        }
        // The nearest source lies within half a pixel of the centre, so the sum is positive.
        for (size_t i = start; i < weights.size(); ++i)
            weights[i] = float(weights[i] / sum);
        taps[size_t(x)] = {lo, hi - lo + 1, int(start)};
    }
}

// Shrinks one source row to the output width, leaving unrounded floats in m_filtered for addRow.
// Any channel count but 3 is read as one byte per pixel.
void StripResampler::filterRow(const uchar *row)
{
    float *out = m_filtered.data();
    const int width = m_to.width();
    if (m_channels == 3) {
        for (int x = 0; x < width; ++x) {
            const Taps &t = m_colTaps[size_t(x)];
            const float *w = m_colWeights.data() + t.weights;
            const uchar *p = row + qsizetype(t.first) * 3;
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < t.count; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out += 3;
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const Taps &t = m_colTaps[size_t(x)];
            const float *w = m_colWeights.data() + t.weights;
            const uchar *p = row + t.first;
            float v = 0;
            for (int k = 0; k < t.count; ++k)
                v += w[k] * p[k];
            out[x] = v;
        }
    }
}

void StripResampler::addRow(const uchar *row)
{
    // Counts every row offered, as this number is the row's position in the source; surplus rows
    // are ignored.
    const int r = m_rowsIn++;
    if (r >= m_from.height() || m_nextOut >= m_to.height())
        return;
    filterRow(row);

    // Open every output row whose sources start here.
    while (m_nextOpen < m_to.height() && m_rowTaps[size_t(m_nextOpen)].first <= r) {
        // The slot last held an output row that has since been emitted, so its old sums must be
        // cleared first.
        std::fill_n(slot(m_nextOpen), m_rowValues, 0.0f);
        m_gathered[size_t(m_nextOpen % m_slots)] = 0;
        ++m_nextOpen;
    }
    for (int y = m_nextOut; y < m_nextOpen; ++y) {
        const Taps &t = m_rowTaps[size_t(y)];
        if (r >= t.first + t.count)
            continue;
        const float w = m_rowWeights[size_t(t.weights + (r - t.first))];
        float *acc = slot(y);
        const float *src = m_filtered.data();
        for (qsizetype i = 0; i < m_rowValues; ++i)
            acc[i] += w * src[i];
        // Reaches about 1 once all sources are in; finishEarly uses it for rows that never get
        // that far.
        m_gathered[size_t(y % m_slots)] += w;
    }
    // Rows whose last source this was are complete.
    while (m_nextOut < m_nextOpen) {
        const Taps &t = m_rowTaps[size_t(m_nextOut)];
        if (t.first + t.count - 1 > r)
            break;
        // Rows finish in order, as their last source only grows with y, so the loop can stop at
        // the first incomplete one.
        emitRow(m_nextOut, slot(m_nextOut), 1.0f);
        ++m_nextOut;
    }
}

// A row that received some of its sources is divided by the weight it gathered, so it keeps its
// brightness: with 0.25 gathered, the sums are multiplied by 4. Rows that received nothing get the
// fill level.
void StripResampler::finishEarly(int fill)
{
    const std::vector<float> grey(static_cast<size_t>(m_rowValues), static_cast<float>(fill));
    for (; m_nextOut < m_to.height(); ++m_nextOut) {
        // Slots of rows not yet opened may hold another row's totals, hence the check against
        // m_nextOpen.
        const float seen = m_nextOut < m_nextOpen ? m_gathered[size_t(m_nextOut % m_slots)] : 0;
        if (seen > 0)
            emitRow(m_nextOut, slot(m_nextOut), 1.0f / seen);
        else
            emitRow(m_nextOut, grey.data(), 1.0f);
    }
    m_nextOpen = m_nextOut;
}

// Rounds and stores one finished row. y and the values follow the stored picture; traceRow gives
// the starting pixel and the step that lay them out upright.
void StripResampler::emitRow(int y, const float *values, float scale)
{
    // Start and step count 32-bit pixels, so the bytes per line are divided by 4.
    const auto trace = ExifOrientation::traceRow(m_orientation, m_to, y,
                                                 m_upright.bytesPerLine() / 4);
    QRgb *first = reinterpret_cast<QRgb *>(m_upright.bits());
    QRgb *p = first + trace.start;
    // Adding 0.5 before the cut to int rounds to nearest: 127.6 becomes 128.
    const auto level = [scale](float v) {
        return int(std::clamp(v * scale + 0.5f, 0.0f, 255.0f));
    };
    const int width = m_to.width();
    if (m_channels == 3) {
        for (int x = 0; x < width; ++x, p += trace.step, values += 3)
            *p = qRgb(level(values[0]), level(values[1]), level(values[2]));
    } else {
        for (int x = 0; x < width; ++x, p += trace.step) {
            const int v = level(values[x]);
            *p = qRgb(v, v, v);
        }
    }
}

// Counts the elements in use, not the vectors' spare capacity, and leaves out the output image.
qsizetype StripResampler::workingBytes() const
{
    return qsizetype((m_filtered.size() + m_open.size() + m_gathered.size() + m_colWeights.size()
                      + m_rowWeights.size()) * sizeof(float)
                     + (m_colTaps.size() + m_rowTaps.size()) * sizeof(Taps));
}
