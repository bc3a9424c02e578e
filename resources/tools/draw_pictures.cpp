// Draws the pictures compiled into Kavera: the sign tiles the display pictures are built from,
// the status glyphs, the canvas background and the program icon. Run it again after a change
// and commit the PNGs it writes:
//   g++ -std=c++20 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw resources/pictures
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Output folder for every picture. main sets it before any drawing starts, and Save joins it with
// each picture's name.
std::string outDir;

// Writes the image as name.png in outDir. A failed write is only reported on stderr, and the
// remaining pictures are still drawn.
void Save(const QImage& image, const char* name) {
    std::string path = outDir + "/" + name + ".png";
    if (!image.save(QString::fromStdString(path), "PNG"))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Non-premultiplied ARGB filled with transparent pixels, so whatever a picture does not paint
// stays see-through in the saved PNG.
QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Frame thickness of a sign on each side: the face starts at (16, 21) and ends 16 from the
// right and 8 from the bottom, as the picture composition expects.
constexpr int FrameLeft = 16, FrameTop = 21, FrameRight = 16, FrameBottom = 8;
// Near-black face colour shared by the sign face, the centre tile, the program icon and popup
// picture 8, so they all match.
const QColor Face(14, 14, 16);

// Linear blend of every channel, alpha included: t = 0 gives a, t = 1 gives b, and int() truncates
// the result. For example Mix(light, mid, 0.35) has red 214 + (176 - 214) * 0.35 = 200.7, stored
// as 200. Values of t outside 0 to 1 would extrapolate, which is why Sign clamps its t.
QColor Mix(QColor a, QColor b, double t) {
    return QColor(
        int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
        int(a.blue() + (b.blue() - a.blue()) * t), int(a.alpha() + (b.alpha() - a.alpha()) * t));
}

// A whole sign: anodised frame with mitred corners, lit from the top left, and a dark face.
// The tiles are cut from it; along each edge the frame does not change, so a tile's last row or
// column can be repeated to any length.
QImage Sign(int w, int h) {
    // Starts transparent. Every pixel is then set, and only the rounded corners are cleared again
    // at the end.
    QImage image = Blank(w, h);
    const QColor light(214, 217, 222), mid(176, 180, 187), dark(118, 122, 130), outline(52, 54, 58);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The face is the rectangle inside the four frame thicknesses. For the 200 x 120 sign
            // of Tiles that is x 16..183 and y 21..111.
            bool face =
                x >= FrameLeft && x < w - FrameRight && y >= FrameTop && y < h - FrameBottom;
            if (face) {
                image.setPixelColor(x, y, Face);
                continue;
            }
            // Distance to each outer edge as a fraction of that side's thickness. The smallest
            // picks the nearest rail, and the diagonal mitre lies where two fractions are equal.
            // At (8, 5), tl = 0.5 and tt = 5/21 ≈ 0.24, so the pixel belongs to the top rail.
            double tl = double(x) / FrameLeft, tt = double(y) / FrameTop;
            double tr = double(w - 1 - x) / FrameRight, tb = double(h - 1 - y) / FrameBottom;
            double t = std::min({tl, tt, tr, tb});
            QColor outer, inner;
            // Ties go to the top, then the left, then the right rail, so a mitre pixel takes the
            // lighter rail's colours. Exact == works because min returns one of the four values
            // unchanged. Each rail has its own outer and inner colour, lightest on top and darkest
            // at the bottom.
            if (t == tt)
                outer = light, inner = mid;
            else if (t == tl)
                outer = Mix(light, mid, 0.35), inner = Mix(mid, dark, 0.3);
            else if (t == tr)
                outer = Mix(mid, dark, 0.5), inner = dark;
            else
                outer = dark, inner = Mix(dark, outline, 0.4);
            // For any frame pixel t is already below 1 (x ≤ 15 gives tl ≤ 15/16, and y ≥ h - 8
            // gives tb ≤ 7/8), so the clamp only guards the blend.
            QColor c = Mix(outer, inner, std::clamp(t, 0.0, 1.0));
            // depth is the whole-pixel distance from the chosen rail's outer edge, and band is
            // that rail's thickness. Both depend only on the distance across the rail, never on
            // the position along it, which keeps each rail uniform along its length.
            int depth = t == tt ? y : t == tl ? x : t == tr ? w - 1 - x : h - 1 - y;
            int band = t == tt   ? FrameTop
                       : t == tl ? FrameLeft
                       : t == tr ? FrameRight
                                 : FrameBottom;
            // Fixed lines override the gradient: depth 0 is the outline, depth 1 the rim
            // highlight, and the last two pixels before the face are the dark lip and a darkened
            // line. On the top rail (band 21) these are rows 0, 1, 20 and 19.
            if (depth == 0)
                c = outline;  // outer edge
            else if (depth == 1)
                c = Mix(c, Qt::white, 0.35);  // highlight on the rim
            else if (depth == band - 1)
                c = QColor(30, 30, 33);  // lip around the face
            else if (depth == band - 2)
                c = Mix(c, outline, 0.5);
            image.setPixelColor(x, y, c);
        }
    }
    // Rounded outer corners.
    const int r = 4;
    // Clears the pixels of each 4 x 4 corner square whose centre lies farther than r from the
    // point (r, r).
    for (int cy = 0; cy < r; ++cy)
        for (int cx = 0; cx < r; ++cx) {
            // Distance from the pixel centre (cx + 0.5, cy + 0.5) to (r, r). For r = 4 this clears
            // (0, 0) at 4.95 and (1, 0) and (0, 1) at 4.30, and keeps (2, 0) at 3.81. So three
            // pixels go from each corner.
            double d = std::hypot(r - cx - 0.5, r - cy - 0.5);
            if (d <= r) continue;
            // The same offsets are mirrored to the other three corners through w - 1 - cx and h -
            // 1 - cy.
            for (auto [x, y] :
                 {std::pair{cx, cy}, {w - 1 - cx, cy}, {cx, h - 1 - cy}, {w - 1 - cx, h - 1 - cy}})
                image.setPixelColor(x, y, Qt::transparent);
        }
    return image;
}

