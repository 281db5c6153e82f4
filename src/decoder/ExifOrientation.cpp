#include "decoder/ExifOrientation.h"

namespace ExifOrientation {

namespace {

// Reads the TIFF structure of an EXIF segment in its own byte order, never past its end.
class TiffReader
{
public:
    TiffReader(const uchar *data, qsizetype size) : m_data(data), m_size(size) {}

    bool setByteOrder()
    {
        if (m_size < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return false;
        return u16(2) == 42;
    }

    bool has(quint64 offset, quint64 length) const
    {
        return offset <= quint64(m_size) && length <= quint64(m_size) - offset;
    }

    // Callers check has() first.
    quint16 u16(quint64 at) const
    {
        const uchar *p = m_data + at;
        return m_little ? quint16(p[0] | (p[1] << 8)) : quint16((p[0] << 8) | p[1]);
    }
    quint32 u32(quint64 at) const
    {
        const quint32 a = u16(at), b = u16(at + 2);
        return m_little ? (a | (b << 16)) : ((a << 16) | b);
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    bool m_little = true;
};

} // namespace

int fromApp1(const uchar *data, qsizetype size)
{
    static constexpr char Signature[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
    if (!data || size < 6 + 8)
        return 1;
    for (int i = 0; i < 6; ++i) {
        if (data[i] != uchar(Signature[i]))
            return 1;
    }
    TiffReader tiff(data + 6, size - 6);
    if (!tiff.setByteOrder())
        return 1;

    const quint64 ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2))
        return 1;
    const quint64 entries = tiff.u16(ifd);
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 entry = ifd + 2 + i * 12;
        if (!tiff.has(entry, 12))
            return 1; // the count lied: what is missing holds nothing
        if (tiff.u16(entry) != 0x0112)
            continue;
        // SHORT, one value, stored in the first two bytes of the value field.
        if (tiff.u16(entry + 2) != 3 || tiff.u32(entry + 4) != 1)
            return 1;
        const int value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

RowTrace traceRow(int orientation, const QSize &stored, int y, qsizetype stride)
{
    const qsizetype w = stored.width(), h = stored.height();
    // Upright pixel (column c, row r) lies at r * stride + c.
    switch (orientation) {
    case 2: // mirrored left to right
        return {y * stride + (w - 1), -1};
    case 3: // turned half round
        return {(h - 1 - y) * stride + (w - 1), -1};
    case 4: // mirrored top to bottom
        return {(h - 1 - y) * stride, 1};
    case 5: // mirrored along the main diagonal: stored (x, y) -> upright (y, x)
        return {y, stride};
    case 6: // stored sideways, turned a quarter clockwise to stand: (x, y) -> (h-1-y, x)
        return {h - 1 - y, stride};
    case 7: // mirrored along the other diagonal: (x, y) -> (h-1-y, w-1-x)
        return {(w - 1) * stride + (h - 1 - y), -stride};
    case 8: // turned a quarter counter-clockwise: (x, y) -> (y, w-1-x)
        return {(w - 1) * stride + y, -stride};
    default:
        return {y * stride, 1};
    }
}

} // namespace ExifOrientation
