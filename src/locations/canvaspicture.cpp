/*
 * Paints a display's picture into a transparent ARGB image sized by PictureWidth and
 * PictureHeight. The centre tile is stretched over the face and the corner tiles are drawn at the
 * corners. Each edge is filled by stretching one row or column of a corner tile. The side and top
 * fittings are placed according to the size, and an unlit LED grid is drawn over the face.
 */
#include "locations/canvaspicture.h"

#include <QPainter>
#include <algorithm>

namespace canvas {

namespace {

// Unlit LEDs across the face, so that an idle sign reads as a dot-matrix sign.
void DrawLedMatrix(QPainter& p, const QRect& face) {
    const QColor unlit(62, 38, 6);
    // The dots are 2 x 2 on a 3-pixel pitch, starting one pixel in from the face's top left; a dot
    // is drawn only where all of it fits inside the face.
    for (int y = face.top() + 1; y + 2 <= face.bottom(); y += 3)
        for (int x = face.left() + 1; x + 2 <= face.right(); x += 3) p.fillRect(x, y, 2, 2, unlit);
}

}  // namespace

QImage ComposeDisplayPicture(const DisplayTiles& t, int width, int height) {
    const int wp = PictureWidth(width);
    const int w = wp - 32;
    const int hp = PictureHeight(height);
    const int hInner = FaceHeight(height);
    QImage out(wp, hp, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The face is the picture less the 32 x 29 frame, so its height equals FaceHeight(height).
    const QRect face(16, 21, wp - 32, hp - 29);
    p.drawImage(face, t.centre);
    p.drawImage(0, 0, t.topLeft);
    // The edges repeat the corner tiles' last row or column; one stretched copy per edge.
    const int tlLastRow = t.topLeft.height() - 1, tlLastCol = t.topLeft.width() - 1;
    p.drawImage(QRect(0, 25, 21, hInner), t.topLeft, QRect(0, tlLastRow, 21, 1));
    p.drawImage(QRect(21, 0, w, 25), t.topLeft, QRect(tlLastCol, 0, 1, 25));
    p.drawImage(QRect(wp - 21, 0, 21, 25), t.topRight);
    p.drawImage(QRect(wp - 21, 24, 21, hInner), t.topRight,
                QRect(0, t.topRight.height() - 1, 21, 1));
    // Side fittings appear only on faces taller than 30 and sit near the face's vertical middle.
    if (hInner > 30) {
        const int y = 21 + hInner / 2 - 8;
        p.drawImage(QRect(wp - 21, y, 21, 9), t.rightCentre);
        p.drawImage(QRect(0, y, 21, 9), t.leftCentre);
    }
    // Pictures narrower than 141 get one top fitting in the middle; wider ones get two at the
    // thirds. A 160-wide picture puts them at x 45 and 98.
    if (wp < 141) {
        p.drawImage(wp / 2 - 8, 0, t.topCentre);
    } else {
        p.drawImage(wp / 3 - 8, 0, t.topCentre);
        p.drawImage(2 * (wp / 3) - 8, 0, t.topCentre);
    }
    p.drawImage(0, hp - 16, t.bottomLeft);
    p.drawImage(QRect(20, hp - 16, w + 1, 16), t.bottomLeft,
                QRect(t.bottomLeft.width() - 1, 0, 1, 16));
    p.drawImage(QRect(wp - 21, hp - 16, 21, 16), t.bottomRight);
    // The grid is drawn last so it lies over the stretched centre tile.
    DrawLedMatrix(p, face);
    return out;
}

}  // namespace canvas
