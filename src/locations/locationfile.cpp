/*
 * Turns a Location into tab-indented, CR LF-terminated tagged text and reads such text back. Write
 * first runs CheckLocation, which stops at the first value that would not read back as written,
 * then numbers the used type slots for SOURCE_INDEX and writes every type group before every
 * display group. Read flattens the text through xmlflat into "path value" lines and drops values
 * holding markup. It then splits each line into an Entry: ReadTypes packs the valid type groups
 * into consecutive slots and returns a group-to-slot map, which ReadDisplays uses to resolve each
 * display's SOURCE_INDEX. Every reader problem goes through Errors, which caps and shortens the
 * messages, so no malformed part stops reading.
 */
#include "locations/locationfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "locations/canvaslayout.h"
#include "locations/displaytypes.h"
#include "shell/xmlflat.h"

namespace locfile {

// Entries stand in the order the tags are written, and each module field indexes ModulePath and
// ModuleFile, so file order differs from module order: PCB410_LOADER is written first but fills
// module 3.
const std::array<ModuleTag, ModuleCount> ModuleTags{{
    {"PCB410_LOADER", 3},
    {"PCB410_FIRMWARE", 0},
    {"PCB410_CONFIG", 1},
    {"PCB410_MESSAGE", 2},
    {"PCB410_FONT1", 4},
    {"PCB410_FONT2", 5},
    {"PCB410_FONT3", 6},
    {"PCB630_LOADER", 10},
    {"PCB630_FIRMWARE", 7},
    {"PCB630_CONFIG", 8},
    {"PCB630_MESSAGE", 9},
    {"PCB630_FONT1", 11},
    {"PCB630_FONT2", 12},
    {"PCB630_FONT3", 13},
    {"PCB630_FONT4", 14},
}};

namespace {

// The first seven ModuleTags entries. Write uses this count to split WriteModules into two calls,
// so the file holds PCB410 paths, then PCB410 S-files, then PCB630 paths, then PCB630 S-files.
constexpr int PCB410Tags = 7;
// Text lines of the tallest type the type window takes; LINES and LINECOUNT stay within it.
constexpr int MostLines = displaytypes::MaxTypedPixels / 8;

const char* const Crlf = "\r\n";

// Appends to a caller-owned string, so the Writer must not outlive it; each indent level is one
// TAB and every line ends with Crlf.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void Open(int indent, const std::string& tag) { Line(indent, "<" + tag + ">"); }
    void Close(int indent, const std::string& tag) { Line(indent, "</" + tag + ">"); }
    // Puts the value on a line of its own between its tags, e.g. Value("WIDTH", 96) gives
    // "\t\t<WIDTH>", "\t\t\t96" and "\t\t</WIDTH>".
    void Value(const std::string& tag, const std::string& value) {
        Open(2, tag);
        Line(3, value);
        Close(2, tag);
    }
    void Value(const std::string& tag, int value) { Value(tag, std::to_string(value)); }
    void Flag(const std::string& tag, bool value) { Value(tag, value ? "TRUE" : "FALSE"); }
    // An empty value writes no tag at all, and the reader then leaves the field empty.
    void ValueIfAny(const std::string& tag, const std::string& value) {
        if (!value.empty()) Value(tag, value);
    }
    void Line(int indent, const std::string& text) {
        out_.append(size_t(indent), '\t');
        out_ += text;
        out_ += Crlf;
    }

private:
    std::string& out_;
};

// Writes every path for tags first..last-1, then every bare file name under the same tags with "S"
// appended; empty ones are left out.
void WriteModules(Writer& w, const AvailableDisplayType& type, int first, int last) {
    for (int i = first; i < last; ++i)
        w.ValueIfAny(ModuleTags[i].tag, type.ModulePath[ModuleTags[i].module]);
    for (int i = first; i < last; ++i)
        w.ValueIfAny(std::string(ModuleTags[i].tag) + "S", type.ModuleFile[ModuleTags[i].module]);
}

// A value quoted in a message: long ones are cut, so one bad entry cannot flood the log.
std::string Quoted(const std::string& value) {
    // A 100-character value becomes its first 60 characters plus "...", 63 in all.
    constexpr size_t Shown = 60;
    return value.size() <= Shown ? value : value.substr(0, Shown) + "...";
}

// Collects the first value that would not read back, named for the user.
class Checker {
public:
    // Once error is set, later calls do nothing, so the message names the first failing value in
    // the order CheckLocation checks them.
    void Text(const std::string& what, const std::string& value) {
        if (error.empty() && !FileSafeText(value))
            error = what + " \"" + Quoted(value) +
                    "\" holds what a location file cannot keep (<, >, a line break, an unmatched "
                    "double quote, a leading quote, blanks at either end or more than 16383 "
                    "characters).";
    }
    // Adds the NONE rule because the reader turns "NONE" into an empty name or module.
    void Name(const std::string& what, const std::string& value) {
        Text(what, value);
        if (error.empty() && value == NoneWord)
            error = what + " \"NONE\" would be read back as no name.";
    }
    std::string error;
};

// Returns an empty string when the location can be written. It checks the title, then every used
// type and its modules, then the displays. A display with a bad type, an empty address or an
// off-canvas position returns at once, ahead of any text error the Checker already holds.
std::string CheckLocation(const Location& location) {
    Checker check;
    check.Text("The location name", location.Title);
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
        if (!location.TypeUsed[slot]) continue;
        const AvailableDisplayType& type = location.Types[slot];
        check.Name("The display type name", type.Name);
        for (int m = 0; m < ModuleCount; ++m) {
            check.Name("The module", type.ModulePath[m]);
            check.Name("The module", type.ModuleFile[m]);
        }
    }
    for (const SavedDisplay& d : location.Displays) {
        // Write relies on this when it indexes fileIndex with d.Type.
        if (d.Type < 0 || d.Type >= MaxDisplayTypes || !location.TypeUsed[d.Type])
            return "The display " + Quoted(d.Address) + " has no display type of this location.";
        if (d.Address.empty()) return "A display has an empty address.";
        const AvailableDisplayType& type = location.Types[d.Type];
        // Tests the position as it will be written, window position plus scroll offset, widened to
        // long long so the sum cannot overflow int.
        if (!canvas::OnCanvas(static_cast<long long>(d.X) + location.ScrollOffsetX,
                              static_cast<long long>(d.Y) + location.ScrollOffsetY, type.Width,
                              type.Height))
            return "The display " + Quoted(d.Address) + " stands outside the canvas.";
        check.Text("The display address", d.Address);
        check.Name("The display name", d.Name);
        check.Text("The IP address", d.IPAddress);
        check.Text("The IP port", d.IPPort);
        check.Text("The serial port", d.SerialPort);
        check.Text("The baud rate", d.Baud);
    }
    return check.error;
}

