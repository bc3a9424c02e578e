// Firmware module files (Intel HEX) read into record slots, their header check and the pre-check
// of all ticked modules. No widgets: what the main window must show comes back as notes, in the
// order they happen, and the window replays them (main log, I/O log, LabelUploading, status bar).
//
//   modulefile::LineBuffer buffer;           // 65,536 slots of 45 bytes, LastLineIndex -1
//   modulefile::Notes notes;
//   modulefile::ValidationSettings v{.boardFamily = 1, .skipFirmware = false};
//   auto r = modulefile::LoadModule(path, shownName, loader::MainApplication, v, buffer, notes);
//   r.loaded            -> buffer.Slot(0..LastLineIndex) hold the records; progress max =
//                          buffer.LastLineIndex
//   r.validationFailed  -> the window enables ButtonFWdone again
//   ValidateModuleFile(module, v, buffer, notes)   the header (module-kind tag) test alone
//   ModuleRow(module, family)                     index into AvailableDisplayType::ModulePath
//                                                 and ModuleFile, -1 when the family has none
//   CheckModules(ticked, family, load)            first failing module number, 0 when all load
//   MissingModuleMessage(module)                  that module's message box text
//
// A slot holds one record from its ":" on, its line end included, zero-filled after it. A record
// whose text and line end do not fit in 45 bytes is refused with an ERROR note that names it
// (cutting it would send the loader a corrupted record); bytes after its line end that do not
// fit (blank lines, trailing blanks) are dropped. So is a module whose records cannot go to the
// loader whole (UnsendableRecord). The header is read from the first record that
// is not an address record (types 02-05), so files that open with an address record validate.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "upload/loaderprotocol.h"

namespace modulefile {

constexpr int SlotSize = loader::SlotSize;
constexpr int SlotCount = 65536;
constexpr size_t ReadChunk = 16384;

class LineBuffer {
public:
    LineBuffer() : bytes_(size_t(SlotCount) * SlotSize, '\0') {}
    char* Slot(int index) { return bytes_.data() + size_t(index) * SlotSize; }
    const char* Slot(int index) const { return bytes_.data() + size_t(index) * SlotSize; }
    // The record text of a slot: up to its first NUL, at most SlotSize bytes.
    std::string Record(int index) const;
    int Records() const { return LastLineIndex + 1; }

    int LastLineIndex = -1;

private:
    std::vector<char> bytes_;
};

struct Note {
    enum Kind {
        Information,    // main log, "INFORMATION"
        Error,          // main log, "ERROR"
        IoInformation,  // I/O log information line
        IoError,        // I/O log error line
        Caption,        // LabelUploading caption
        Status,         // status bar text
    };
    Kind kind;
    std::string text;
    bool operator==(const Note&) const = default;
};
using Notes = std::vector<Note>;

struct ValidationSettings {
    int boardFamily = -1;
    bool skipFirmware = false;  // SKIP_FIRMWARE_HEADER_VALIDATION
    bool skipMessage = false;   // SKIP_DEFAULT_MESSAGE_HEADER_VALIDATION
    bool skipFont = false;      // SKIP_FONT_HEADER_VALIDATION
    bool skipLoader = false;    // SKIP_LOADER_HEADER_VALIDATION
};

struct LoadOutcome {
    bool loaded = false;
    bool validationFailed = false;
};

// Reads path into buffer and validates it (module numbers of the main window). shownName is the
// bare file name for the success entry; empty takes it from the path.
LoadOutcome LoadModule(const std::string& path, const std::string& shownName, int module,
                       const ValidationSettings& settings, LineBuffer& buffer, Notes& notes);

bool ValidateModuleFile(int module, const ValidationSettings& settings, const LineBuffer& buffer,
                        Notes& notes);

// Both module readers open the file with this: null when it cannot be opened or is no regular
// file. A FIFO or a device under a module's name is refused at once, not waited on or read
// without end.
std::FILE* OpenModuleFile(const std::string& path);

// Both module readers' check of the records they read: "record N of <path> <why>." for the first
// that cannot go to the loader whole, "" when all can. A NUL byte inside a record would end its
// frame early; an end-of-file record before the last record (two files joined) would end the
// upload half-way, reported as a success. slotAt(i) gives record i's slot (SlotSize bytes).
std::string UnsendableRecord(int count, const std::function<const char*(int)>& slotAt,
                             const std::string& path);

// The index of the record whose header is tested: the first that is not an address record.
int HeaderRecordIndex(const LineBuffer& buffer);

// The one choice of a display type's row for a board: the PCB630 rows for a PCB630 board, the
// PCB410 rows for any other (an unknown family included). The firmware panel offers, and the
// upload loads, each module from this row.
int ModuleRow(int module, int boardFamily);

// ticked[m], m = 1..8: the module's check box is enabled and ticked. Loads in upload order
// (Font 4 only for board family 1) and stops at the first module load refuses.
int CheckModules(const std::array<bool, 9>& ticked, int boardFamily,
                 const std::function<bool(int module)>& load);
std::string MissingModuleMessage(int module);

}  // namespace modulefile