// Domed screw head with a slot. The gradient centre is moved one pixel up and left to match the
// frame's top-left light, and its radius is 1.6 times the head's. For the 3.2 radius used in
// Tiles, the far edge of the head lies about 4.6 from the gradient centre, short of the darkest
// stop at 5.12.
void Screw(QPainter& p, QPointF c, double radius) {
    QRadialGradient g(c - QPointF(1, 1), radius * 1.6);
    g.setColorAt(0, QColor(240, 241, 243));
    g.setColorAt(1, QColor(110, 114, 120));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 62, 66), 0.8));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(QColor(70, 72, 76), 1.0));
    // The slot runs diagonally, 0.6 of the radius from the centre each way.
    p.drawLine(c + QPointF(-radius * 0.6, radius * 0.6), c + QPointF(radius * 0.6, -radius * 0.6));
}

// Glowing lamp drawn in two passes. First comes a halo 2.4 times the radius, fading from alpha 150
// to 0, then the body on top of it, so the halo only shows around the body. Pen and brush are left
// set to the body's on return.
void Led(QPainter& p, QPointF c, double radius, QColor lit) {
    QRadialGradient glow(c, radius * 2.4);
    glow.setColorAt(0, QColor(lit.red(), lit.green(), lit.blue(), 150));
    glow.setColorAt(1, QColor(lit.red(), lit.green(), lit.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, radius * 2.4, radius * 2.4);
    // The highlight centre is offset up and left by a third of the radius, and white is blended 70
    // percent into the lamp colour there.
    QRadialGradient body(c - QPointF(radius / 3, radius / 3), radius);
    body.setColorAt(0, Mix(lit, Qt::white, 0.7));
    body.setColorAt(1, lit);
    p.setBrush(body);
    p.setPen(QPen(lit.darker(180), 0.8));
    p.drawEllipse(c, radius, radius);
}

// Draws one 200 x 120 sign and cuts the tiles from it. The corner tiles are 21 wide (16 of frame
// plus 5 of face). The top ones are 25 tall (21 plus 4) and the bottom ones 16 tall (8 plus 8), so
// each carries the lip and a little face.
void Tiles() {
    const int w = 200, h = 120;
    QImage sign = Sign(w, h);
    Save(sign.copy(0, 0, 21, 25), "tile_top_left");
    Save(sign.copy(w - 21, 0, 21, 25), "tile_top_right");
    Save(sign.copy(0, h - 16, 21, 16), "tile_bottom_left");
    Save(sign.copy(w - 21, h - 16, 21, 16), "tile_bottom_right");
    // The centre tile is plain face colour with no frame in it.
    QImage centre(13, 13, QImage::Format_ARGB32);
    centre.fill(Face);
    Save(centre, "tile_centre");

    // A mounting bolt on the top rail.
    QImage top = sign.copy(60, 0, 16, 25);
    {
        // The painter is scoped so that it finishes painting before the tile is saved.
        QPainter p(&top);
        p.setRenderHint(QPainter::Antialiasing);
        // The screw sits at y 10, in the middle of the 21 pixel top rail.
        Screw(p, QPointF(8, 10), 3.2);
    }
    Save(top, "tile_top_centre");

    // Side handles: a recessed grip on each side rail.
    for (bool left : {true, false}) {
        // A 9 pixel strip from the middle of a side rail, cut at the same width as the corner
        // tiles. The left rail covers tile columns 0..15 and the right rail columns 5..20, which
        // is why the 7 pixel grip starts at x 4 on the left and x 9 on the right.
        QImage side = sign.copy(left ? 0 : w - 21, 50, 21, 9);
        QPainter p(&side);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF grip(left ? 4 : 9, 1, 7, 7);
        p.setPen(QPen(QColor(60, 62, 66), 1));
        p.setBrush(QColor(92, 96, 102));
        p.drawRoundedRect(grip, 2, 2);
        p.setPen(QPen(QColor(225, 227, 230), 1));
        // A light line inset 1.5 pixels runs across the top of the grip.
        p.drawLine(grip.topLeft() + QPointF(1.5, 1.5), grip.topRight() + QPointF(-1.5, 1.5));
        // The painter is ended here by hand, since it would otherwise live until the end of the
        // loop body, after Save.
        p.end();
        Save(side, left ? "tile_left_centre" : "tile_right_centre");
    }
}

// Draws the status glyphs. Each one is painted and saved in its own block, and the drawing order
// within a block decides what covers what.
void Glyphs() {
    // Lock: brass padlock.
    {
        QImage img = Blank(17, 24);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(70, 72, 78), 2.6));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
        // 10 x 14 ellipse: the shackle.
        p.drawArc(QRectF(3.5, 2, 10, 14), 0, 180 * 16);
        // The two legs carry the shackle down into the body. The body is drawn next and covers
        // their lower ends.
        p.drawLine(QPointF(3.5, 9), QPointF(3.5, 12));
        p.drawLine(QPointF(13.5, 9), QPointF(13.5, 12));
        QLinearGradient g(0, 11, 0, 23);
        g.setColorAt(0, QColor(255, 214, 90));
        g.setColorAt(1, QColor(190, 130, 20));
        p.setBrush(g);
        p.setPen(QPen(QColor(110, 70, 10), 1));
        p.drawRoundedRect(QRectF(1.5, 11.5, 14, 11), 2, 2);
        p.setBrush(QColor(60, 40, 10));
        p.setPen(Qt::NoPen);
        // Keyhole: a round top over a narrow slot.
        p.drawEllipse(QPointF(8.5, 15.8), 1.6, 1.6);
        p.drawRect(QRectF(7.8, 16.5, 1.4, 3.5));
        p.end();
        Save(img, "icon_lock");
    }
    // Warning: amber triangle with an exclamation mark.
    {
        QImage img = Blank(35, 30);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        // The apex at x 17.5 is the centre of the 35 pixel width. Round joins soften the three
        // corners.
        tri.moveTo(17.5, 2);
        tri.lineTo(33, 28);
        tri.lineTo(2, 28);
        tri.closeSubpath();
        QLinearGradient g(0, 2, 0, 28);
        g.setColorAt(0, QColor(255, 222, 60));
        g.setColorAt(1, QColor(245, 160, 0));
        p.setBrush(g);
        p.setPen(QPen(QColor(40, 30, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 22, 0));
        // The bar and the dot of the exclamation mark are centred on the same x 17.5.
        p.drawRoundedRect(QRectF(15.8, 9, 3.4, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(17.5, 24), 1.9, 1.9);
        p.end();
        Save(img, "icon_warning");
    }
    // Cable stroke in two passes, a thick dark one with a thin light one over it, which gives the
    // cable a highlighted core. The control points, 8 pixels below the start and 8 above the end,
    // make the cable leave and arrive vertically.
    auto cable = [](QPainter& p, QPointF from, QPointF to) {
        QPainterPath path(from);
        path.cubicTo(from + QPointF(0, 8), to - QPointF(0, 8), to);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(40, 40, 44), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        p.setPen(QPen(QColor(110, 110, 118), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
    };
    // Serial: a nine-pin D connector on a cable.
    {
        QImage img = Blank(28, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The cable is drawn first, so the shell drawn after it covers the cable's rounded top
        // end.
        cable(p, QPointF(14, 18), QPointF(14, 31));
        QPainterPath shell;
        shell.moveTo(2, 4);
        shell.lineTo(26, 4);
        shell.lineTo(22, 17);
        shell.lineTo(6, 17);
        shell.closeSubpath();
        QLinearGradient g(0, 4, 0, 17);
        g.setColorAt(0, QColor(215, 218, 224));
        g.setColorAt(1, QColor(135, 140, 148));
        p.setBrush(g);
        p.setPen(QPen(QColor(50, 52, 58), 1.2));
        p.drawPath(shell);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 44));
        // The nine pins are laid out as five over four. The lower row starts 1.9 further right,
        // about half the 3.75 pitch, so its pins sit between those above.
        for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(6.5 + i * 3.75, 8.2), 1.2, 1.2);
        for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(8.4 + i * 3.75, 12.6), 1.2, 1.2);
        p.end();
        Save(img, "icon_comms_serial");
    }
    // Ethernet: a network plug on a blue cable.
    {
        QImage img = Blank(35, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The cable is drawn before the plug body, which covers the point where the two meet.
        QPainterPath path(QPointF(17.5, 20));
        path.cubicTo(QPointF(17.5, 28), QPointF(26, 24), QPointF(30, 31));
        p.setPen(QPen(QColor(20, 70, 150), 3.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        QLinearGradient g(0, 3, 0, 20);
        g.setColorAt(0, QColor(236, 242, 248, 235));
        g.setColorAt(1, QColor(170, 186, 204, 235));
        p.setBrush(g);
        p.setPen(QPen(QColor(60, 70, 86), 1.2));
        p.drawRoundedRect(QRectF(8.5, 3.5, 18, 16), 2, 2);
        p.setBrush(QColor(90, 100, 116));
        p.drawRect(QRectF(14, 16, 7, 4));  // latch
        p.setPen(QPen(QColor(212, 170, 40), 1.2));
        // Eight contacts, 1.85 apart, from x 11 to 23.95, inside the body's 8.5 to 26.5.
        for (int i = 0; i < 8; ++i)
            p.drawLine(QPointF(11 + i * 1.85, 4.5), QPointF(11 + i * 1.85, 8.5));
        p.end();
        Save(img, "icon_comms_ethernet");
    }
    // Link state: a panel lamp with a plug, lit green when connected and red when not.
    for (bool connected : {true, false}) {
        QImage img = Blank(35, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(50, 52, 58), 1.2));
        QLinearGradient bezel(0, 3, 0, 29);
        bezel.setColorAt(0, QColor(205, 208, 214));
        bezel.setColorAt(1, QColor(120, 124, 132));
        p.setBrush(bezel);
        p.drawEllipse(QPointF(17.5, 13), 10, 10);
        // The lamp sits inside a bezel of radius 10. Its halo reaches 14.4, beyond the bezel.
        Led(p, QPointF(17.5, 13), 6, connected ? QColor(40, 230, 70) : QColor(240, 40, 30));
        p.setPen(QPen(QColor(40, 40, 44), 2.2, Qt::SolidLine, Qt::RoundCap));
        // The connected picture has one unbroken line under the lamp. The disconnected one leaves
        // a gap in it from x 14 to 21.
        if (connected) {
            p.drawLine(QPointF(7, 28), QPointF(28, 28));
        } else {
            p.drawLine(QPointF(4, 28), QPointF(14, 28));
            p.drawLine(QPointF(21, 28), QPointF(31, 28));
        }
        p.end();
        Save(img, connected ? "icon_comms_connected" : "icon_comms_disconnected");
    }
    // Bridge server: a rack server between two links, amber activity lamp.
    {
        // The two link stubs are drawn first and end at the server's sides, x 14 and 39.
        QImage img = Blank(53, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 44), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 16), QPointF(14, 16));
        p.drawLine(QPointF(39, 16), QPointF(51, 16));
        // A horizontal gradient across the server's width, lighter on the left.
        QLinearGradient g(14, 0, 39, 0);
        g.setColorAt(0, QColor(90, 96, 106));
        g.setColorAt(1, QColor(50, 54, 62));
        p.setBrush(g);
        p.setPen(QPen(QColor(25, 26, 30), 1.2));
        p.drawRoundedRect(QRectF(14.5, 3.5, 24, 25), 2, 2);
        p.setPen(QPen(QColor(130, 136, 146), 1));
        // Three rack lines at y 9.5, 16.5 and 23.5, each with a lamp at its right end at the same
        // height.
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(17, 9.5 + i * 7), QPointF(31, 9.5 + i * 7));
        Led(p, QPointF(34.5, 9.5), 1.6, QColor(255, 170, 0));
        Led(p, QPointF(34.5, 16.5), 1.6, QColor(40, 230, 70));
        Led(p, QPointF(34.5, 23.5), 1.6, QColor(255, 170, 0));
        p.end();
        Save(img, "icon_comms_bridge");
    }
}