// Strict decimal integer: optional "-", digits, within int.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    // strtoll only sets errno on failure, so a stale ERANGE from earlier would otherwise refuse a
    // good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = int(v);
    return true;
}

// One table line split into its path and its value (the text after the first blank).
struct Entry {
    std::string path;
    std::string value;
};

// Splits at the first space only: "LOCATION/TITLE My Site" gives path "LOCATION/TITLE" and value
// "My Site"; a line without a space gives an empty value.
Entry Split(const std::string& line) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return {line, ""};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// Collects the reader's error entries: each one short, and no more than a screenful of them.
class Errors {
public:
    explicit Errors(std::vector<std::string>& out) : out_(out) {}
    void Add(const std::string& text) {
        // count_ rises on every call. Calls 1 to 50 are kept, call 51 adds the notice once, and
        // calls from 51 on add nothing else, so out_ gains at most 51 entries.
        if (count_++ == MaxErrors)
            out_.push_back("Location file: more errors were found; they are not reported.");
        if (count_ > MaxErrors) return;
        constexpr size_t Longest = 300;
        // Each kept message is cut to 300 characters plus "...".
        out_.push_back(text.size() <= Longest ? text : text.substr(0, Longest) + "...");
    }
    static constexpr int MaxErrors = 50;

private:
    std::vector<std::string>& out_;
    int count_ = 0;
};

