// The status-query decoders: every field is read inside its reply, whatever the reply holds.
#include <gtest/gtest.h>

#include "link/queryreplies.h"

using namespace query;

namespace {
// A reply as the transaction hands it over: nine header characters, the data, and the "]" that
// ended it.
std::string R(const std::string& data) {
    return " [R0A!?x " + data + "]";
}
}  // namespace

TEST(QueryReplies, SwitchByteFromTwoHexDigits) {
    const struct {
        std::string data;
        int byte;
    } cases[] = {
        {"A5", 0xA5}, {"5a", 0x5A}, {"FF", 0xFF},
        {"00", 0x00}, {"fF", 0xFF}, {"5", 0},  // one character: no lever, the "]" is no digit
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeSwitchByte(R(c.data)), c.byte) << c.data;
    EXPECT_EQ(DecodeSwitchByte(" [R0A"), 0);
    EXPECT_EQ(DecodeSwitchByte(" [R0A!?x A5"), 0xA5);  // a reply ended by NUL has no "]"
}

TEST(QueryReplies, SwitchLeversFollowTheBitsHighestFirst) {
    QueryReplies r;
    r.switches = R("A5");
    const QueryView v = DecodeQuery(r, {});
    EXPECT_TRUE(v.switchPicture);
    const std::array<bool, 8> levers{true, false, true, false, false, true, false, true};
    EXPECT_EQ(v.levers, levers);
    EXPECT_FALSE(DecodeQuery({}, {}).switchPicture);  // no reply: no picture
}

TEST(QueryReplies, DateTexts) {
    const struct {
        std::string data;
        bool us;
        std::string text;
    } cases[] = {
        {"3241218", false, "Wednesday, 24 December, 2018"},
        {"3241218", true, "Wednesday, December 24, 2018"},
        {"5240818", false, "Friday, 24 August, 2018"},  // one comma after August
        {"5240818", true, "Friday, August 24, 2018"},
        {"9010107", false, "Monday, 1 January, 2007"},    // day of week above 7 counts as Monday
        {"7321399", false, "Sunday, 31 December, 2099"},  // day 32 -> 31, month 13 -> 12
        // A weekday or month of 0 names nothing.
        {"0010107", false, "undefined."},
        {"0241218", true, "undefined."},
        {"7010000", false, "undefined."},
        {"3240018", true, "undefined."},
        {"3x41218", false, "undefined."},
        {"324-118", false, "undefined."},  // a negative month has no name
        {"32412", false, "undefined."},    // year missing
        {"", false, "undefined."},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeDate(R(c.data), c.us), c.text) << c.data;
}

TEST(QueryReplies, TimeTexts) {
    const struct {
        std::string data;
        std::string text;
    } cases[] = {
        {"090503", "09:05:03"}, {"256161", "00:00:00"},   {"245960", "24:59:60"},
        {"1234", "undefined."}, {"12ab56", "undefined."}, {"-10000", "undefined."},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeTime(R(c.data)), c.text) << c.data;
}

TEST(QueryReplies, NumbersLoseLeadingZerosOrStayAsTheyAre) {
    EXPECT_EQ(DecodeFailedLeds(R("00012")), "12");
    EXPECT_EQ(DecodeFailedLeds(R("00000")), "0");
    EXPECT_EQ(DecodeFailedLeds(R("12")), "12");  // shorter than its field
    EXPECT_EQ(DecodeFailedLeds(R("1x3")), "1x3");
    EXPECT_EQ(DecodeFailedLeds(R("")), "");
    EXPECT_EQ(DecodeBrightness(R("050")), "50");
    EXPECT_EQ(DecodeBrightness(R("5")), "5");
    EXPECT_EQ(DecodeBrightness(R("hi!")), "hi!");
}

