#pragma once

#include <QRect>

// Where a picture of W x H pixels (upright) goes on a display area of SW x SH pixels.
// A picture that fits is shown at its natural size, centred; a larger one is scaled, keeping
// its proportions, to the full width or the full height and centred along the other side.
// The arithmetic is done in long double exactly as the placement rules lay it down (a 2200x1650
// picture on a 1080-high display is 1439 wide, not 1440). Every picture is placed against the
// display area, the first of a show included.
namespace Placement {

QRect place(int W, int H, int SW, int SH);

// The rules behind place(), each filling in the rectangle in its own order of sides.
QRect PlaceLandscape(int W, int H, int SW, int SH); // W >= H, larger than the display
QRect FitToWidth(int W, int H, int SW, int SH);
QRect PlacePortrait(int W, int H, int SW, int SH);  // W < H, larger than the display
QRect FitToHeight(int W, int H, int SW, int SH);

int scaledSide(int displaySide, int pictureSide, int otherSide); // Trunc((D / P) * O)
int half(int value);                                             // toward zero

} // namespace Placement