const std::string TypePrefix = "LOCATION/AVAILABLE_DISPLAY/";
const std::string DisplayPrefix = "LOCATION/DISPLAY/";

// Either the bare group path or any path under it ends a type group.
bool IsDisplayLine(const std::string& path) {
    return path == "LOCATION/DISPLAY" || path.rfind(DisplayPrefix, 0) == 0;
}

// Reads the type groups; answers the slot of every type group in file order (-1: skipped), which
// is what SOURCE_INDEX counts.
std::vector<int> ReadTypes(const std::vector<Entry>& table, ReadResult& result, Errors& errors) {
    std::vector<int> slotOfGroup;
    Location& location = result.location;
    size_t i = 0;
    // Type blocks are read wherever they stand, before or after display blocks.
    while (i < table.size()) {
        // Lines before a type NAME, including type fields that precede it, are passed over.
        if (table[i].path != TypePrefix + "NAME") {
            ++i;
            continue;
        }
        AvailableDisplayType type;
        type.Name = NoneToEmpty(table[i].value);
        // -1 marks a size the group never gave, so a missing WIDTH or HEIGHT fails the test below.
        type.Width = type.Height = type.Lines = -1;
        bool badNumber = false;
        for (++i; i < table.size(); ++i) {
            const Entry& e = table[i];
            // A type group ends at the next NAME or at any display line; lines under other paths
            // are skipped.
            if (e.path == TypePrefix + "NAME" || IsDisplayLine(e.path)) break;
            if (e.path.rfind(TypePrefix, 0) != 0) continue;
            const std::string tag = e.path.substr(TypePrefix.size());
            // number points into the type being built, so ParseInt writes the parsed value
            // straight into it.
            int* number = tag == "WIDTH"    ? &type.Width
                          : tag == "HEIGHT" ? &type.Height
                          : tag == "LINES"  ? &type.Lines
                                            : nullptr;
            if (number) {
                // A size beyond what the type window accepts would only make a huge picture.
                const int most = number == &type.Lines ? MostLines : displaytypes::MaxTypedPixels;
                // On a parse failure the field keeps its earlier value, but badNumber still makes
                // the whole group skipped.
                if (!ParseInt(e.value, *number)) {
                    errors.Add("Location file: display type " + tag + " \"" + Quoted(e.value) +
                               "\" is not a number.");
                    badNumber = true;
                } else if (*number < 0 || *number > most) {
                    errors.Add("Location file: display type " + tag + " " + e.value +
                               " is outside 0 to " + std::to_string(most) + ".");
                    badNumber = true;
                }
                continue;
            }
            // Each tag is compared with every plain tag and every S-tag; a repeated tag overwrites
            // the earlier value.
            for (const ModuleTag& m : ModuleTags) {
                if (tag == m.tag) type.ModulePath[m.module] = NoneToEmpty(e.value);
                if (tag == std::string(m.tag) + "S")
                    type.ModuleFile[m.module] = NoneToEmpty(e.value);
            }
        }
        // Counts every group, skipped ones included, so messages and SOURCE_INDEX both number
        // groups in file order from 0.
        const int group = int(slotOfGroup.size());
        const std::string named =
            "Location file: display type " + std::to_string(group) + " '" + Quoted(type.Name) + "'";
        int slot = -1;
        // A zero width or height passes the range check above but is still refused here.
        if (badNumber || type.Width <= 0 || type.Height <= 0) {
            errors.Add(named + " has no valid size; skipped.");
        } else {
            int used = 0;
            // Slots are filled from 0 up without gaps, so the number used is also the next free
            // slot.
            for (bool u : location.TypeUsed) used += u ? 1 : 0;
            if (used >= MaxDisplayTypes) {
                errors.Add(named + " is beyond the 16 display types; skipped.");
            } else {
                // LINES is derived from the height; a file without it still gives a usable type.
                if (type.Lines < 0) type.Lines = type.Height / 8;
                slot = used;
                location.Types[slot] = type;
                location.TypeUsed[slot] = true;
            }
        }
        // Groups read as valid, bad size, valid give {0, -1, 1}.
        slotOfGroup.push_back(slot);
    }
    return slotOfGroup;
}

