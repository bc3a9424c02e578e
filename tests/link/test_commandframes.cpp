// Content, clear and control frames, and what Send Content and Clear store in the display.
#include <gtest/gtest.h>

#include "link/commandframes.h"

using namespace frames;

namespace {
// Fills only the first of the four content lines and leaves the other three default-constructed.
std::array<ContentLine, 4> OneLine(const ContentLine& first) {
    return {first, ContentLine{}, ContentLine{}, ContentLine{}};
}
}  // namespace

TEST(CommandFrames, ContentMessages) {
    const ContentLine hello{true, "Hello", false, "L", 1};
    ContentLine scrolled = hello;
    scrolled.scroll = true;
    // By the expected messages, a true first field takes the mode from the string (!m5), a false
    // one gives !m1 even with "7", and the third field makes line numbers two digits (dl01 against
    // dl1).
    const ContentSettings doubleHeight{true, "5", false}, twoDigitDl{true, "5", true},
        singleHeight7{false, "7", false}, singleHeight5{false, "5", false};
    const struct {
        const char* name;
        ContentSettings settings;
        std::array<ContentLine, 4> lines;
        std::string message;
    } cases[] = {
        {"hello", doubleHeight, OneLine(hello), " [0A!ps01!m5!dl1jpL<\\gHello>!pl01]"},
        {"two-digit, scrolling", twoDigitDl, OneLine(scrolled),
         " [0A!ps01!m5!dl01S1L<\\gHello>!pl01]"},
        {"no double height", singleHeight7, OneLine(hello), " [0A!ps01!m1!dl1jpL<\\gHello>!pl01]"},
        {"colours, justification, verbatim text, disabled line",
         singleHeight5,
         {ContentLine{true, "a<b>]", false, "C", 0}, ContentLine{false, "skip", false, "L", 1},
          ContentLine{true, "", false, "R", 2}, ContentLine{true, "x", true, "L", 7}},
         " [0A!ps01!m1!dl1jpC<\\ra<b>]>!dl3jpR<\\a>!dl4S1L<x>!pl01]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentMessage("0A", c.settings, c.lines), c.message) << c.name;
}

// Only lines flagged true are cleared, each as a blank in left justification. With the first
// setting true the mode comes from the string, so "3" gives !m3.
TEST(CommandFrames, ClearMessages) {
    EXPECT_EQ(ClearMessage("1Z", {false, "5", false}, {true, false, true, false}),
              " [1Z!ps01!m1!dl1jpL< >!dl3jpL< >!pl01]");
    EXPECT_EQ(ClearMessage("1Z", {true, "3", true}, {true, true, true, true}),
              " [1Z!ps01!m3!dl01jpL< >!dl02jpL< >!dl03jpL< >!dl04jpL< >!pl01]");
}

TEST(CommandFrames, SendAndClearWriteTheRecord) {
    display d;
    d.ContentLines = {"old1", "old2", "old3", "old4"};
    d.ShownLines = d.ContentLines;
    StoreContent(
        d, {ContentLine{true, "one", true, "L", 1}, ContentLine{false, "two", true, "L", 2},
            ContentLine{true, "three", false, "L", 2}, ContentLine{true, "four", false, "L", 9}});
    EXPECT_EQ(d.ContentLines, (std::array<std::string, 4>{"one", "", "three", "four"}));
    EXPECT_EQ(d.ShownLines, d.ContentLines);
    EXPECT_EQ(d.ScrollPos, (std::array<int, 4>{0, 0, -1, -1}));
    // An unknown colour index leaves the line's colour as it was.
    EXPECT_EQ(d.LineColour,
              (std::array<int, 4>{ColourGreen, ColourYellow, ColourYellow, ColourRed}));
    EXPECT_TRUE(d.ContentShown);

    // Clearing resets every line's scroll position and colour, not only the flagged ones. The text
    // of unflagged lines survives.
    StoreClear(d, {true, false, false, true});
    EXPECT_EQ(d.ContentLines, (std::array<std::string, 4>{"", "", "three", ""}));
    EXPECT_EQ(d.ShownLines, d.ContentLines);
    EXPECT_EQ(d.ScrollPos, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(d.LineColour, (std::array<int, 4>{ColourRed, ColourRed, ColourRed, ColourRed}));
    EXPECT_FALSE(d.ContentShown);
}

TEST(CommandFrames, ControlBodies) {
    EXPECT_EQ(SetTimeBody(9, 5, 3), "!st090503]");
    EXPECT_EQ(SetTimeBody(23, 59, 59), "!st235959]");
    EXPECT_EQ(SetTimeBody(0, 10, 0), "!st001000]");
    // The date body is the weekday digit, then month, day and two-digit year. Here 7, 12, 02 and
    // 18 give 7120218.
    EXPECT_EQ(SetDateBody(2018, 12, 2, 7), "!sd7120218]");  // Sunday 2 December 2018
    EXPECT_EQ(SetDateBody(2007, 1, 31, 3), "!sd3013107]");
    EXPECT_EQ(SetBrightnessBody(0), "!sb000]");
    EXPECT_EQ(SetBrightnessBody(5), "!sb005]");
    EXPECT_EQ(SetBrightnessBody(99), "!sb099]");
    EXPECT_EQ(SetBrightnessBody(100), "!sb100]");
    EXPECT_EQ(Frame("0A", FreeCommandBody("!?d")), " [0A!?d]");
    // An empty free command still frames the address on its own.
    EXPECT_EQ(Frame("0A", FreeCommandBody("")), " [0A]");
}
