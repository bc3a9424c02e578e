/*
 * Checks the pure rules behind the display-type window through tables of inputs and expected
 * results. Each test feeds every row to one helper and names the failing input in the message.
 */
#include <gtest/gtest.h>

#include "locations/displaytypes.h"

using namespace displaytypes;

// Both '\\' and '/' count as separators, and so does the colon of a drive prefix such as "C:". A
// path that ends in a separator gives an empty name.
TEST(DisplayTypeRules, BareFileNameCutsAtTheLastSeparatorOfAnySystem) {
    const struct {
        const char* path;
        const char* bare;
    } cases[] = {
        {"C:\\hex\\fw.hex", "fw.hex"},
        {"C:fw.hex", "fw.hex"},
        {"fw.hex", "fw.hex"},
        {"/home/tech/hex/fw.hex", "fw.hex"},
        {"\\\\server\\share/mixed\\fw 2.hex", "fw 2.hex"},
        {"/home/tech/hex/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BareFileName(c.path), c.bare) << c.path;
}

// Only whole numbers from 1 to 4096 are accepted, and blanks around them are allowed. A sign, a
// fraction, a trailing letter, blanks alone or too many digits all give nullopt.
TEST(DisplayTypeRules, OnlyPositiveWholeSizesAreAccepted) {
    const struct {
        const char* text;
        std::optional<int> size;
    } cases[] = {
        {"24", 24},
        {" 128 ", 128},
        {"4096", 4096},
        {"0", std::nullopt},
        {"-8", std::nullopt},
        {"+8", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"4097", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePixelSize(c.text), c.size) << '"' << c.text << '"';
}

// The page before the deleted one is shown, or page 0 when page 0 was deleted, and -1 once no page
// is left. For example, deleting page 2 with 2 remaining shows page 1.
TEST(DisplayTypeRules, PageShownAfterADelete) {
    const struct {
        int deleted, remaining, shown;
    } cases[] = {
        {0, 2, 0},  // the page that followed the first one
        {2, 2, 1},  // the page before
        {1, 2, 0},
        {0, 0, -1},  // the last type is gone
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageAfterDelete(c.deleted, c.remaining), c.shown)
            << c.deleted << " of " << c.remaining + 1;
}

// The caption is width x height, one blank, then the name, so a nameless type keeps the blank.
TEST(DisplayTypeRules, CaptionKeepsTheBlankWithoutAName) {
    AvailableDisplayType type;
    type.Width = 128;
    type.Height = 16;
    EXPECT_EQ(TypeCaption(type), "128x16 ");
    type.Name = "Lobby";
    EXPECT_EQ(TypeCaption(type), "128x16 Lobby");
}
