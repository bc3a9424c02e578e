// The display record and the display-type record: the location's data, shared by every subsystem.
#pragma once

#include <array>
#include <string>

class TImage;

// Content-line colours are kept as the display protocol's colour numbers (0x00BBGGRR).
constexpr int ColourRed = 255;
constexpr int ColourGreen = 32768;
constexpr int ColourYellow = 65535;

constexpr int MaxDisplays = 256;
constexpr int MaxDisplayTypes = 16;
constexpr int ModuleCount = 15;

struct display {
    std::string Name;
    std::string Address;       // "0A".."0Z", "1A".."1Z"
    std::string SerialNumber;  // 12 characters read at connect
    int BoardType = -1;        // -1 not yet known, 0 PCB410, 1 PCB630/631
    int ColourKind = 0;
    TImage* Icon = nullptr;         // none marks a free slot
    TImage* TypePicture = nullptr;  // palette picture the icon was copied from (not owned)
    int TypeIndex = -1;
    bool Locked = false;
    bool HasAddress = false;
    bool SizeWarning = false;
    bool ContentShown = false;
    int Lines = 0;
    int ReportedLines = 0;
    int Height = 0;
    int ReportedHeight = 0;
    int Width = 0;
    int ReportedWidth = 0;
    std::array<std::string, 4> ContentLines;
    std::array<std::string, 4> ShownLines;
    std::array<int, 4> ScrollPos{{-1, -1, -1, -1}};
    std::array<int, 4> LineColour{{ColourRed, ColourRed, ColourRed, ColourRed}};
    std::string IPAddress;
    std::string IPPort;
    int SocketSlot = -1;
    bool IsSerial = false;
    std::string SerialPort;
    int SerialSlot = -1;
    std::string Baud;
    bool Connected = false;
    bool ThroughServer = false;
    bool NotesShown = false;
};

struct AvailableDisplayType {
    std::string Name;
    int Width = 0;  // 0 in a free slot; only slots with Width > 0 are saved
    int Lines = 0;  // Height / 8
    int Height = 0;
    std::array<std::string, ModuleCount> ModulePath;
    std::array<std::string, ModuleCount> ModuleFile;
};

// The fields a display takes from its type: when it is placed and whenever the type's size
// changes. Answers whether any of them changed.
inline bool TakeTypeSize(display& d, const AvailableDisplayType& type) {
    const bool changed = d.Width != type.Width || d.Height != type.Height || d.Lines != type.Lines;
    d.Width = type.Width;
    d.Height = type.Height;
    d.Lines = type.Lines;
    return changed;
}
