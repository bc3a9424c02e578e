// Composes the picture of a display (frame, face and fittings) from eight tiles, for any size.
#pragma once

#include <QImage>

#include "locations/canvaslayout.h"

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

// The picture of a display of width x height pixels, PictureWidth(width) x PictureHeight(height).
QImage ComposeDisplayPicture(const DisplayTiles& tiles, int width, int height);

}  // namespace canvas
