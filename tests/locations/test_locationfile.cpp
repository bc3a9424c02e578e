// The location file's writer and reader, without windows.
#include <gtest/gtest.h>

#include <limits>

#include "locations/canvaslayout.h"
#include "locations/locationfile.h"
#include "shell/xmlflat.h"

using locfile::Location;
using locfile::SavedDisplay;

namespace {

// Two types with a free slot between them, a serial display of the second type, a locked
// Ethernet display of the first, and a canvas scrolled by (400, 20).
Location SmallLocation() {
    // Every writer test starts from this location. The writer adds the scroll offsets to each
    // display's X and Y, so the file holds canvas positions: serial 40+400 = 440 and 30+20 = 50,
    // Ethernet -5+400 = 395 and 0+20 = 20.
    Location loc;
    loc.Title = "Depot";
    loc.TypeUsed[0] = true;
    // An empty type name is written as the word NONE, as the expected bytes below show.
    loc.Types[0].Name = "";
    loc.Types[0].Width = 128;
    loc.Types[0].Height = 16;
    loc.Types[0].Lines = 7;  // not written: LINES comes from the height
    // Module slot 0 is written as PCB410_FIRMWARE for the path and PCB410_FIRMWARES for the file
    // name. Module entries left empty do not appear in the file at all.
    loc.Types[0].ModulePath[0] = "/hex/fw.hex";
    loc.Types[0].ModuleFile[0] = "fw.hex";
    loc.TypeUsed[2] = true;
    loc.Types[2].Name = "Big";
    loc.Types[2].Width = 96;
    loc.Types[2].Height = 24;
    // Slot 14 holds only a file name, so only its PCB630_FONT4S element is written.
    loc.Types[2].ModuleFile[14] = "f4.hex";
    SavedDisplay serial;
    serial.Address = "0A";
    // Slot 1 is unused, so type slot 2 is the second type written. The display's SOURCE_INDEX is
    // therefore 1, its place among the used types rather than its slot.
    serial.Type = 2;
    serial.X = 40;
    serial.Y = 30;
    serial.IsSerial = true;
    serial.SerialPort = "COM1";
    serial.Baud = "9600";
    serial.Lines = 3;
    SavedDisplay ethernet;
    ethernet.Address = "1B";
    ethernet.Name = "Gate";
    ethernet.Type = 0;
    // A negative X is accepted because the scroll offset moves it to 395, inside the canvas.
    ethernet.X = -5;
    ethernet.Y = 0;
    ethernet.Locked = true;
    ethernet.IPAddress = "10.0.0.7";
    ethernet.IPPort = "4001";
    ethernet.Lines = 2;
    loc.Displays = {serial, ethernet};
    loc.ScrollOffsetX = 400;
    loc.ScrollOffsetY = 20;
    return loc;
}

// Ends every line with CR LF, the last one included, as the writer does.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

// Uses EXPECT rather than ASSERT, so a failed write is reported with its error and the test goes
// on. On failure the text comes back empty, because a refused write leaves its output untouched.
std::string WriteOrFail(const Location& loc) {
    std::string text, error;
    EXPECT_TRUE(locfile::Write(loc, text, error)) << error;
    return text;
}

}  // namespace

