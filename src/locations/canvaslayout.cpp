/*
 * Widget-free geometry and text helpers for the location designer. They test overlap and search
 * column by column for a free spot for a new icon. They clamp a dragged icon near the bevel and
 * turn scroll offsets into the thumbnail's viewport frame through times-ten integer scales. They
 * also scroll a content line by one step and build a display's title and two-part hint. None of
 * them keep state: callers pass in the bevel, the slot rectangles and the scroll position.
 */
#include "locations/canvaslayout.h"

#include <algorithm>

namespace canvas {

bool Overlap(const Rect& a, const Rect& b) {
    return a.left <= b.Right() && b.left <= a.Right() && a.top <= b.Bottom() && b.top <= a.Bottom();
}

Point PlaceIcon(const Rect& bevel, int width, int height, const SlotRects& icons, int highest,
                int self) {
    if (highest == 0) return {bevel.left + 10, bevel.top + 10};
    // last is clamped to the vector's final index; an empty vector gives -1, so no slot is checked
    // and the first spot is taken.
    const int last = std::min(highest, int(icons.size()) - 1);
    Rect icon{0, 0, width, height};
    bool found = false;
    // The column step grows by the widest icon met anywhere in the search so far.
    int widest = 0;
    int x = bevel.left + 10;
    while (x < bevel.Right() && !found) {
        // The first column adds 0; later columns step by 10 plus the widest overlapping icon met
        // so far.
        x += widest;
        if (x > bevel.Right()) break;
        int y = bevel.top + 10;
        while (y < bevel.Bottom() && !found) {
            icon.left = x;
            icon.top = y;
            found = true;
            for (int j = 0; j <= last; ++j) {
                // A spot whose bottom would fall below the bevel is rejected for this column,
                // which ends the inner loop's useful tries.
                if (bevel.Bottom() < y + height) {
                    found = false;
                    break;
                }
                if (j == self || !icons[j] || !Overlap(icon, *icons[j])) continue;
                widest = std::max(widest, icons[j]->width);
                // The next try starts below the overlapping icon: for an icon whose bottom is 60,
                // y becomes 61, then 71 after the step of 10.
                if (icons[j]->Bottom() > y) y = icons[j]->Bottom() + 1;
                icon.top = y;
                found = false;
                break;
            }
            y += 10;
        }
        x += 10;
    }
    if (found) return {icon.left, icon.top};
    // When no spot is found the icon is centred: a 160-wide icon in the 753-wide bevel at left 312
    // gets x 312 + 296 = 608.
    return {bevel.left + (bevel.width - width) / 2, bevel.top + (bevel.height - height) / 2};
}

bool OnCanvas(long long x, long long y, int width, int height) {
    return x + PictureWidth(width) > CanvasLeft && x < CanvasRight &&
           y + PictureHeight(height) > CanvasTop && y < CanvasBottom;
}

Point HoldInside(const Rect& icon, const Rect& bevel) {
    constexpr int m = HoldMargin;
    Point p{icon.left, icon.top};
    if (bevel.left > p.x + m) p.x = bevel.left + m;
    if (bevel.top > p.y + m) p.y = bevel.top + m;
    if (p.x + icon.width > bevel.Right() - m) p.x = bevel.Right() - icon.width - m;
    if (p.y + icon.height > bevel.Bottom() - m) p.y = bevel.Bottom() - icon.height - m;
    return p;
}

ThumbScales ComputeThumbScales(int canvasW, int canvasH, int bevelW, int bevelH, int thumbW,
                               int thumbH) {
    // Each scale is a*10/b, floored at 1, and 10 when b is zero or less: a 2253-wide canvas over a
    // 753-wide bevel gives 29.
    auto scale = [](int a, int b) { return b > 0 ? std::max(1, a * 10 / b) : 10; };
    return {scale(canvasW, bevelW), scale(canvasH, bevelH), scale(canvasW, thumbW),
            scale(canvasH, thumbH)};
}

Rect ThumbViewport(const ThumbScales& s, int offsetX, int offsetY, int thumbW, int thumbH) {
    // The frame's left is the scroll offset divided by the scale: offset 300 with scale 29 gives
    // 103. Its width is the thumbnail width divided by the canvas-to-bevel scale, cut off at the
    // thumbnail's right edge.
    int left = offsetX * 10 / s.canvasToThumbX;
    int right = std::min(thumbW * 10 / s.canvasToBevelX + left, thumbW);
    int top = offsetY * 10 / s.canvasToThumbY;
    int bottom = std::min(thumbH * 10 / s.canvasToBevelY + top, thumbH);
    return {left, top, right - left, bottom - top};
}

std::string AdvanceScroll(const std::string& line, int& pos) {
    ++pos;
    // A pos past the line's length wraps to 0. For "ABC", pos 2 becomes 3 and shows "C"; the next
    // tick gives 4, which wraps to 0 and shows the whole line.
    if (pos > int(line.size())) pos = 0;
    // Positions 0 and 1 both show the whole line.
    return line.substr(std::size_t(std::max(pos, 1) - 1));
}

std::string DisplayTitle(const display& d, bool showAddress, bool showName) {
    std::string title;
    // The blank after the address is kept even when no name follows.
    if (showAddress && !d.Address.empty()) title += d.Address + " ";
    if (showName && !d.Name.empty()) title += d.Name;
    return title;
}

Hint DisplayHint(const display& d) {
    // A display without an address has a fixed hint and no details.
    if (!d.HasAddress) return {"right-click to edit", "Right-click to edit display."};
    std::string s = d.Address;
    if (!d.Name.empty()) s += " '" + d.Name + "'";
    s += " " + d.SerialNumber + " " + std::to_string(d.Width) + " x " + std::to_string(d.Height) +
         " pixels.";
    if (d.IsSerial)
        s += " " + d.SerialPort + " @" + d.Baud + "bps ";
    else
        s += " " + d.IPAddress + " on port " + d.IPPort;
    s += d.Connected ? " connected" : " disconnected";
    s += d.ThroughServer ? " Through-Server enabled." : ".";
    // The long part differs from the short part only by the "Display " prefix.
    return {s, "Display " + s};
}

int ShownLineCount(int lines, bool doubleHeight) {
    // Odd line counts round down when halved: 5 double-height lines show 2.
    int n = doubleHeight ? lines / 2 : lines;
    return std::clamp(n, 0, 4);
}

std::string LongHint(const std::string& hint) {
    auto bar = hint.find('|');
    // Only the first bar splits the text; any later bars stay in the long part.
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

std::string ShortHint(const std::string& hint) {
    // With no bar, find gives npos and substr returns the whole text.
    return hint.substr(0, hint.find('|'));
}

}  // namespace canvas