// A display starts at an ADDRESS line and ends at its LINECOUNT. A new ADDRESS cuts it short
// without being consumed, so the outer loop starts the next display there.
void ReadDisplays(const std::vector<Entry>& table, const std::vector<int>& slotOfGroup,
                  ReadResult& result, Errors& errors) {
    size_t i = 0;
    bool orphanReported = false;  // display lines outside any group already named
    while (i < table.size()) {
        if (table[i].path != DisplayPrefix + "ADDRESS") {
            // Display values with no address before them: a display whose address was empty.
            if (!orphanReported && table[i].path.rfind(DisplayPrefix, 0) == 0) {
                errors.Add("Location file: a display has no address; skipped.");
                orphanReported = true;
            }
            ++i;
            continue;
        }
        orphanReported = false;
        SavedDisplay d;
        // The address is taken as written; unlike the name, "NONE" is not turned into empty.
        d.Address = table[i].value;
        const std::string named = "Location file: display " + Quoted(d.Address);
        std::string sourceIndex, x, y, lineCount;
        // Presence is tracked apart from the text so the message can name the missing coordinate.
        bool haveX = false, haveY = false;
        bool complete = false;
        for (++i; i < table.size() && !complete; ++i) {
            const Entry& e = table[i];
            if (e.path == DisplayPrefix + "ADDRESS") break;
            if (e.path.rfind(DisplayPrefix, 0) != 0) continue;
            const std::string tag = e.path.substr(DisplayPrefix.size());
            if (tag == "NAME")
                d.Name = NoneToEmpty(e.value);
            else if (tag == "SOURCE_INDEX")
                sourceIndex = e.value;
            else if (tag == "DISPLAY_X")
                x = e.value, haveX = true;
            else if (tag == "DISPLAY_Y")
                y = e.value, haveY = true;
            else if (tag == "IP_ADDRESS")
                d.IPAddress = e.value;
            else if (tag == "IP_PORT")
                d.IPPort = e.value;
            else if (tag == "SERIAL_PORT")
                d.SerialPort = e.value;
            else if (tag == "SERIAL_BAUD")
                d.Baud = e.value;
            else if (tag == "LOCK")
                d.Locked = e.value == "TRUE";
            else if (tag == "SERIAL")
                d.IsSerial = e.value == "TRUE";
            else if (tag == "LINECOUNT") {
                // The ++i of the loop still runs, so i moves past LINECOUNT; display lines after
                // it count as lines with no address before them.
                lineCount = e.value;
                complete = true;
            }
        }
        // The checks run in this order, and only the first failing one is reported.
        if (d.Address.empty()) {
            errors.Add("Location file: a display has an empty address; skipped.");
            continue;
        }
        if (!complete) {
            errors.Add(named + " has no LINECOUNT; skipped.");
            continue;
        }
        if (sourceIndex.empty()) {
            errors.Add(named + " has no SOURCE_INDEX; skipped.");
            continue;
        }
        if (!haveX || !haveY) {
            // With both coordinates missing, DISPLAY_X is named.
            errors.Add(named + " has no " + (haveX ? "DISPLAY_Y" : "DISPLAY_X") + "; skipped.");
            continue;
        }
        int group = -1;
        // Parsing stops at the first failure, which leaves later fields unset, but d is then
        // dropped.
        if (!ParseInt(sourceIndex, group) || !ParseInt(x, d.X) || !ParseInt(y, d.Y) ||
            !ParseInt(lineCount, d.Lines)) {
            errors.Add(named + " holds a value that is not a number; skipped.");
            continue;
        }
        // A type lower than 8 pixels has no text line, and its displays are written with 0.
        if (d.Lines < 0 || d.Lines > MostLines) {
            errors.Add(named + " has LINECOUNT " + lineCount + ", outside 0 to " +
                       std::to_string(MostLines) + "; skipped.");
            continue;
        }
        // group is a file-order group number, and slotOfGroup gives -1 for a group ReadTypes
        // skipped.
        if (group < 0 || group >= int(slotOfGroup.size()) || slotOfGroup[group] < 0) {
            errors.Add(named + " names display type " + Quoted(sourceIndex) +
                       ", which was not read; skipped.");
            continue;
        }
        // Its icon, drawn for its type, must show at some scroll offset, or no one could reach it.
        const AvailableDisplayType& type = result.location.Types[slotOfGroup[group]];
        // Read positions are canvas positions: no scroll offset is added, unlike in Write.
        if (!canvas::OnCanvas(d.X, d.Y, type.Width, type.Height)) {
            errors.Add(named + " at " + x + ", " + y + " lies outside the canvas (" +
                       std::to_string(canvas::CanvasLeft) + " to " +
                       std::to_string(canvas::CanvasRight - 1) + ", " +
                       std::to_string(canvas::CanvasTop) + " to " +
                       std::to_string(canvas::CanvasBottom - 1) +
                       "): no scroll position shows its " +
                       std::to_string(canvas::PictureWidth(type.Width)) + " x " +
                       std::to_string(canvas::PictureHeight(type.Height)) + " icon; skipped.");
            continue;
        }
        // Displays past the cap are skipped one by one; those before it are kept in file order.
        if (int(result.location.Displays.size()) >= MaxDisplays) {
            errors.Add(named + " is beyond the 256 displays; skipped.");
            continue;
        }
        d.Type = slotOfGroup[group];
        // Only the link of the display's kind is kept.
        if (d.IsSerial) {
            d.IPAddress.clear();
            d.IPPort.clear();
        } else {
            d.SerialPort.clear();
            d.Baud.clear();
        }
        result.location.Displays.push_back(d);
    }
}

