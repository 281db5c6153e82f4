#include "decoder/Placement.h"

#include <cmath>

namespace Placement {

int scaledSide(int displaySide, int pictureSide, int otherSide)
{
    // The quotient is rounded to long double first, then the product: the two roundings are
    // what makes 1080 / 1650 * 2200 come out just below 1440.
    const long double quotient = static_cast<long double>(displaySide) / pictureSide;
    const long double product = quotient * otherSide;
    return static_cast<int>(std::trunc(product));
}

int half(int value)
{
    return value / 2; // C++ division truncates toward zero: -361 -> -180
}

QRect FitToWidth(int W, int H, int SW, int SH)
{
    const int width = SW;
    const int height = scaledSide(SW, W, H);
    const int left = 0;
    const int top = half(SH - height);
    return QRect(left, top, width, height);
}

QRect FitToHeight(int W, int H, int SW, int SH)
{
    const int height = SH;
    const int width = scaledSide(SH, H, W);
    const int left = half(SW - width);
    const int top = 0;
    return QRect(left, top, width, height);
}

QRect PlaceLandscape(int W, int H, int SW, int SH)
{
    // Full height, unless that would make the picture wider than the display.
    const int c = scaledSide(SH, H, W);
    if (c > SW)
        return FitToWidth(W, H, SW, SH);
    const int height = SH;
    const int width = c;
    const int top = 0;
    const int left = half(SW - width);
    return QRect(left, top, width, height);
}

QRect PlacePortrait(int W, int H, int SW, int SH)
{
    // Full width, unless that would make the picture taller than the display.
    const int c = scaledSide(SW, W, H);
    if (c > SH)
        return FitToHeight(W, H, SW, SH);
    const int width = SW;
    const int height = c;
    const int left = 0;
    const int top = half(SH - height);
    return QRect(left, top, width, height);
}

QRect place(int W, int H, int SW, int SH)
{
    if (W <= SW && H <= SH) {
        const int height = H;
        const int width = W;
        const int top = half(SH - H);
        const int left = half(SW - W);
        return QRect(left, top, width, height);
    }
    if (W < H)
        return PlacePortrait(W, H, SW, SH);
    return PlaceLandscape(W, H, SW, SH);
}

} // namespace Placement