TEST(LocationFileWriter, WritesTheExactBytes) {
    // Tabs nest one per level. A display writes NAME only when it has one; the serial display has
    // none. The element order differs by link: serial writes its port and baud after SERIAL, while
    // Ethernet writes its IP address and port before it.
    const std::string expected = Lines({
        "<LOCATION>",
        "\t<TITLE>Depot</TITLE>",
        "\t<AVAILABLE_DISPLAY>",
        "\t\t<NAME>",
        "\t\t\tNONE",
        "\t\t</NAME>",
        "\t\t<WIDTH>",
        "\t\t\t128",
        "\t\t</WIDTH>",
        "\t\t<HEIGHT>",
        "\t\t\t16",
        "\t\t</HEIGHT>",
        "\t\t<LINES>",
        "\t\t\t2",
        "\t\t</LINES>",
        "\t\t<PCB410_FIRMWARE>",
        "\t\t\t/hex/fw.hex",
        "\t\t</PCB410_FIRMWARE>",
        "\t\t<PCB410_FIRMWARES>",
        "\t\t\tfw.hex",
        "\t\t</PCB410_FIRMWARES>",
        "\t</AVAILABLE_DISPLAY>",
        "\t<AVAILABLE_DISPLAY>",
        "\t\t<NAME>",
        "\t\t\tBig",
        "\t\t</NAME>",
        "\t\t<WIDTH>",
        "\t\t\t96",
        "\t\t</WIDTH>",
        "\t\t<HEIGHT>",
        "\t\t\t24",
        "\t\t</HEIGHT>",
        "\t\t<LINES>",
        "\t\t\t3",
        "\t\t</LINES>",
        "\t\t<PCB630_FONT4S>",
        "\t\t\tf4.hex",
        "\t\t</PCB630_FONT4S>",
        "\t</AVAILABLE_DISPLAY>",
        "\t<DISPLAY>",
        "\t\t<ADDRESS>",
        "\t\t\t0A",
        "\t\t</ADDRESS>",
        "\t\t<SOURCE_INDEX>",
        "\t\t\t1",
        "\t\t</SOURCE_INDEX>",
        "\t\t<DISPLAY_X>",
        "\t\t\t440",
        "\t\t</DISPLAY_X>",
        "\t\t<DISPLAY_Y>",
        "\t\t\t50",
        "\t\t</DISPLAY_Y>",
        "\t\t<LOCK>",
        "\t\t\tFALSE",
        "\t\t</LOCK>",
        "\t\t<SERIAL>",
        "\t\t\tTRUE",
        "\t\t</SERIAL>",
        "\t\t<SERIAL_PORT>",
        "\t\t\tCOM1",
        "\t\t</SERIAL_PORT>",
        "\t\t<SERIAL_BAUD>",
        "\t\t\t9600",
        "\t\t</SERIAL_BAUD>",
        "\t\t<LINECOUNT>",
        "\t\t\t3",
        "\t\t</LINECOUNT>",
        "\t</DISPLAY>",
        "\t<DISPLAY>",
        "\t\t<ADDRESS>",
        "\t\t\t1B",
        "\t\t</ADDRESS>",
        "\t\t<SOURCE_INDEX>",
        "\t\t\t0",
        "\t\t</SOURCE_INDEX>",
        "\t\t<DISPLAY_X>",
        "\t\t\t395",
        "\t\t</DISPLAY_X>",
        "\t\t<DISPLAY_Y>",
        "\t\t\t20",
        "\t\t</DISPLAY_Y>",
        "\t\t<NAME>",
        "\t\t\tGate",
        "\t\t</NAME>",
        "\t\t<LOCK>",
        "\t\t\tTRUE",
        "\t\t</LOCK>",
        "\t\t<IP_ADDRESS>",
        "\t\t\t10.0.0.7",
        "\t\t</IP_ADDRESS>",
        "\t\t<IP_PORT>",
        "\t\t\t4001",
        "\t\t</IP_PORT>",
        "\t\t<SERIAL>",
        "\t\t\tFALSE",
        "\t\t</SERIAL>",
        "\t\t<LINECOUNT>",
        "\t\t\t2",
        "\t\t</LINECOUNT>",
        "\t</DISPLAY>",
        "</LOCATION>",
    });
    // LINES comes from each type's height, 16/8 = 2 and 24/8 = 3, whatever Lines held.
    EXPECT_EQ(WriteOrFail(SmallLocation()), expected);
}

TEST(LocationFileWriter, ReadBackPacksTypesAndWritesTheSameBytes) {
    const std::string first = WriteOrFail(SmallLocation());
    // The reader packs the used types into the lowest slots and renumbers each display's type to
    // match.
    const locfile::ReadResult read = locfile::Read(first);
    EXPECT_TRUE(read.errors.empty());
    ASSERT_TRUE(read.title);
    EXPECT_EQ(*read.title, "Depot");
    const Location& loc = read.location;
    // The type of slot 2 now sits in slot 1, and the serial display follows it.
    EXPECT_TRUE(loc.TypeUsed[0] && loc.TypeUsed[1] && !loc.TypeUsed[2]);
    // Reading NONE gives back the empty name the writer started from.
    EXPECT_EQ(loc.Types[0].Name, "");
    EXPECT_EQ(loc.Types[1].Name, "Big");
    EXPECT_EQ(loc.Types[1].Lines, 3);
    ASSERT_EQ(loc.Displays.size(), 2u);
    // SOURCE_INDEX 1 now names slot 1, which holds the type that sat in slot 2 before writing.
    EXPECT_EQ(loc.Displays[0].Type, 1);
    EXPECT_EQ(loc.Displays[0].X, 440);  // canvas position
    EXPECT_EQ(loc.Displays[1].Name, "Gate");
    EXPECT_TRUE(loc.Displays[1].Locked);
    // Positions are canvas positions now, so writing at scroll 0 gives the same file.
    EXPECT_EQ(WriteOrFail(loc), first);
}

