// The designer's geometry and texts, without a window.
#include <gtest/gtest.h>

#include <QPainter>

#include "locations/canvaslayout.h"
#include "locations/canvaspicture.h"

using canvas::Point;
using canvas::Rect;

TEST(CanvasOverlap, ClosedSpansSoTouchingEdgesOverlap) {
    const Rect a{10, 10, 50, 40};  // spans [10, 60] x [10, 50]
    struct Case {
        Rect b;
        bool overlap;
    } cases[] = {
        {{60, 10, 30, 30}, true},                           // left edge on a's right edge
        {{61, 10, 30, 30}, false},                          // one pixel apart
        {{10, 50, 30, 30}, true},                           // top edge on a's bottom edge
        {{60, 50, 10, 10}, true},                           // corners touch
        {{0, 51, 100, 10}, false}, {{20, 20, 5, 5}, true},  // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas::Overlap(a, c.b), c.overlap) << c.b.left << "," << c.b.top;
        EXPECT_EQ(canvas::Overlap(c.b, a), c.overlap);
    }
}

TEST(CanvasPlacement, SearchesColumnsThenCentres) {
    const Rect bevel{312, 0, 753, 516};
    const Rect small{0, 0, 200, 100};
    struct Case {
        const char* what;
        Rect bevel;
        canvas::SlotRects icons;
        int highest;
        int self;
        int w, h;
        Point expected;
    } cases[] = {
        {"empty location", bevel, {std::nullopt}, 0, 0, 160, 52, {322, 10}},
        {"second below the first",
         bevel,
         {Rect{322, 10, 160, 52}, std::nullopt},
         1,
         1,
         160,
         52,
         {322, 10 + 52 + 11}},
        {"a touching icon pushes it down",
         {0, 0, 300, 200},
         {Rect{10, 50, 50, 40}, std::nullopt},
         1,
         1,
         50,
         40,
         {10, 101}},
        {"full column moves on by the widest icon",
         small,
         {Rect{10, 10, 50, 40}, std::nullopt},
         1,
         1,
         50,
         40,
         {70, 10}},
        {"free slots below the highest are skipped",
         bevel,
         {std::nullopt, std::nullopt, Rect{322, 10, 160, 52}},
         2,
         0,
         160,
         52,
         {322, 73}},
        {"nothing fits: centred",
         small,
         {Rect{10, 10, 50, 40}, std::nullopt},
         1,
         1,
         60,
         95,
         {70, 2}},
        {"larger than the bevel: centred, halves toward zero",
         {0, 0, 100, 100},
         {Rect{10, 10, 20, 20}, std::nullopt},
         1,
         1,
         121,
         103,
         {-10, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas::PlaceIcon(c.bevel, c.w, c.h, c.icons, c.highest, c.self), c.expected)
            << c.what;
}

TEST(CanvasPlacement, WidestStepIsNeverReset) {
    // A wide icon met in the first column widens every later column step.
    const Rect bevel{0, 0, 400, 100};
    canvas::SlotRects icons = {Rect{10, 10, 120, 40}, Rect{10, 60, 20, 30}, Rect{140, 10, 20, 85},
                               std::nullopt};
    // Column 1 at x 10 meets the 120-wide icon; column 2 starts at 10 + 10 + 120 = 140, meets the
    // 20-wide one; column 3 starts at 140 + 10 + 120 = 270.
    EXPECT_EQ(canvas::PlaceIcon(bevel, 20, 30, icons, 3, 3), (Point{270, 10}));
}

TEST(CanvasDrag, HeldInsideTheBevel) {
    const Rect bevel{312, 0, 753, 516};
    struct Case {
        Rect icon;
        Point expected;
    } cases[] = {
        {{400, 100, 100, 50}, {400, 100}},   // inside: unchanged
        {{308, 100, 100, 50}, {308, 100}},   // within 5 of the left edge: left alone
        {{306, -6, 100, 50}, {317, 5}},      // past 5 outside: put 5 inside
        {{1000, 100, 100, 50}, {960, 100}},  // right edge past: 5 inside the right
        {{400, 500, 100, 50}, {400, 461}},   // bottom edge past: 5 inside the bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas::HoldInside(c.icon, bevel), c.expected)
            << c.icon.left << "," << c.icon.top;
}

// The canvas that location files keep is what the bevel shows at some scroll offset: every
// position a drag holds an icon at, at every scroll offset, keeps the icon on it, also once its
// type has grown; an icon with no part on it is not kept.
TEST(CanvasDrag, HeldPositionsAreWhatTheCanvasKeeps) {
    const Rect bevel{canvas::BevelLeft, canvas::BevelTop, canvas::BevelWidth, canvas::BevelHeight};
    const int far = 100000;
    const Point starts[] = {{-far, -far}, {far, far}, {-far, far}, {far, -far}, {400, 100}};
    const Point scrolls[] = {{0, 0},
                             {canvas::ScrollMaxH, canvas::ScrollMaxV},
                             {0, canvas::ScrollMaxV},
                             {canvas::ScrollMaxH, 0}};
    // Type sizes in pixels, from the smallest to the largest the type window takes.
    const Point types[] = {
        {1, 1},     {48, 16},
        {128, 16},  {48, 512},  // an icon taller than the bevel
        {4096, 16}, {displaytypes::MaxTypedPixels, displaytypes::MaxTypedPixels}};
    for (const Point& type : types) {
        const int w = canvas::PictureWidth(type.x), h = canvas::PictureHeight(type.y);
        for (const Point& start : starts) {
            const Point held = canvas::HoldInside({start.x, start.y, w, h}, bevel);
            for (const Point scroll : scrolls)
                for (const Point& grown : types) {
                    if (grown.x < type.x || grown.y < type.y) continue;
                    EXPECT_TRUE(
                        canvas::OnCanvas(held.x + scroll.x, held.y + scroll.y, grown.x, grown.y))
                        << type.x << "x" << type.y << " grown to " << grown.x << "x" << grown.y
                        << " from " << start.x << "," << start.y;
                }
        }
    }
    // An icon that fits may stand 5 beyond the near edges, and no further.
    EXPECT_EQ(canvas::HoldInside({307, -5, 80, 52}, bevel), (Point{307, -5}));
    EXPECT_EQ(canvas::HoldInside({306, -6, 80, 52}, bevel), (Point{317, 5}));
    // A 128 x 16 icon (160 x 52) is kept while one column or row of it is on the canvas.
    struct Edge {
        Point at;
        bool kept;
    } edges[] = {
        {{canvas::CanvasLeft - 159, 100}, true},
        {{canvas::CanvasLeft - 160, 100}, false},
        {{400, canvas::CanvasTop - 51}, true},
        {{400, canvas::CanvasTop - 52}, false},
        {{canvas::CanvasRight - 1, 100}, true},
        {{canvas::CanvasRight, 100}, false},
        {{400, canvas::CanvasBottom - 1}, true},
        {{400, canvas::CanvasBottom}, false},
        {{-92, 100}, false},
        {{400, -20000}, false},
        {{400, -24177}, false},
    };
    for (const Edge& e : edges)
        EXPECT_EQ(canvas::OnCanvas(e.at.x, e.at.y, 128, 16), e.kept) << e.at.x << "," << e.at.y;
    // The tallest type's icon reaches far above; its own size decides, not the largest one's.
    const int tallest = canvas::PictureHeight(displaytypes::MaxTypedPixels);
    EXPECT_TRUE(canvas::OnCanvas(400, 1 - tallest, 128, displaytypes::MaxTypedPixels));
    EXPECT_FALSE(canvas::OnCanvas(400, -tallest, 128, displaytypes::MaxTypedPixels));
    EXPECT_FALSE(canvas::OnCanvas(400, 1 - tallest, 128, 16));
}

TEST(CanvasThumbnail, ViewportFollowsTheScrollOffsets) {
    auto s = canvas::ComputeThumbScales(2253, 1516, 753, 516, 223, 153);
    EXPECT_EQ(s.canvasToBevelX, 29);
    EXPECT_EQ(s.canvasToThumbX, 101);
    EXPECT_EQ(canvas::ThumbViewport(s, 0, 0, 223, 153), (Rect{0, 0, 76, 52}));
    // At the far end the frame is cut at the thumbnail's edge.
    Rect end = canvas::ThumbViewport(s, 1500, 1000, 223, 153);
    EXPECT_EQ(end.left, 148);
    EXPECT_EQ(end.Right(), 223);
    EXPECT_EQ(end.Bottom(), 153);
}

TEST(CanvasContentLines, ScrollShowsTheWholeLineTwiceAtEachWrap) {
    int pos = 0;
    std::vector<std::string> shown;
    for (int tick = 0; tick < 6; ++tick) shown.push_back(canvas::AdvanceScroll("ABC", pos));
    EXPECT_EQ(shown, (std::vector<std::string>{"ABC", "BC", "C", "ABC", "ABC", "BC"}));
    pos = 0;
    EXPECT_EQ(canvas::AdvanceScroll("", pos), "");
    EXPECT_EQ(pos, 0);
}

TEST(CanvasContentLines, LinesShownFollowTheHeightSetting) {
    EXPECT_EQ(canvas::ShownLineCount(3, true), 1);
    EXPECT_EQ(canvas::ShownLineCount(8, false), 4);
    EXPECT_EQ(canvas::ShownLineCount(2, false), 2);
    EXPECT_EQ(canvas::ShownLineCount(0, true), 0);
}

TEST(CanvasTexts, TitleAndHint) {
    display serial;
    serial.HasAddress = true;
    serial.Address = "0B";
    serial.Name = "Lobby";
    serial.SerialNumber = "123456789012";
    serial.Width = 128;
    serial.Height = 16;
    serial.IsSerial = true;
    serial.SerialPort = "ttyUSB0";
    serial.Baud = "9600";
    serial.Connected = true;

    display ethernet = serial;
    ethernet.Name = "";
    ethernet.IsSerial = false;
    ethernet.IPAddress = "10.0.0.7";
    ethernet.IPPort = "3001";
    ethernet.Connected = false;

    display bridged = ethernet;
    bridged.ThroughServer = true;

    display none;
    none.Name = "Spare";

    struct Case {
        const display* d;
        std::string hint;
    } cases[] = {
        {&serial,
         "0B 'Lobby' 123456789012 128 x 16 pixels. ttyUSB0 @9600bps  connected.|Display 0B 'Lobby' "
         "123456789012 128 x 16 pixels. ttyUSB0 @9600bps  connected."},
        {&ethernet,
         "0B 123456789012 128 x 16 pixels. 10.0.0.7 on port 3001 disconnected.|Display 0B "
         "123456789012 128 x 16 pixels. 10.0.0.7 on port 3001 disconnected."},
        {&bridged,
         "0B 123456789012 128 x 16 pixels. 10.0.0.7 on port 3001 disconnected Through-Server "
         "enabled.|Display 0B 123456789012 128 x 16 pixels. 10.0.0.7 on port 3001 disconnected "
         "Through-Server enabled."},
        {&none, "right-click to edit|Right-click to edit display."},
    };
    for (const Case& c : cases) {
        const canvas::Hint hint = canvas::DisplayHint(*c.d);
        EXPECT_EQ(hint.Short + "|" + hint.Long, c.hint);
    }

    EXPECT_EQ(canvas::DisplayTitle(serial, true, true), "0B Lobby");
    EXPECT_EQ(canvas::DisplayTitle(serial, false, true), "Lobby");
    EXPECT_EQ(canvas::DisplayTitle(ethernet, true, true), "0B ");
    EXPECT_EQ(canvas::DisplayTitle(serial, false, false), "");
    EXPECT_EQ(canvas::LongHint("a|b|c"), "b|c");
    EXPECT_EQ(canvas::ShortHint("a|b"), "a");
}

namespace {

QImage Solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Each tile a colour of its own, so the picture shows where each one went.
canvas::DisplayTiles ColouredTiles() {
    return {Solid(21, 25, QColor(10, 0, 0)), Solid(21, 25, QColor(20, 0, 0)),
            Solid(21, 16, QColor(30, 0, 0)), Solid(21, 16, QColor(40, 0, 0)),
            Solid(16, 25, QColor(50, 0, 0)), Solid(13, 13, QColor(60, 0, 0)),
            Solid(21, 9, QColor(70, 0, 0)),  Solid(21, 9, QColor(80, 0, 0))};
}

int Red(const QImage& image, int x, int y) {
    return qRed(image.pixel(x, y));
}

}  // namespace

TEST(CanvasPicture, SizeFollowsTheBounds) {
    struct Case {
        int w, h;
        QSize size;
    } cases[] = {
        {300, 8, {288, 52}},  // width cut to 256, height raised to 16
        {128, 16, {160, 52}},
        {128, 24, {160, 64}},
        {96, 128, {128, 220}},
        // The largest type.
        {displaytypes::MaxTypedPixels, displaytypes::MaxTypedPixels, {288, 6172}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas::ComposeDisplayPicture(ColouredTiles(), c.w, c.h).size(), c.size)
            << c.w << "x" << c.h;
}

TEST(CanvasPicture, SideTilesFromHeight24AndTopCentreTilesByWidth) {
    const canvas::DisplayTiles tiles = ColouredTiles();
    // Side handles only once the face is taller than 30 rows (from h = 24).
    QImage low = canvas::ComposeDisplayPicture(tiles, 128, 16);
    QImage tall = canvas::ComposeDisplayPicture(tiles, 128, 24);
    const int y = 21 + canvas::FaceHeight(24) / 2 - 8 + 4;
    EXPECT_EQ(Red(tall, 2, y), 70);
    EXPECT_EQ(Red(tall, tall.width() - 3, y), 80);
    EXPECT_EQ(Red(low, 2, 21 + canvas::FaceHeight(16) / 2 - 4), 10);  // left edge only

    // One top-centre tile below a picture width of 141, two from it.
    QImage narrow = canvas::ComposeDisplayPicture(tiles, 108, 16);  // 140 wide
    QImage wide = canvas::ComposeDisplayPicture(tiles, 109, 16);    // 141 wide
    EXPECT_EQ(Red(narrow, 140 / 2 - 8 + 8, 5), 50);
    EXPECT_EQ(Red(narrow, 140 / 3 - 8 + 8, 5), 10);
    EXPECT_EQ(Red(wide, 141 / 3 - 8 + 8, 5), 50);
    EXPECT_EQ(Red(wide, 2 * (141 / 3) - 8 + 8, 5), 50);
    EXPECT_EQ(Red(wide, 141 / 2, 5), 10);

    // Corners and edges: the bottom rail repeats the bottom-left tile, the right rail the
    // top-right one, the corners stay their own.
    EXPECT_EQ(Red(wide, 80, wide.height() - 2), 30);
    EXPECT_EQ(Red(wide, wide.width() - 3, 30), 20);
    EXPECT_EQ(Red(wide, wide.width() - 3, wide.height() - 3), 40);
}