// Values that hold markup were not written by the writer: an unmatched quote made the flattener
// run on through the tags that follow. Such a value is refused rather than taken.
void DropMarkupValues(std::vector<std::string>& lines, Errors& errors) {
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (std::string& line : lines) {
        const size_t blank = line.find(' ');
        if (blank != std::string::npos &&
            line.find_first_of("<>\r\n", blank + 1) != std::string::npos) {
            errors.Add("Location file: the value of " + Quoted(line.substr(0, blank)) +
                       " holds markup (\"" + Quoted(line.substr(blank + 1)) + "\"); ignored.");
            continue;
        }
        kept.push_back(std::move(line));
    }
    lines = std::move(kept);
}

}  // namespace

// The longest text allowed is xmlflat::kMaxText characters.
bool FileSafeText(const std::string& text) {
    if (text.size() > xmlflat::kMaxText) return false;
    if (text.find_first_of("<>\r\n") != std::string::npos) return false;
    // The reader drops blanks, TABs and control characters at either end of a value.
    if (!text.empty() && (static_cast<unsigned char>(text.front()) <= 32 ||
                          static_cast<unsigned char>(text.back()) <= 32))
        return false;
    // The reader copies from a double quote to the next one, across lines if need be.
    if (std::count(text.begin(), text.end(), '"') % 2 != 0) return false;
    // The first character above 32 must be neither a double nor a single quote; an empty text
    // passes.
    for (unsigned char c : text) {
        if (c <= 32) continue;
        return c != '"' && c != '\'';
    }
    return true;
}