// Each case spoils one field of the fixture. A refused write must return false, fill the error and
// leave the output string exactly as it was.
TEST(LocationFileWriter, RefusesValuesItCouldNotReadBack) {
    struct Case {
        const char* what;
        void (*spoil)(Location&);
    };
    // With a scroll of (400, 20), Y = 1516-20 lands on canvas row 1516, one past the bottom row
    // 1515. The Ethernet display's 128 x 16 type has a 160 x 52 icon. So CanvasTop-52-20 puts the
    // icon's lowest row one row above the canvas, and CanvasLeft-160-400 puts its rightmost column
    // one column to the left. An X of INT_MAX overflows once 400 is added.
    const Case cases[] = {
        {"title with <", [](Location& l) { l.Title = "A<B"; }},
        {"type name with >", [](Location& l) { l.Types[2].Name = "x>y"; }},
        {"type name NONE", [](Location& l) { l.Types[2].Name = "NONE"; }},
        {"display name with a line feed", [](Location& l) { l.Displays[1].Name = "a\nb"; }},
        {"display name with CR", [](Location& l) { l.Displays[1].Name = "a\rb"; }},
        {"display name NONE", [](Location& l) { l.Displays[1].Name = "NONE"; }},
        {"leading quote in a link text", [](Location& l) { l.Displays[1].IPAddress = " \"10"; }},
        {"leading single quote", [](Location& l) { l.Displays[0].SerialPort = "'COM1"; }},
        {"unmatched double quote", [](Location& l) { l.Displays[1].Name = "Gate \"North"; }},
        {"module path with <", [](Location& l) { l.Types[0].ModulePath[0] = "<x"; }},
        {"display of a free type slot", [](Location& l) { l.Displays[0].Type = 1; }},
        {"title with a trailing blank", [](Location& l) { l.Title = "Depot "; }},
        {"display name with a leading TAB", [](Location& l) { l.Displays[1].Name = "\tGate"; }},
        {"IP address with a trailing TAB", [](Location& l) { l.Displays[1].IPAddress += "\t"; }},
        {"module path over 16383 bytes",
         [](Location& l) { l.Types[0].ModulePath[0] = std::string(16384, 'p'); }},
        {"empty address", [](Location& l) { l.Displays[0].Address = ""; }},
        {"position that overflows with the scroll offset",
         [](Location& l) { l.Displays[0].X = std::numeric_limits<int>::max(); }},
        {"position beyond the canvas", [](Location& l) { l.Displays[0].Y = 1516 - 20; }},
        {"icon wholly above the canvas",  // 128 x 16: an icon 52 high
         [](Location& l) { l.Displays[1].Y = canvas::CanvasTop - 52 - 20; }},
        {"icon wholly left of the canvas",  // 160 wide
         [](Location& l) { l.Displays[1].X = canvas::CanvasLeft - 160 - l.ScrollOffsetX; }},
    };
    for (const Case& c : cases) {
        Location loc = SmallLocation();
        c.spoil(loc);
        // Prefilled with a marker, so the check below can tell that a refused write did not touch
        // the output.
        std::string text = "untouched", error;
        EXPECT_FALSE(locfile::Write(loc, text, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(text, "untouched") << c.what;
    }
    // A quote and blanks inside a text, and a text of the longest length, read back unchanged.
    Location loc = SmallLocation();
    // Quotes that pair up, and blanks and a tab away from the ends, pass the check and survive the
    // round trip.
    loc.Displays[1].Name = "Gate \"North\"  \t x";
    loc.Types[0].ModulePath[0] = std::string(16383, 'p');
    loc.Displays[0].Y = 1515 - 20;  // the canvas's bottom row
    // The icon's bottom right corner on the canvas's top left one, and 0 text lines.
    loc.Displays[1].X = canvas::CanvasLeft - 159 - loc.ScrollOffsetX;
    // With the scroll of 20 this is canvas row CanvasTop-51, so the 52-high icon's bottom row lies
    // on CanvasTop. Together with the X above, this is as far toward the corner as a kept icon can
    // go.
    loc.Displays[1].Y = canvas::CanvasTop - 51 - 20;
    // LINECOUNT 0 is the low end of the range the reader takes.
    loc.Displays[1].Lines = 0;
    // Read back, each position is a canvas position, for example Y 1495+20 = 1515.
    const locfile::ReadResult read = locfile::Read(WriteOrFail(loc));
    EXPECT_TRUE(read.errors.empty());
    // Every display must have come back before any of them is looked at.
    ASSERT_EQ(read.location.Displays.size(), 2u);
    EXPECT_EQ(read.location.Displays[1].Name, "Gate \"North\"  \t x");
    EXPECT_EQ(read.location.Types[0].ModulePath[0], std::string(16383, 'p'));
    EXPECT_EQ(read.location.Displays[0].Y, 1515);
    EXPECT_EQ(read.location.Displays[1].X, canvas::CanvasLeft - 159);
    EXPECT_EQ(read.location.Displays[1].Y, canvas::CanvasTop - 51);
    EXPECT_EQ(read.location.Displays[1].Lines, 0);
}

// The largest location the writer takes still fits the size a location file is read up to.
TEST(LocationFileWriter, TheLargestLocationIsWithinTheReadLimit) {
    // Every text has the longest length the writer takes, every type slot is used at the widest
    // and tallest size, and the display table is full.
    const std::string longest(xmlflat::kMaxText, 'x');
    Location loc;
    loc.Title = longest;
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
        loc.TypeUsed[slot] = true;
        AvailableDisplayType& type = loc.Types[slot];
        type.Name = longest;
        // Type size and display line count are at their highest, so the file is as long as these
        // fields allow.
        type.Width = type.Height = displaytypes::MaxTypedPixels;
        type.ModulePath.fill(longest);
        type.ModuleFile.fill(longest);
    }
    SavedDisplay d;
    d.Type = 0;
    // The canvas's top left corner with no scroll offset, a position the writer accepts for every
    // display.
    d.X = canvas::CanvasLeft;
    d.Y = canvas::CanvasTop;
    d.Address = d.Name = d.IPAddress = d.IPPort = d.SerialPort = d.Baud = longest;
    // The line count matches the tallest height divided by 8, the way LINES is derived.
    d.Lines = displaytypes::MaxTypedPixels / 8;
    // Every display has the same address and position; the writer takes the duplicates.
    loc.Displays.assign(MaxDisplays, d);
    const std::string text = WriteOrFail(loc);
    // Over 30 MiB of output, so the size limit is checked against a file of real size.
    EXPECT_GT(text.size(), size_t(30) << 20);
    EXPECT_LE(text.size(), locfile::MaxFileBytes);
}

TEST(LocationFileWriter, WritesEveryTypeInUseEvenWithoutAWidth) {
    // A type whose width never arrived must still be written, or the displays of later types
    // would slide onto the wrong type.
    Location loc = SmallLocation();
    // A width of -1 is still written as a number, and the type keeps its place in the file.
    loc.Types[0].Width = -1;
    const std::string text = WriteOrFail(loc);
    // The -1 width must appear as its own value line.
    EXPECT_NE(text.find("\t\t\t-1\r\n"), std::string::npos);
    // The serial display of slot 2 keeps SOURCE_INDEX 1, which holds only because type 0 was
    // written before it.
    EXPECT_NE(text.find("<SOURCE_INDEX>\r\n\t\t\t1\r\n"), std::string::npos);
}

namespace {

// A file text from its lines, indentation left out (the reader does not need it).
std::string File(std::initializer_list<std::string> lines) {
    // The reader does not need line breaks between tags either; several cases put a whole element
    // on one line.
    std::string text = "<LOCATION>\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "</LOCATION>\r\n";
}

// One complete 128 x 16 type named A, used as TypeA[0].
const std::string TypeA[] = {
    "<AVAILABLE_DISPLAY><NAME>A</NAME><WIDTH>128</WIDTH>"
    "<HEIGHT>16</HEIGHT><LINES>2</LINES></AVAILABLE_DISPLAY>"};

// Wraps the given child elements in a DISPLAY element. Any child may be left out to test a missing
// field.
std::string Display(const std::string& inner) {
    return "<DISPLAY>" + inner + "</DISPLAY>";
}

// Counts the type slots marked in TypeUsed, because the reader marks slots rather than keeping a
// count.
void ExpectCounts(const locfile::ReadResult& r, size_t types, size_t displays) {
    size_t read = 0;
    for (bool used : r.location.TypeUsed) read += used;
    EXPECT_EQ(read, types);
    EXPECT_EQ(r.location.Displays.size(), displays);
}

}  // namespace

// Each case reads one hand-written file and checks the result with its own function; SCOPED_TRACE
// names the case in any failure.
TEST(LocationFileReader, ReadsWhatTheFileSays) {
    struct Case {
        const char* what;
        std::string text;
        void (*check)(const locfile::ReadResult&);
    };
    const Case cases[] = {
        {"S-tag and plain tag of a module, NONE module values",
         File({"<AVAILABLE_DISPLAY><NAME>NONE</NAME><WIDTH>64</WIDTH><HEIGHT>8</HEIGHT>"
               "<PCB410_LOADERS>ld.hex</PCB410_LOADERS><PCB410_LOADER>/x/ld.hex</PCB410_LOADER>"
               "<PCB630_FONT1>NONE</PCB630_FONT1><PCB630_FONT1S>f1.hex</PCB630_FONT1S>"
               "</AVAILABLE_DISPLAY>"}),
         [](const locfile::ReadResult& r) {
             // Module tags map to slots by name: PCB410_LOADER is slot 3 and PCB630_FONT1 is slot
             // 11. A tag ending in S fills ModuleFile and the plain tag fills ModulePath. A value
             // of NONE reads as empty.
             const AvailableDisplayType& t = r.location.Types[0];
             EXPECT_TRUE(r.location.TypeUsed[0]);
             EXPECT_EQ(t.Name, "");
             EXPECT_EQ(t.ModuleFile[3], "ld.hex");
             EXPECT_EQ(t.ModulePath[3], "/x/ld.hex");
             EXPECT_EQ(t.ModulePath[11], "");
             EXPECT_EQ(t.ModuleFile[11], "f1.hex");
             EXPECT_EQ(t.Lines, 1);  // no LINES: derived from the height
             EXPECT_TRUE(r.errors.empty());
         }},
        {"SERIAL_PORT and SERIAL both read, serial keeps only its link",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>"
                                 "<DISPLAY_X>350</DISPLAY_X><DISPLAY_Y>6</DISPLAY_Y>"
                                 "<SERIAL_PORT>ttyS1</SERIAL_PORT><SERIAL>TRUE</SERIAL>"
                                 "<IP_ADDRESS>1.2.3.4</IP_ADDRESS><SERIAL_BAUD>19200</SERIAL_BAUD>"
                                 "<LINECOUNT>2</LINECOUNT>")}),
         [](const locfile::ReadResult& r) {
             // SERIAL stands after SERIAL_PORT here, yet the port is kept, so order inside a
             // display does not matter. A serial display drops its IP address.
             ASSERT_EQ(r.location.Displays.size(), 1u);
             const SavedDisplay& d = r.location.Displays[0];
             EXPECT_TRUE(d.IsSerial);
             EXPECT_EQ(d.SerialPort, "ttyS1");
             EXPECT_EQ(d.Baud, "19200");
             EXPECT_EQ(d.IPAddress, "");
             EXPECT_EQ(d.X, 350);
             EXPECT_EQ(d.Y, 6);
         }},
        {"Ethernet display holding serial texts, display named NONE",
         File({TypeA[0],
               Display("<ADDRESS>0B</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>"
                       "<DISPLAY_X>400</DISPLAY_X><DISPLAY_Y>0</DISPLAY_Y><NAME>NONE</NAME>"
                       "<IP_ADDRESS>1.2.3.4</IP_ADDRESS><IP_PORT>10001</IP_PORT>"
                       "<SERIAL>FALSE</SERIAL><SERIAL_PORT>ttyS1</SERIAL_PORT>"
                       "<SERIAL_BAUD>9600</SERIAL_BAUD><LOCK>true</LOCK>"
                       "<LINECOUNT>2</LINECOUNT>")}),
         [](const locfile::ReadResult& r) {
             // An Ethernet display drops its serial port and baud, NAME NONE reads as empty, and
             // LOCK is compared case-sensitively.
             ASSERT_EQ(r.location.Displays.size(), 1u);
             const SavedDisplay& d = r.location.Displays[0];
             EXPECT_FALSE(d.IsSerial);
             EXPECT_EQ(d.IPAddress, "1.2.3.4");
             EXPECT_EQ(d.IPPort, "10001");
             EXPECT_EQ(d.SerialPort, "");
             EXPECT_EQ(d.Baud, "");
             EXPECT_EQ(d.Name, "");
             EXPECT_FALSE(d.Locked);  // only "TRUE" is true
         }},
        {"types and no displays, no title", File({TypeA[0], TypeA[0]}),
         [](const locfile::ReadResult& r) {
             // With no TITLE element the title holds no value at all, which the caller can tell
             // apart from an empty title.
             EXPECT_FALSE(r.title);
             EXPECT_TRUE(r.location.TypeUsed[1]);
             EXPECT_TRUE(r.location.Displays.empty());
             EXPECT_TRUE(r.errors.empty());
         }},
        {"types are read wherever they stand, before and after displays",
         File({Display("<ADDRESS>0A</ADDRESS>"), TypeA[0], Display("<ADDRESS>0B</ADDRESS>"),
               TypeA[0]}),
         [](const locfile::ReadResult& r) {
             // The two types take slots 0 and 1 even with displays between them. The displays here
             // lack SOURCE_INDEX and the other fields, so they are skipped, which this case does
             // not check.
             EXPECT_TRUE(r.location.TypeUsed[0]);
             EXPECT_TRUE(r.location.TypeUsed[1]);
             EXPECT_FALSE(r.location.TypeUsed[2]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(locfile::Read(c.text));
    }
}

// Each case has one flaw. The type and display counts show what was kept, and the error list must
// never be empty.
TEST(LocationFileReader, SkipsWhatCannotBePlacedAndSaysSo) {
    const std::string good = "<DISPLAY_X>400</DISPLAY_X><DISPLAY_Y>2</DISPLAY_Y>";
    std::string seventeenTypes;
    // Seventeen copies of TypeA, one more than the 16 type slots the reader fills.
    for (int i = 0; i < 17; ++i) seventeenTypes += TypeA[0];
    struct Case {
        const char* what;
        std::string text;
        size_t types;
        size_t displays;
    };
    // In the width-less case the first type is dropped, and TypeA takes slot 0. Display 0A names
    // the dropped type and is skipped. Display 0B's SOURCE_INDEX 1 counts the file's types and so
    // finds TypeA, which leaves one type and one display.
    const Case cases[] = {
        {"missing LINECOUNT",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>" + good)}), 1,
         0},
        {"missing SOURCE_INDEX",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS>" + good + "<LINECOUNT>2</LINECOUNT>")}), 1,
         0},
        {"SOURCE_INDEX beyond the types read",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>1</SOURCE_INDEX>" + good +
                                 "<LINECOUNT>2</LINECOUNT>")}),
         1, 0},
        {"negative SOURCE_INDEX",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>-1</SOURCE_INDEX>" + good +
                                 "<LINECOUNT>2</LINECOUNT>")}),
         1, 0},
        {"non-numeric position",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>"
                                 "<DISPLAY_X>12px</DISPLAY_X><DISPLAY_Y>2</DISPLAY_Y>"
                                 "<LINECOUNT>2</LINECOUNT>")}),
         1, 0},
        {"number beyond int",
         File({TypeA[0], Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>99999999999</SOURCE_INDEX>" +
                                 good + "<LINECOUNT>2</LINECOUNT>")}),
         1, 0},
        {"type without a width, and the display that names it",
         File({"<AVAILABLE_DISPLAY><NAME>A</NAME><HEIGHT>16</HEIGHT></AVAILABLE_DISPLAY>", TypeA[0],
               Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>" + good +
                       "<LINECOUNT>2</LINECOUNT>"),
               Display("<ADDRESS>0B</ADDRESS><SOURCE_INDEX>1</SOURCE_INDEX>" + good +
                       "<LINECOUNT>2</LINECOUNT>")}),
         1, 1},
        {"non-numeric width",
         File({"<AVAILABLE_DISPLAY><NAME>A</NAME><WIDTH>wide</WIDTH>"
               "<HEIGHT>16</HEIGHT></AVAILABLE_DISPLAY>"}),
         0, 0},
        {"a 17th type", File({seventeenTypes}), 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const locfile::ReadResult r = locfile::Read(c.text);
        ExpectCounts(r, c.types, c.displays);
        EXPECT_FALSE(r.errors.empty());
    }
}

