// Location files without any window: the location as plain data, written to the file's bytes and
// read back from them. The file window copies between this model and the main and type windows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "locations/display.h"

namespace locfile {

// A saved display: only displays with an address are kept in a file.
struct SavedDisplay {
    std::string Address;
    std::string Name;
    int Type = -1;  // type slot 0..15
    int X = 0;      // icon position on the window; the writer adds the scroll offsets
    int Y = 0;
    bool Locked = false;
    bool IsSerial = false;
    std::string IPAddress;
    std::string IPPort;
    std::string SerialPort;
    std::string Baud;
    int Lines = 0;
};

struct Location {
    std::string Title;
    std::array<AvailableDisplayType, MaxDisplayTypes> Types;
    std::array<bool, MaxDisplayTypes> TypeUsed{};
    std::vector<SavedDisplay> Displays;  // in slot order
    int ScrollOffsetX = 0;
    int ScrollOffsetY = 0;
};

// Module tags in file order with the module each one names.
struct ModuleTag {
    const char* tag;  // the plain tag; its S-tag (bare file name) is tag + "S"
    int module;
};
extern const std::array<ModuleTag, ModuleCount> ModuleTags;

// False when the flattener cannot give `text` back unchanged: "<", ">", a line break, an odd
// number of double quotes, or a first visible character that is a quote. Typed titles, names and
// link texts are checked with it.
bool FileSafeText(const std::string& text);
// The word a file uses for "no name" / "no module"; a name equal to it would read back empty.
constexpr const char* NoneWord = "NONE";
// FileSafeText, and not the word "NONE": what a typed display or type name must satisfy.
bool FileSafeName(const std::string& text);
// A text equal to "NONE" becomes empty; any other text is left alone.
std::string NoneToEmpty(const std::string& text);

// The largest location file that is read. Generous: a location of 16 types and 256 displays with
// every path, name and link text at the longest the writer takes (16383 characters) makes about
// 34 MB; usual ones stay below 1 MB.
constexpr size_t MaxFileBytes = size_t(64) << 20;

// Builds the file text (TABs, CR LF on every line). Answers false with a message in `error` and
// leaves `out` alone when a value could not be read back as written.
bool Write(const Location& location, std::string& out, std::string& error);

struct ReadResult {
    Location location;  // types packed into slots 0..n-1; displays at canvas positions
    std::optional<std::string> title;  // also in location.Title; unset when the file has none
    std::vector<std::string> errors;   // one ERROR log text per malformed or skipped part
    std::vector<std::string> table;    // the flattened file
};

// Reads a file text. Nothing malformed stops the reader: what cannot be placed is skipped and
// named in `errors`. With typesOnly, the displays are not read.
ReadResult Read(const std::string& text, bool typesOnly = false);

}  // namespace locfile
