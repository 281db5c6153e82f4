#include "JpegHeader.h"

QByteArray JpegHeader::withClaimedSize(const QByteArray &jpeg, int width, int height)
{
    QByteArray out = jpeg;
    qsizetype i = 2;
    while (i + 9 < out.size() && uchar(out[i]) == 0xFF) {
        const uchar marker = uchar(out[i + 1]);
        const int length = (uchar(out[i + 2]) << 8) | uchar(out[i + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            out[i + 5] = char(height >> 8);
            out[i + 6] = char(height & 0xFF);
            out[i + 7] = char(width >> 8);
            out[i + 8] = char(width & 0xFF);
            return out;
        }
        i += 2 + length;
    }
    return QByteArray();
}