// Each refused value is named in an error entry; a value the file could not have been written
// with is never taken.
TEST(LocationFileReader, RefusesValuesOutOfBoundsAndSaysWhy) {
    // Builds a display of type 0 with address 0A from the given position elements. Either position
    // may be an empty string to leave it out.
    const auto display = [](const std::string& x, const std::string& y, const std::string& lines) {
        return Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>" + x + y +
                       "<LINECOUNT>" + lines + "</LINECOUNT>");
    };
    // By the error text below, 2564 and 1515 are the canvas's bottom right corner, where a display
    // is still kept.
    const std::string x = "<DISPLAY_X>2564</DISPLAY_X>", y = "<DISPLAY_Y>1515</DISPLAY_Y>";
    const auto At = [](const std::string& axis, int value) {
        return "<DISPLAY_" + axis + ">" + std::to_string(value) + "</DISPLAY_" + axis + ">";
    };
    const auto type = [](const std::string& w, const std::string& h) {
        return "<AVAILABLE_DISPLAY><NAME>A</NAME><WIDTH>" + w + "</WIDTH><HEIGHT>" + h +
               "</HEIGHT></AVAILABLE_DISPLAY>";
    };
    struct Case {
        const char* what;
        std::string text;
        size_t types;
        size_t displays;
        std::string error;  // "" for none
    };
    // The canvas runs from 312 to 2564 in X and 0 to 1515 in Y, and a display is kept while any
    // part of its icon is on it. The 128 x 16 icon is 160 x 52, so X 152 (312-160) and Y -52 leave
    // it wholly off the canvas. A 4096-high type has a 6172-high icon: at Y -6171 its bottom row
    // is on row 0, at -6172 it is not. An unmatched quote in the title refuses the whole file.
    const Case cases[] = {
        {"the largest size and the canvas corner", File({type("4096", "4096"), display(x, y, "1")}),
         1, 1, ""},
        {"width beyond 4096", File({type("4097", "16")}), 0, 0,
         "display type WIDTH 4097 is outside 0 to 4096."},
        {"height of a million", File({type("128", "1000000")}), 0, 0,
         "display type HEIGHT 1000000 is outside 0 to 4096."},
        {"height near INT_MAX", File({type("128", "2147483647")}), 0, 0, "HEIGHT 2147483647"},
        // A 128 x 16 display has a 160 x 52 icon: kept while a part of it is on the canvas.
        {"x beyond the canvas", File({TypeA[0], display("<DISPLAY_X>2565</DISPLAY_X>", y, "2")}), 1,
         0,
         "display 0A at 2565, 1515 lies outside the canvas (312 to 2564, 0 to 1515): no scroll "
         "position shows its 160 x 52 icon; skipped."},
        {"y below the canvas", File({TypeA[0], display(x, At("Y", 1516), "2")}), 1, 0,
         "lies outside the canvas"},
        {"icon wholly above the canvas", File({TypeA[0], display(x, At("Y", -52), "2")}), 1, 0,
         "display 0A at 2564, -52 lies outside the canvas"},
        {"icon wholly left of the canvas", File({TypeA[0], display(At("X", 152), y, "2")}), 1, 0,
         "lies outside the canvas"},
        {"y -20000", File({TypeA[0], display(x, At("Y", -20000), "2")}), 1, 0,
         "lies outside the canvas"},
        {"y -24177", File({TypeA[0], display(x, At("Y", -24177), "2")}), 1, 0,
         "lies outside the canvas"},
        {"x -92", File({TypeA[0], display(At("X", -92), y, "2")}), 1, 0, "lies outside the canvas"},
        {"the icon's bottom right on the canvas's top left, and no text line",
         File({type("128", "7"), display(At("X", 153), At("Y", -51), "0")}), 1, 1, ""},
        {"the tallest icon with its bottom row on the canvas",
         File({type("128", "4096"), display(x, At("Y", -6171), "2")}), 1, 1, ""},
        {"the tallest icon wholly above the canvas",
         File({type("128", "4096"), display(x, At("Y", -6172), "2")}), 1, 0,
         "no scroll position shows its 160 x 6172 icon; skipped."},
        {"negative LINECOUNT", File({TypeA[0], display(x, y, "-1")}), 1, 0,
         "display 0A has LINECOUNT -1, outside 0 to 512; skipped."},
        {"no DISPLAY_X", File({TypeA[0], display("", y, "2")}), 1, 0,
         "display 0A has no DISPLAY_X; skipped."},
        {"no DISPLAY_Y", File({TypeA[0], display(x, "", "2")}), 1, 0,
         "display 0A has no DISPLAY_Y; skipped."},
        {"quoted empty address",
         File({TypeA[0], Display("<ADDRESS>\"\"</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>" + x + y +
                                 "<LINECOUNT>2</LINECOUNT>")}),
         1, 0, "a display has an empty address; skipped."},
        {"address element without text",
         File({TypeA[0], Display("<ADDRESS></ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>" + x + y +
                                 "<LINECOUNT>2</LINECOUNT>")}),
         1, 0, "a display has no address; skipped."},
        {"unmatched quote in the title",
         "<LOCATION><TITLE>Bob\"s yard</TITLE>" + TypeA[0] + display(x, y, "2") + "</LOCATION>", 0,
         0, "Unterminated quoted value in LOCATION/TITLE"},
        {"two unmatched quotes swallow what lies between",
         "<LOCATION><TITLE>Bob\"s yard</TITLE>" + TypeA[0] +
             Display("<ADDRESS>0A</ADDRESS><NAME>Gate \"N</NAME></DISPLAY>") + "</LOCATION>",
         0, 0, "the value of LOCATION/TITLE holds markup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const locfile::ReadResult r = locfile::Read(c.text);
        ExpectCounts(r, c.types, c.displays);
        // A case with no expected error must produce an empty error list.
        if (c.error.empty()) {
            EXPECT_TRUE(r.errors.empty());
            continue;
        }
        bool found = false;
        // The expected error needs only to appear as a substring of some entry, so a case may
        // quote part of a message.
        for (const std::string& e : r.errors) found = found || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << (r.errors.empty() ? "no errors" : r.errors[0]);
        // Whatever the quotes do, a title holding '<' must never be handed back.
        EXPECT_FALSE(r.title && r.title->find('<') != std::string::npos) << *r.title;
    }
}