bool FileSafeName(const std::string& text) {
    return FileSafeText(text) && text != NoneWord;
}

std::string NoneToEmpty(const std::string& text) {
    return text == NoneWord ? std::string() : text;
}

// out is only replaced after the check passes and the whole text is built.
bool Write(const Location& location, std::string& out, std::string& error) {
    error = CheckLocation(location);
    if (!error.empty()) return false;

    // SOURCE_INDEX counts the types written before the display's own.
    std::array<int, MaxDisplayTypes> fileIndex{};
    int written = 0;
    for (int slot = 0; slot < MaxDisplayTypes; ++slot)
        fileIndex[slot] = location.TypeUsed[slot] ? written++ : -1;

    std::string text;
    Writer w(text);
    w.Line(0, "<LOCATION>");
    // The title stays on one line between its tags; an empty title writes "<TITLE></TITLE>".
    w.Line(1, "<TITLE>" + location.Title + "</TITLE>");
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
        if (!location.TypeUsed[slot]) continue;
        const AvailableDisplayType& type = location.Types[slot];
        w.Open(1, "AVAILABLE_DISPLAY");
        // An empty name is written as NONE, which NoneToEmpty turns back into empty on reading.
        w.Value("NAME", type.Name.empty() ? std::string(NoneWord) : type.Name);
        w.Value("WIDTH", type.Width);
        w.Value("HEIGHT", type.Height);
        // LINES always comes from the height, not from type.Lines: a height of 24 writes 3.
        w.Value("LINES", type.Height / 8);
        WriteModules(w, type, 0, PCB410Tags);
        WriteModules(w, type, PCB410Tags, ModuleCount);
        w.Close(1, "AVAILABLE_DISPLAY");
    }
    for (const SavedDisplay& d : location.Displays) {
        w.Open(1, "DISPLAY");
        w.Value("ADDRESS", d.Address);
        w.Value("SOURCE_INDEX", fileIndex[d.Type]);
        // The written coordinates are window position plus scroll offset; ReadDisplays takes them
        // as canvas positions.
        w.Value("DISPLAY_X", d.X + location.ScrollOffsetX);
        w.Value("DISPLAY_Y", d.Y + location.ScrollOffsetY);
        w.ValueIfAny("NAME", d.Name);
        w.Flag("LOCK", d.Locked);
        w.ValueIfAny("IP_ADDRESS", d.IPAddress);
        w.ValueIfAny("IP_PORT", d.IPPort);
        w.Flag("SERIAL", d.IsSerial);
        w.ValueIfAny("SERIAL_PORT", d.SerialPort);
        w.ValueIfAny("SERIAL_BAUD", d.Baud);
        // LINECOUNT is written last because ReadDisplays ends a display at it.
        w.Value("LINECOUNT", d.Lines);
        w.Close(1, "DISPLAY");
    }
    w.Line(0, "</LOCATION>");
    out = std::move(text);
    return true;
}

ReadResult Read(const std::string& text, bool typesOnly) {
    ReadResult result;
    Errors errors(result.errors);
    std::vector<std::string>& lines = result.table;
    // Flattener errors share the same cap as the reader's own messages.
    xmlflat::Flatten(text, lines, [&](const std::string& e) { errors.Add(e); });
    DropMarkupValues(lines, errors);
    std::string title;
    // When the file has no title, result.title stays unset and the location's Title stays empty.
    if (xmlflat::Lookup(lines, "LOCATION/TITLE", title))
        result.title = result.location.Title = title;

    std::vector<Entry> table;
    table.reserve(lines.size());
    // result.table keeps the flattened lines that remain once markup values are dropped.
    for (const std::string& line : lines) table.push_back(Split(line));
    const std::vector<int> slotOfGroup = ReadTypes(table, result, errors);
    // With typesOnly, type groups are still read and their errors reported.
    if (!typesOnly) ReadDisplays(table, slotOfGroup, result, errors);
    return result;
}

}  // namespace locfile