// The canvas: a pale floor plan on which the signs are laid out.
void Background() {
    // RGB32 has no alpha, so the canvas is opaque.
    QImage img(753, 516, QImage::Format_RGB32);
    img.fill(QColor(238, 240, 236));
    QPainter p(&img);
    p.setPen(QColor(224, 228, 222));
    // Minor lines every 20 pixels, then major lines every 100 drawn over them in a darker colour.
    // With no antialiasing, each line is one crisp pixel.
    for (int x = 0; x < img.width(); x += 20) p.drawLine(x, 0, x, img.height());
    for (int y = 0; y < img.height(); y += 20) p.drawLine(0, y, img.width(), y);
    p.setPen(QColor(206, 212, 204));
    for (int x = 0; x < img.width(); x += 100) p.drawLine(x, 0, x, img.height());
    for (int y = 0; y < img.height(); y += 100) p.drawLine(0, y, img.width(), y);
    p.end();
    Save(img, "canvas_background");
}

// Program icon: a small sign with amber characters.
void ProgramIcon(int size) {
    // Drawn in 32 unit coordinates and scaled by size / 32, so the 64 pixel icon is the same
    // drawing at scale 2.
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    double s = size / 32.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(52, 54, 58), 1));
    QLinearGradient g(0, 6, 0, 26);
    g.setColorAt(0, QColor(214, 217, 222));
    g.setColorAt(1, QColor(118, 122, 130));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 6.5, 29, 19), 2.5, 2.5);
    p.setBrush(Face);
    p.drawRect(QRectF(4.5, 9.5, 23, 13));
    p.setPen(Qt::NoPen);
    // "K" and a bar in lit dots.
    const char* rows[5] = {"1001011110", "1010000000", "1100011110", "1010000000", "1001011110"};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c) {
            // Unlit dots are drawn in dim amber rather than left out, so the whole 10 x 5 matrix
            // shows. With a pitch of 2.1, the last column centre is at 25.4 and the last row at
            // 20, inside the face's 4.5..27.5 and 9.5..22.5.
            bool lit = rows[r][c] == '1';
            p.setBrush(lit ? QColor(255, 176, 0) : QColor(60, 38, 0));
            p.drawEllipse(QPointF(6.5 + c * 2.1, 11.6 + r * 2.1), 0.85, 0.85);
        }
    p.end();
    // Any size other than 32 is saved under the 64 name.
    Save(img, size == 32 ? "kavera_32" : "kavera_64");
}

