// Composes the picture of a display (frame, face and fittings) from eight tiles, for any size.
#pragma once

#include <QImage>

namespace canvas {

struct DisplayTiles {
    QImage topLeft;      // 21 x 25
    QImage topRight;     // 21 x 25
    QImage bottomLeft;   // 21 x 16
    QImage bottomRight;  // 21 x 16
    QImage topCentre;    // 16 x 25
    QImage centre;       // 13 x 13, stretched over the face
    QImage leftCentre;   // 21 x 9
    QImage rightCentre;  // 21 x 9
};

// Face height for a display height in pixels: 12 screen rows per text line of 8 pixels.
int FaceHeight(int height);

// The picture of a display of width x height pixels: width is cut to 256, height raised to 16;
// the result is (width + 32) x (FaceHeight(height) + 29).
QImage ComposeDisplayPicture(const DisplayTiles& tiles, int width, int height);

}  // namespace canvas