TEST(QueryReplies, FirmwareSplitsAtLastCommaAndSlash) {
    const struct {
        std::string data;
        std::string text;
    } cases[] = {
        {"V2.05,B123/2018", "V2.05-B123"},
        {"4.12,0419/A", "4.12-0419"},
        {"a,b,c/d/e", "a,b-c/d"},
        {"4.12", "-"},           // neither "," nor "/"
        {"A/B,C", "A/B-"},       // "/" before ","
        {"4.12/A", "-4.12"},     // no ",": the second part starts at the data
        {"4.12,0419", "4.12-"},  // no "/"
        {"", "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeFirmware(R(c.data)), c.text) << c.data;
}

TEST(QueryReplies, ConfigurationLookup) {
    const std::vector<std::string> lines = {
        "x", "pld=0x21:", "FontId02,Ver=0042.0007:", "MinBr=010:", "MaxBr=100", "key=a b:c",
    };
    const struct {
        std::string key;
        char terminator;
        bool found;
        std::string value;
    } cases[] = {
        {"pld=", ':', true, "0x21"},
        {"FontId02,Ver=", ':', true, "0042.0007"},
        {"MaxBr=", ':', true, "100"},  // the line's end ends the value
        {"key=", '*', true, "a"},
        {"key=", ':', true, "a b"},
        {"maxbr=", ':', false, "kept"},  // case-sensitive
        {"FontId03,Ver=", ':', false, "kept"},
    };
    for (const auto& c : cases) {
        std::string v = "kept";
        EXPECT_EQ(GetConfigValue(lines, c.key, v, c.terminator), c.found) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    // A key at the very start of a line matches; one character lines are skipped.
    std::string v;
    EXPECT_FALSE(GetConfigValue({"p"}, "p", v, ':'));
}

TEST(QueryReplies, ConfigurationLinesOfABoard630) {
    QueryReplies r;
    r.brightness = R("050");
    r.configLines = {"pld=0x21:",
                     "FontId01,Ver=0042.0007:",
                     "FontId02,Ver=A042.0007:",
                     "FontId04,Ver=12:",
                     "MinBr=010:",
                     "MaxBr=100:"};
    QueryContext c;
    c.boardType = 1;
    QueryView v = DecodeQuery(r, c);
    EXPECT_EQ(v.pld.text, "0x21");
    EXPECT_TRUE(v.pld.shown);
    EXPECT_EQ(v.fonts[0].text, "RF0042-0007");
    EXPECT_TRUE(v.fonts[0].shown);
    EXPECT_EQ(v.fonts[1].text, "None.");  // starts with a letter
    EXPECT_FALSE(v.fonts[1].shown);
    EXPECT_FALSE(v.fonts[2].shown);
    EXPECT_EQ(v.fonts[3].text, "RF12-");  // a short value is read as far as it goes
    EXPECT_EQ(v.minBr, "10");
    EXPECT_EQ(v.maxBr, "100");
    EXPECT_EQ(v.brightness.text, "50 (maxBr=100, minBr=10)");

    // The same replies from a PCB410 show no configuration values and no limits.
    c.boardType = 0;
    v = DecodeQuery(r, c);
    EXPECT_FALSE(v.pld.shown);
    EXPECT_FALSE(v.fonts[0].shown);
    EXPECT_FALSE(v.maxBrSet);
    EXPECT_EQ(v.brightness.text, "50");
}

TEST(QueryReplies, ReportTextsBoardAndSizeWarnings) {
    QueryReplies r;
    r.serialNumber = R("91B000000001");
    QueryContext c;
    c.address = "0A";
    c.name = "Gate";
    c.width = c.reportedWidth = 96;
    c.height = 16;
    c.reportedHeight = 32;
    QueryView v = DecodeQuery(r, c);
    EXPECT_EQ(v.statusBar, "Information for display 0A:'Gate' retrieved.");
    EXPECT_EQ(v.statusLabel, "Information for display 0A:");
    EXPECT_EQ(v.serialNumber.text, "91B000000001");
    EXPECT_EQ(v.pcbType.text, "PCB630/631");
    EXPECT_FALSE(v.keepPcbType);
    EXPECT_EQ(v.height.text, "32 pixels");
    EXPECT_TRUE(v.warnHeight);
    EXPECT_FALSE(v.warnWidth);
    const std::string m =
        "Display reports height as 32 but display is specified in the KVR as 16 pixels.";
    EXPECT_EQ(v.warnHeightHint, m + "|" + m);

    r.serialNumber = R("XYZ000000001");
    c.name.clear();
    v = DecodeQuery(r, c);
    EXPECT_EQ(v.statusBar, "Information for display 0A retrieved.");
    EXPECT_TRUE(v.keepPcbType);
    EXPECT_TRUE(v.pcbType.shown);
    r.serialNumber = R("AAC0000");
    EXPECT_EQ(DecodeQuery(r, c).pcbType.text, "PCB410");
}