// Thumbs up (green) and down (red) for the edit panel's Done button.
void Thumbs() {
    // Both pictures share one path. The down picture is the up picture turned a half turn.
    for (bool up : {true, false}) {
        QImage img = Blank(24, 24);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (!up) {
            // Translating by (24, 24) and then rotating 180 degrees maps (x, y) to (24 - x, 24 -
            // y). That is a half turn about the image centre, so the hand stays inside the 24 x 24
            // image.
            p.translate(24, 24);
            p.rotate(180);
        }
        const QColor fill = up ? QColor(70, 190, 80) : QColor(225, 70, 55);
        // The outline is the fill darkened, so both colours change together.
        const QColor edge = fill.darker(190);
        p.setPen(QPen(edge, 1.2));
        p.setBrush(fill);
        // Cuff, then the fist with its thumb raised.
        p.drawRoundedRect(QRectF(2.5, 11.5, 5, 10), 1, 1);
        QPainterPath hand;
        hand.moveTo(8.5, 12);
        hand.lineTo(12, 8);
        hand.lineTo(13, 2.5);
        hand.cubicTo(15.5, 2, 16.5, 4, 16, 7);
        hand.lineTo(15.2, 10);
        hand.lineTo(20.5, 10);
        hand.cubicTo(22.5, 10, 22.5, 13, 20.8, 13.2);
        hand.cubicTo(22.3, 13.6, 22.3, 16, 20.5, 16.2);
        hand.cubicTo(21.8, 16.8, 21.5, 19, 19.8, 19.2);
        hand.cubicTo(20.8, 19.8, 20.3, 21.8, 18.6, 21.8);
        hand.lineTo(8.5, 21.5);
        hand.closeSubpath();
        p.drawPath(hand);
        p.setPen(QPen(edge, 0.9));
        // Finger creases at the y values where the path's knuckle curves end: 13.2, 16.2 and 19.2.
        for (double y : {13.2, 16.2, 19.2}) p.drawLine(QPointF(15.5, y), QPointF(20, y));
        p.end();
        Save(img, up ? "thumbs_up" : "thumbs_down");
    }
}

