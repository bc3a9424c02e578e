// Display-type table helpers that need no widget: module rows, file names, sizes, slots, captions.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "locations/display.h"

namespace displaytypes {

// One module row of a display type: PCB410 rows 0-6, PCB630/631 rows 7-14.
struct ModuleRow {
    const char* key;     // control names: "EditPCB" + key, "BitBtn" + key, "BitBtn" + key + "D"
    const char* label;   // row label
    const char* title;   // open dialog title
    const char* filter;  // open dialog filter
};
extern const std::array<ModuleRow, ModuleCount> ModuleRows;
constexpr int FirstPcb630Row = 7;

// Largest width or height accepted from the size combos.
constexpr int MaxTypedPixels = 4096;

// The text after the last backslash, slash or colon; the whole path when it has none.
std::string BareFileName(const std::string& path);

// A typed width or height: a positive whole number (blanks around it allowed) up to
// MaxTypedPixels; anything else is not a size.
std::optional<int> ParsePixelSize(const std::string& text);

// The lowest slot whose page pointer is null, -1 when all are in use.
template <class T, std::size_t N>
int LowestFreeSlot(const std::array<T*, N>& pages) {
    for (std::size_t i = 0; i < N; ++i)
        if (!pages[i]) return int(i);
    return -1;
}

// The slot whose page is `page`, -1 when none.
template <class T, class P, std::size_t N>
int SlotOfPage(const std::array<T*, N>& pages, const P* page) {
    if (!page) return -1;
    for (std::size_t i = 0; i < N; ++i)
        if (pages[i] == page) return int(i);
    return -1;
}

// "128x16"
std::string SizeText(int width, int height);
// "128x16 name"; the blank stands also when the name is empty.
std::string TypeCaption(const AvailableDisplayType& type);

// The page to show after page `deleted` was removed and `remaining` pages are left: the page
// that followed the first page, otherwise the page before the deleted one; -1 when none is left.
int PageAfterDelete(int deleted, int remaining);

// A picture size for a screen of `dpi` pixels per inch.
inline int ScaleToScreen(int pixels, int dpi) {
    return pixels * dpi / 96;
}

// The 16 records start empty; a cleared slot is an empty record.
void ClearRecord(AvailableDisplayType& type);

}  // namespace displaytypes