TEST(LocationFileReader, ErrorEntriesAreShortAndFew) {
    // Every close tag that does not match names the open path, here 16 KB long.
    std::string text = "<" + std::string(16000, 'P') + ">";
    // Each of the 20000 close tags fails to match, and each would name the 16000-byte open path.
    for (int i = 0; i < 20000; ++i) text += "</B>";
    const locfile::ReadResult r = locfile::Read(text);
    // Reporting stops at 50 entries plus one closing notice, and each entry is cut to at most 303
    // bytes although the path alone is 16 KB.
    ASSERT_EQ(r.errors.size(), 51u);
    for (const std::string& e : r.errors) EXPECT_LE(e.size(), 303u);
    EXPECT_EQ(r.errors.back(), "Location file: more errors were found; they are not reported.");
}

TEST(LocationFileReader, StopsAtTheDisplayTableSize) {
    // One display more than the table holds, each with its own X of 400+i, so the kept displays
    // can be told apart.
    std::string text = "<LOCATION>" + TypeA[0];
    for (int i = 0; i < MaxDisplays + 1; ++i)
        text += Display("<ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX><DISPLAY_X>" +
                        std::to_string(400 + i) +
                        "</DISPLAY_X><DISPLAY_Y>0</DISPLAY_Y><LINECOUNT>2</LINECOUNT>");
    text += "</LOCATION>";
    const locfile::ReadResult r = locfile::Read(text);
    ASSERT_EQ(r.location.Displays.size(), size_t(MaxDisplays));
    // The first MaxDisplays displays are kept in file order, and the extra one is dropped with a
    // single error entry.
    EXPECT_EQ(r.location.Displays.back().X, 400 + MaxDisplays - 1);
    EXPECT_EQ(r.errors.size(), 1u);
}