// The pictures of the display popup menu, 16 x 16, in the order of their list.
void PopupPictures() {
    // Writes popup_0.png to popup_10.png. The index is the file name, so reordering the cases
    // renames the pictures.
    const QColor ink(40, 42, 48);
    // Replaces img with a fresh transparent 16 x 16 image and begins the given painter on it. The
    // painter must not already be active.
    auto start = [](QImage& img, QPainter& p) {
        img = Blank(16, 16);
        p.begin(&img);
        p.setRenderHint(QPainter::Antialiasing);
    };
    // The open lock draws its shackle shifted right with only the right leg, so its left end hangs
    // free above the body. The closed lock has both legs. The body is drawn after the shackle and
    // covers the legs' ends.
    auto padlock = [&](QPainter& p, bool open) {
        p.setPen(QPen(QColor(70, 72, 78), 1.8));
        p.setBrush(Qt::NoBrush);
        if (open) {
            p.drawArc(QRectF(7.5, 1, 6.5, 9), 0, 180 * 16);
            p.drawLine(QPointF(14, 5.5), QPointF(14, 7.5));
        } else {
            p.drawArc(QRectF(4.5, 1, 7, 9), 0, 180 * 16);
            p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
            p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        }
        p.setPen(QPen(QColor(110, 70, 10), 1));
        p.setBrush(QColor(236, 180, 50));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 8), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 40, 10));
        p.drawEllipse(QPointF(8, 11), 1.2, 1.2);
    };
    // The two halves of a plug. When joined, the gap is 0 and each half is 4.5 wide, meeting at x
    // 8. When parted, the gap is 2.5 and each half is 3.25 wide, the left one ending at 6.75 and
    // the right one starting at 9.25, and a red slash is drawn across.
    auto plug = [&](QPainter& p, bool joined) {
        const QColor c = joined ? QColor(40, 170, 60) : QColor(210, 50, 40);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(1, 8), QPointF(4, 8));
        p.drawLine(QPointF(12, 8), QPointF(15, 8));
        p.setPen(QPen(c.darker(160), 1));
        p.setBrush(c);
        const double gap = joined ? 0 : 2.5;
        p.drawRoundedRect(QRectF(3.5, 4.5, 4.5 - gap / 2, 7), 1, 1);
        p.drawRoundedRect(QRectF(8 + gap / 2, 4.5, 4.5 - gap / 2, 7), 1, 1);
        if (!joined) {
            p.setPen(QPen(QColor(210, 50, 40), 1.4));
            p.drawLine(QPointF(6.5, 1.5), QPointF(9.5, 14.5));
        }
    };
    for (int index = 0; index <= 10; ++index) {
        QImage img;
        // A new, inactive painter on each pass, so start can begin it on that pass's image.
        QPainter p;
        start(img, p);
        switch (index) {
            case 0:  // delete
                p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
                p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
                break;
            case 1: {  // edit: a pencil
                // The pencil is drawn upright around the origin. The transform then turns it 45
                // degrees about the image centre.
                p.translate(8, 8);
                p.rotate(45);
                p.setPen(QPen(ink, 0.8));
                p.setBrush(QColor(250, 200, 60));
                p.drawRect(QRectF(-2, -7, 4, 10));
                p.setBrush(QColor(235, 120, 140));
                p.drawRect(QRectF(-2, -8, 4, 2));
                QPainterPath tip;
                tip.moveTo(-2, 3);
                tip.lineTo(2, 3);
                tip.lineTo(0, 7.5);
                tip.closeSubpath();
                p.setBrush(QColor(230, 200, 160));
                p.drawPath(tip);
                break;
            }
            case 2:  // lock
            case 3:  // unlock
                // One lambda serves both cases; index 3 draws the open shackle.
                padlock(p, index == 3);
                break;
            case 4: {  // diagnostics: a magnifier over a lit dot
                p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
                p.setPen(QPen(ink, 1.4));
                p.setBrush(QColor(200, 230, 255, 200));
                p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
                Led(p, QPointF(6.5, 6.5), 1.4, QColor(255, 170, 0));
                break;
            }
            case 5:  // connect
            case 6:  // disconnect
                // Index 5 draws the joined plug and 6 the parted one.
                plug(p, index == 5);
                break;
            case 7: {  // upload firmware: a chip with an arrow up
                p.setPen(QPen(ink, 1));
                // The chip's legs are drawn first, and the body drawn over them covers all but
                // their ends.
                for (int i = 0; i < 3; ++i) {
                    p.drawLine(QPointF(4 + i * 4, 9), QPointF(4 + i * 4, 15));
                }
                p.setBrush(QColor(50, 54, 62));
                p.drawRoundedRect(QRectF(2.5, 10.5, 11, 4), 1, 1);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(40, 150, 230));
                QPainterPath arrow;
                arrow.moveTo(8, 0.5);
                arrow.lineTo(13, 5.5);
                arrow.lineTo(10, 5.5);
                arrow.lineTo(10, 9);
                arrow.lineTo(6, 9);
                arrow.lineTo(6, 5.5);
                arrow.lineTo(3, 5.5);
                arrow.closeSubpath();
                p.drawPath(arrow);
                break;
            }
            case 8: {  // send content: a small sign with two lines of amber text
                p.setPen(QPen(QColor(120, 124, 132), 1));
                p.setBrush(Face);
                p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 1, 1);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 176, 0));
                // Two rows of lit dots, six over four, standing for lines of text.
                for (int c = 0; c < 6; ++c) p.drawEllipse(QPointF(3 + c * 2, 6.2), 0.7, 0.7);
                for (int c = 0; c < 4; ++c) p.drawEllipse(QPointF(3 + c * 2, 9.6), 0.7, 0.7);
                break;
            }
            case 9: {  // recovery: a life ring
                p.setPen(QPen(QColor(120, 30, 30), 0.8));
                p.setBrush(Qt::NoBrush);
                // Four quarter arcs alternating red and white; flat caps keep neighbouring
                // quarters from overlapping. The arc circle has radius 5.5 and the pen is 3.4
                // wide, so the ring runs from 3.8 to 7.2, the radii of the two outlines drawn
                // next.
                for (int q = 0; q < 4; ++q) {
                    p.setPen(QPen(q % 2 ? QColor(245, 245, 245) : QColor(220, 40, 40), 3.4,
                                  Qt::SolidLine, Qt::FlatCap));
                    p.drawArc(QRectF(2.5, 2.5, 11, 11), q * 90 * 16, 90 * 16);
                }
                p.setPen(QPen(QColor(90, 20, 20), 0.7));
                p.drawEllipse(QPointF(8, 8), 7.2, 7.2);
                p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
                break;
            }
            case 10: {  // control: three slider knobs
                p.setPen(QPen(ink, 1.2));
                for (int i = 0; i < 3; ++i)
                    p.drawLine(QPointF(3 + i * 5, 1.5), QPointF(3 + i * 5, 14.5));
                p.setBrush(QColor(40, 150, 230));
                // Knob centres on the three tracks; each knob is drawn 3 high around its centre.
                const double knob[3] = {10, 4.5, 8};
                for (int i = 0; i < 3; ++i)
                    p.drawRoundedRect(QRectF(1 + i * 5, knob[i] - 1.5, 4, 3), 0.8, 0.8);
                break;
            }
        }
        // Ended before saving so that all the painting is in the image.
        p.end();
        Save(img, ("popup_" + std::to_string(index)).c_str());
    }
}

}  // namespace

// Pictures are written in this order, and outDir must be set before the first of them. Returns 0
// even if a picture could not be written.
int main(int argc, char** argv) {
    // A QGuiApplication exists for the whole run, from before the first painting.
    QGuiApplication app(argc, argv);
    // Read after QGuiApplication has taken its own options out of argv. The first remaining
    // argument is the output folder, or the current folder if there is none.
    outDir = argc > 1 ? argv[1] : ".";
    Tiles();
    Glyphs();
    Thumbs();
    PopupPictures();
    Background();
    ProgramIcon(32);
    ProgramIcon(64);
    return 0;
}
