/*
 * Reads an Intel HEX module into 45-byte slots of a LineBuffer, checks that every record can be
 * sent whole, then checks the header record's tags against the module kind. LoadModule runs these
 * steps in order: it opens the file through OpenModuleFile, fills the slots, then calls
 * UnsendableRecord and ValidateModuleFile, stopping at the first failure. Everything the caller
 * should show is appended to a Notes list. ModuleRow maps a module to its row for a board family,
 * and CheckModules uses it to load each ticked module in upload order until one fails.
 */
#include "upload/modulefile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "locations/displaytypes.h"
#include "platform/fileread.h"

namespace modulefile {

namespace {

void Add(Notes& notes, Note::Kind kind, const std::string& text) {
    notes.push_back({kind, text});
}

// An ERROR entry and the same text as an I/O-log error line.
void Fail(Notes& notes, const std::string& text) {
    Add(notes, Note::Error, text);
    // Each failure lands in both logs, the main-log ERROR entry first.
    Add(notes, Note::IoError, text);
}

void Inform(Notes& notes, const std::string& text) {
    Add(notes, Note::Information, text);
    Add(notes, Note::IoInformation, text);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The module-kind tag (characters 18-25 of the header record) a module must carry; null when the
// module has no tag of its own.
const char* TagOf(int module) {
    switch (module) {
        case loader::MainApplication:
        case loader::MainLoader:
            return "434F4445";  // CODE
        case loader::MainDefaultMessage:
            return "414D5347";  // AMSG
        case loader::MainFont1:
        case loader::MainFont2:
        case loader::MainFont3:
        case loader::MainFont4:
            return "464F4E54";  // FONT
        default:
            // Configuration and numbers outside 1-8 have no tag, and ValidateModuleFile returns
            // for both before it asks for one.
            return nullptr;
    }
}

// Characters first.. (1-based) of a slot equal expected.
bool SlotField(const char* slot, int first, const char* expected) {
    // There is no bounds check: expected must not be null and must end inside the slot. For
    // example, first 18 with an 8-character tag reads characters 18-25.
    return std::memcmp(slot + first - 1, expected, std::strlen(expected)) == 0;
}

}  // namespace

std::FILE* OpenModuleFile(const std::string& path) {
    std::string why;
    // The reason text is not used; a failure only yields null.
    const int fd = platform::OpenRegularFile(path, why);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // If fdopen fails, no FILE owns the descriptor, so it is closed here. On success fclose closes
    // it with the FILE.
    if (!file) ::close(fd);
    return file;
}

std::string LineBuffer::Record(int index) const {
    const char* slot = Slot(index);
    const void* end = std::memchr(slot, '\0', SlotSize);
    // A slot with no NUL yields all SlotSize bytes, the same cut RecordFrame makes.
    return std::string(slot, end ? size_t(static_cast<const char*>(end) - slot) : size_t(SlotSize));
}

LoadOutcome LoadModule(const std::string& path, const std::string& shownName, int module,
                       const ValidationSettings& settings, LineBuffer& buffer, Notes& notes) {
    LoadOutcome outcome;
    if (path.empty()) {
        Fail(notes, "LoadModule no filename supplied.");
        return outcome;
    }
    // FileCloser closes the file on every return below.
    std::unique_ptr<std::FILE, FileCloser> file(OpenModuleFile(path));
    if (!file) {
        std::string status = "Unable to open " + path + ".";
        Add(notes, Note::Caption, "Unable to open FirmWare Module.");
        Add(notes, Note::Status, status);
        Fail(notes, status);
        return outcome;
    }
    Inform(notes, "Openning:" + path);
    // The count restarts for each load. After a failure it holds the records read up to that
    // point.
    buffer.LastLineIndex = -1;

    std::vector<char> chunk(ReadChunk);
    char* slot = nullptr;
    int column = 0;
    bool lineEnded = false;  // the current record's LF has been stored
    for (;;) {
        size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        for (size_t k = 0; k < got; ++k) {
            char byte = chunk[k];
            // Each ':' opens a new slot, zeroed first so everything after the line end stays NUL.
            if (byte == ':') {
                // The test comes before the increment, so at most SlotCount records (indices
                // 0-65535) are stored.
                if (buffer.LastLineIndex + 1 >= SlotCount) {
                    Fail(notes, "LoadModule " + path + " holds more than " +
                                    std::to_string(SlotCount) + " records.");
                    return outcome;
                }
                slot = buffer.Slot(++buffer.LastLineIndex);
                std::memset(slot, 0, SlotSize);
                slot[0] = ':';
                column = 1;
                lineEnded = false;
                continue;
            }
            // Bytes before the first ':' have no slot and are skipped.
            if (!slot) continue;  // text before the first record
            // Column 0 holds the ':', leaving 44 bytes for the rest of the record and its line
            // end.
            if (column < SlotSize) {
                slot[column++] = byte;
                if (byte == '\n') lineEnded = true;
            } else if (!lineEnded) {
                Fail(notes, "LoadModule record " + std::to_string(buffer.LastLineIndex + 1) +
                                " of " + path + " is longer than " + std::to_string(SlotSize) +
                                " bytes.");
                return outcome;
            }
        }
        // A short read ends the loop, both at end of file and on an error; ferror tells them apart
        // below.
        if (got < chunk.size()) break;
    }
    if (std::ferror(file.get())) {
        Fail(notes, "LoadModule unable to read " + path + ".");
        return outcome;
    }

    // Fewer than two records counts as a failed load, noted as information and not flagged as a
    // validation failure.
    if (buffer.LastLineIndex < 1) {
        Inform(notes, "Intel HEX file failed to load.");
        return outcome;
    }
    const std::string unsendable = UnsendableRecord(
        buffer.Records(), [&buffer](int i) { return buffer.Slot(i); }, path);
    if (!unsendable.empty()) {
        Fail(notes, "LoadModule " + unsendable);
        return outcome;
    }
    if (!ValidateModuleFile(module, settings, buffer, notes)) {
        // This is the only failure that sets validationFailed; every other one leaves both flags
        // false.
        outcome.validationFailed = true;
        return outcome;
    }
    const long long records = buffer.LastLineIndex + 1;
    Inform(notes, std::to_string(records) + " lines of HEX file read. Approx." +
                      std::to_string(records * SlotSize) + " bytes.");
    std::string name = shownName.empty() ? displaytypes::BareFileName(path) : shownName;
    Add(notes, Note::Information, "Intel HEX file " + name + " opened successfully.");
    outcome.loaded = true;
    return outcome;
}

std::string UnsendableRecord(int count, const std::function<const char*(int)>& slotAt,
                             const std::string& path) {
    for (int i = 0; i < count; ++i) {
        const char* slot = slotAt(i);
        const char* end = slot + SlotSize;
        // The record runs to its line end, or without one to its last byte.
        const char* recordEnd =
            std::find_if(slot, end, [](char c) { return c == '\r' || c == '\n'; });
        // A slot with no CR or LF ends at its last non-NUL byte, so only the zero padding is
        // excluded and a NUL inside the text is still found next.
        if (recordEnd == end)
            while (recordEnd > slot && recordEnd[-1] == '\0') --recordEnd;
        std::string why;
        if (std::find(slot, recordEnd, '\0') != recordEnd)
            why = "holds a NUL byte";
        else if (i + 1 < count && slot[7] == '0' && slot[8] == '1')  // record type 01
            why = "is an end-of-file record before the last record";
        if (!why.empty())
            return "record " + std::to_string(i + 1) + " of " + path + " " + why + ".";
    }
    return "";
}

int HeaderRecordIndex(const LineBuffer& buffer) {
    for (int i = 0; i <= buffer.LastLineIndex; ++i) {
        const char* slot = buffer.Slot(i);
        // Record type: characters 8-9. Extended and start address records carry no data.
        bool address = slot[7] == '0' && slot[8] >= '2' && slot[8] <= '5';
        if (!address) return i;
    }
    // When every record is an address record, or none was read, record 0 is tested.
    return 0;
}

bool ValidateModuleFile(int module, const ValidationSettings& settings, const LineBuffer& buffer,
                        Notes& notes) {
    // This return comes before the range check, so any module number passes for a PCB410.
    if (settings.boardFamily == loader::BoardPcb410) {
        Add(notes, Note::Information, "Filetype validation not possible for 410 modules.");
        return true;
    }
    if (module == loader::MainConfiguration) return true;
    if (module < loader::MainApplication || module > loader::MainLoader) {
        Add(notes, Note::Information, "Filetype invalid.");
        return false;
    }
    if (module == loader::MainApplication && settings.skipFirmware) {
        Add(notes, Note::Information, "Firmware validation skipped due to settings override.");
        return true;
    }
    if (module == loader::MainDefaultMessage && settings.skipMessage) {
        Add(notes, Note::Information,
            "Default message validation skipped due to settings override.");
        return true;
    }
    // The font and loader skips add no note, unlike the other two.
    if (module >= loader::MainFont1 && module <= loader::MainFont4 && settings.skipFont)
        return true;
    if (module == loader::MainLoader && settings.skipLoader) return true;

    const char* header = buffer.Slot(HeaderRecordIndex(buffer));
    // Characters 10-17 of the header must hold this tag for every module kind that reaches here.
    if (!SlotField(header, 10, "41524D2D")) {
        const std::string caption = "Loaded file not a Quillmoore recognised format.";
        Add(notes, Note::Caption, caption);
        Add(notes, Note::Status, caption);
        Fail(notes, caption);
        return false;
    }
    // A wrong module-kind tag fails without a note of its own.
    if (!SlotField(header, 18, TagOf(module))) return false;
    Inform(notes, "Loaded file validated as a Quillmoore recognised format.");
    return true;
}

int ModuleRow(int module, int boardFamily) {
    const bool pcb630 = boardFamily == loader::BoardPcb630;
    // Rows of each family: firmware, configuration, default message, loader, fonts.
    const int base = pcb630 ? displaytypes::FirstPcb630Row : 0;
    switch (module) {
        case loader::MainApplication:
            return base;
        case loader::MainConfiguration:
            return base + 1;
        case loader::MainDefaultMessage:
            return base + 2;
        case loader::MainLoader:
            return base + 3;
        case loader::MainFont1:
        case loader::MainFont2:
        case loader::MainFont3:
            // Fonts 1-3 take base + 4 .. base + 6, e.g. MainFont2 takes base + 5.
            return base + 4 + (module - loader::MainFont1);
        case loader::MainFont4:
            // Only the PCB630 rows include Font 4.
            return pcb630 ? base + 7 : -1;
        default:
            return -1;
    }
}

int CheckModules(const std::array<bool, 9>& ticked, int boardFamily,
                 const std::function<bool(int module)>& load) {
    for (int module = loader::MainApplication; module <= loader::MainLoader; ++module) {
        // A module with no row for the family is skipped even when ticked; ticked[0] is never
        // read.
        if (ModuleRow(module, boardFamily) < 0) continue;
        if (!ticked[size_t(module)]) continue;
        // Stops at the first failure, so later ticked modules are not tried.
        if (!load(module)) return module;
    }
    return 0;
}

std::string MissingModuleMessage(int module) {
    std::string what;
    switch (module) {
        case loader::MainApplication:
            what = "Firmware";
            break;
        case loader::MainConfiguration:
            what = "Configuration";
            break;
        case loader::MainDefaultMessage:
            what = "Default Message";
            break;
        case loader::MainFont1:
        case loader::MainFont2:
        case loader::MainFont3:
        case loader::MainFont4:
            what = "Font " + std::to_string(module - loader::MainFont1 + 1);
            break;
        case loader::MainLoader:
            what = "Loader";
            break;
        default:
            // Numbers outside 1-8 give "".
            return "";
    }
    return what + " module missing or invalid.\nSee log for details.";
}

}  // namespace modulefile