// FileSafeText refuses any text the writer could not read back unchanged: angle brackets, CR or
// LF, blanks or tabs at either end, a leading quote, or a quote left unmatched.
TEST(LocationFileReader, FileSafeTextChecksWhatTheFlattenerWouldChange) {
    // Quotes inside a text that pair up are allowed, and so are NONE, slashes and backslashes.
    for (const char* ok : {"", "Depot 3", "a\"b\"", "NONE", "x/y", "C:\\hex\\fw.hex"})
        EXPECT_TRUE(locfile::FileSafeText(ok)) << ok;
    for (const char* bad : {"<", "a>b", "a\nb", "a\r", "\"quoted\"", "  'x", "x/>", "Gate \"North",
                            " x", "x ", "\tx", "x\t"})
        EXPECT_FALSE(locfile::FileSafeText(bad)) << bad;
    // 16383 bytes is the longest text accepted; one byte more is refused.
    EXPECT_TRUE(locfile::FileSafeText(std::string(16383, 'x')));
    EXPECT_FALSE(locfile::FileSafeText(std::string(16384, 'x')));
    // FileSafeName also refuses NONE, which a name field reads back as empty. The match is
    // case-sensitive, so None passes.
    EXPECT_FALSE(locfile::FileSafeName("NONE"));
    EXPECT_TRUE(locfile::FileSafeName("None"));
}
