#include "Placement.h"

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

QRect place(int W, int H, int SW, int SH)
{
    int left = 0, top = 0, width = 0, height = 0;
    if (W <= SW && H <= SH) {
        height = H;
        width = W;
        top = half(SH - H);
        left = half(SW - W);
    } else if (W < H) {
        // Portrait: full width unless that makes it taller than the display, then full height.
        const int c = scaledSide(SW, W, H);
        if (c > SH) {
            height = SH;
            width = scaledSide(SH, H, W);
            left = half(SW - width);
            top = 0;
        } else {
            width = SW;
            height = c;
            left = 0;
            top = half(SH - height);
        }
    } else {
        // Landscape and square: full height unless that makes it wider than the display.
        const int c = scaledSide(SH, H, W);
        if (c > SW) {
            width = SW;
            height = scaledSide(SW, W, H);
            left = 0;
            top = half(SH - height);
        } else {
            height = SH;
            width = c;
            top = 0;
            left = half(SW - width);
        }
    }
    return QRect(left, top, width, height);
}

} // namespace Placement
