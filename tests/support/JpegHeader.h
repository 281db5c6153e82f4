#pragma once

#include <QByteArray>

namespace JpegHeader {

// The JPEG with its frame header (baseline, extended or progressive) claiming another size:
// the data stays that of the real picture, so a decoder must not trust the header. Empty when
// no frame header is found.
QByteArray withClaimedSize(const QByteArray &jpeg, int width, int height);

} // namespace JpegHeader
