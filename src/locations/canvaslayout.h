// The designer's geometry and texts without widgets: where a new icon goes, when icons overlap,
// how a dragged icon is held inside the canvas, the thumbnail's viewport, content-line scrolling,
// and the title and hint of a display.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "locations/display.h"
#include "locations/displaytypes.h"

namespace canvas {

// Design geometry of the canvas and its scroll bars (client coordinates).
constexpr int BevelLeft = 312, BevelTop = 0, BevelWidth = 753, BevelHeight = 516;
constexpr int ScrollMaxV = 1000, ScrollMaxH = 1500;
// How far a dragged icon may stand beyond an edge of the bevel (HoldInside).
constexpr int HoldMargin = 5;

// Face height for a display height in pixels: 12 screen rows per text line of 8 pixels.
constexpr int FaceHeight(int height) {
    return (std::max(height, 16) / 8) * 12 - 1;
}
// The size of a display's picture: the width is kept within 1 to 256 (below 1 there would be no
// picture), the height raised to 16, and the frame adds 32 x 29.
constexpr int PictureWidth(int width) {
    return std::clamp(width, 1, 256) + 32;
}
constexpr int PictureHeight(int height) {
    return FaceHeight(height) + 29;
}
// The canvas in positions as a location file keeps them (icon position plus scroll offset): every
// pixel that the bevel shows at some scroll offset. Right and bottom are the first beyond it.
constexpr int CanvasLeft = BevelLeft;
constexpr int CanvasTop = BevelTop;
constexpr int CanvasRight = BevelLeft + BevelWidth + ScrollMaxH;
constexpr int CanvasBottom = BevelTop + BevelHeight + ScrollMaxV;
// The one rule by which the location file's writer and reader take the saved position of a
// display whose type is width x height pixels: its icon, drawn for that type, has a part on the
// canvas, so that some scroll offset shows it and it can be dragged, edited and deleted. Every
// position a drag or a new icon's placement gives passes, and still passes once the type grows,
// since a resized icon keeps its top left.
bool OnCanvas(long long x, long long y, int width, int height);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Closed spans on both axes: icons whose edges touch overlap.
bool Overlap(const Rect& a, const Rect& b);

// The icons of slots 0..n-1; an empty entry is a free slot.
using SlotRects = std::vector<std::optional<Rect>>;

// Where a new icon of the given size goes: the first spot, searched column by column from the
// bevel's top left, that overlaps no icon of slots 0..highest (other than self) and whose bottom
// stays inside the bevel; the bevel's centre when there is none. An empty location (highest 0)
// starts at the top left at once.
Point PlaceIcon(const Rect& bevel, int width, int height, const SlotRects& icons, int highest,
                int self);

// Holds a dragged icon inside the bevel: beyond HoldMargin outside the near edges it is put
// HoldMargin inside; past the far edges it is put back with its far edge HoldMargin inside.
Point HoldInside(const Rect& icon, const Rect& bevel);

// The red viewport frame on the thumbnail; the scales are "times 10" integers.
struct ThumbScales {
    int canvasToBevelX = 10;
    int canvasToBevelY = 10;
    int canvasToThumbX = 10;
    int canvasToThumbY = 10;
};
ThumbScales ComputeThumbScales(int canvasW, int canvasH, int bevelW, int bevelH, int thumbW,
                               int thumbH);
Rect ThumbViewport(const ThumbScales& s, int offsetX, int offsetY, int thumbW, int thumbH);

// One tick of a scrolling content line: advances pos (wrapping after the end) and answers the
// text now shown.
std::string AdvanceScroll(const std::string& line, int& pos);

// Title drawn on the icon's frame.
std::string DisplayTitle(const display& d, bool showAddress, bool showName);
// A hint's two parts: the short one is the tooltip, the long one goes to the status bar.
struct Hint {
    std::string Short;
    std::string Long;
};
// The icon's hint. Kept in two parts: a display's name may itself hold a "|".
Hint DisplayHint(const display& d);
// Content lines an icon shows: its lines (halved for double-height text), at most four.
int ShownLineCount(int lines, bool doubleHeight);
// The long part of a "short|long" hint (the whole text when there is no "|").
std::string LongHint(const std::string& hint);
std::string ShortHint(const std::string& hint);

}  // namespace canvas
