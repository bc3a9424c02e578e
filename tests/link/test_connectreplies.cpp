/*
 * Table-driven checks of the two connect-reply decoders. DecodeIdentify must take the serial
 * number from the tenth character of the reply and map its leading characters to a board family.
 * DecodeSize must split the size reply into width, height, text lines and colour kind, and fall
 * back to zeros for short or non-numeric replies.
 */
#include <gtest/gtest.h>

#include "link/connectreplies.h"

TEST(ConnectReplies, IdentifyGivesSerialNumberAndBoardFamily) {
    struct Case {
        std::string reply;
        std::string serial;
        int board;
    } cases[] = {
        {" [0A!up0091B123456789]", "91B123456789", 1},
        {" [0A!up00AAC000000042]", "AAC000000042", 0},
        {" [0A!up00XYZ000000042]", "XYZ000000042", -1},
        {" [0A!up0091B12]", "91B12]", 1},  // shorter than 21 characters
        {" [0A!up0", "", -1},              // shorter than 10
    };
    // In the first reply the serial starts at index 9, after " [0A!up00", and runs 12 characters.
    // A reply cut short keeps whatever follows index 9, closing bracket included. One under 10
    // characters gives an empty serial and board -1.
    for (const Case& c : cases) {
        IdentifyResult r = DecodeIdentify(c.reply);
        EXPECT_EQ(r.serialNumber, c.serial) << c.reply;
        EXPECT_EQ(r.boardType, c.board) << c.reply;
    }
}

TEST(ConnectReplies, SizeReplyFields) {
    struct Case {
        std::string reply;
        bool doubleHeight;
        int width, height, lines, colour;
    } cases[] = {
        {" [0A!?z=:0096,0016,C]", false, 96, 16, 2, 2},
        {" [0A!?z=:0096,0016,C]", true, 96, 16, 1, 2},
        {" [0A!?z=:0160,0032,M]", false, 160, 32, 4, 1},
        {" [0A!?z=:0160,0031,M]", false, 160, 31, 4, 1},
        {" [0A!?z=:01x0,00?6,C]", false, 0, 0, 0, 2},  // fields that are not numbers
        {" [0A!?z=:0120,abcd]", true, 120, 0, 0, 1},
        {" [0A", false, 0, 0, 0, 1},
    };
    // Lines follow the height and the double-height flag: 16 pixels give 2 lines, or 1 with double
    // height, while 32 and 31 both give 4. A colour field C gives 2, and M or a missing field
    // gives 1. An unreadable number leaves that field and the lines at 0.
    for (const Case& c : cases) {
        SizeResult r = DecodeSize(c.reply, c.doubleHeight);
        EXPECT_EQ(r.width, c.width) << c.reply;
        EXPECT_EQ(r.height, c.height) << c.reply;
        EXPECT_EQ(r.lines, c.lines) << c.reply;
        EXPECT_EQ(r.colourKind, c.colour) << c.reply;
    }
}
