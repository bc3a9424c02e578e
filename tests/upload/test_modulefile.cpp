/*
 * Exercises the module-file reader end to end. Each test writes Intel HEX text into a temporary
 * folder and calls LoadModule with a module number and validation settings. It then checks the
 * LoadOutcome, the records copied into the LineBuffer's fixed-size slots, and the kinds and texts
 * of the Notes left behind. Malformed files and paths that are no regular file also go to
 * SQupLoad::ReadSlots, whose error must match LoadModule's apart from its prefix. HexRecord and
 * Module build well-formed records, so each case changes only what it is about. ModuleRow,
 * CheckModules and MissingModuleMessage are checked without files, and a mutation round and files
 * made by objcopy and srec_cat cover input not written by hand.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/mutator.h"
#include "upload/modulefile.h"
#include "upload/threadsqupload.h"

using namespace modulefile;

namespace {

// One Intel HEX record with its checksum, ended by eol.
std::string HexRecord(int address, int type, const std::string& data, const char* eol = "\r\n") {
    // The bytes summed for the checksum, in record order: count, the address's high and low byte,
    // the type, then the data. For example, HexRecord(16, 0, "xy") starts with 02, 00, 10, 00.
    std::vector<int> bytes = {int(data.size()), (address >> 8) & 0xFF, address & 0xFF, type};
    for (unsigned char c : data) bytes.push_back(c);
    int sum = 0;
    std::string text = ":";
    char hex[3];
    for (int b : bytes) {
        // %02X gives two upper-case digits per byte, and hex has three chars so the terminating
        // NUL fits.
        std::snprintf(hex, sizeof hex, "%02X", b & 0xFF);
        text += hex;
        sum += b;
    }
    // The checksum is the two's complement of the byte sum, so all bytes plus the checksum add to
    // 0 mod 256. For the end record, 00 00 00 01 sums to 1, and (-1) & 0xFF gives FF, matching
    // Eof.
    std::snprintf(hex, sizeof hex, "%02X", (-sum) & 0xFF);
    return text + hex + eol;
}

// The end-of-file record with CRLF, the same text HexRecord(0, 1, "") builds.
const std::string Eof = ":00000001FF\r\n";

// A module of records with tag (e.g. "ARM-CODE") at the start of its first data record.
std::string Module(const std::string& tag, int dataRecords = 3) {
    std::string text;
    for (int i = 0; i < dataRecords; ++i) {
        // The first record carries the 8-byte tag followed by digits, and substr(0, 16) trims it
        // to 16 data bytes. Later records repeat one letter, for example 'b' for i = 1.
        std::string data = i == 0 ? tag + "12345678" : std::string(16, char('a' + i % 26));
        // Addresses step by 16, so each data record is 45 characters with its CRLF, one full slot.
        text += HexRecord(i * 16, 0, data.substr(0, 16));
    }
    return text + Eof;
}

// Gives each test its own temporary folder, one LineBuffer reused across loads, and the Notes of
// the latest load.
class ModuleFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir.path().toStdString() + "/" + name;
        // Binary mode keeps CR, LF and NUL bytes exactly as written. The temporary stream is
        // closed at the end of the statement, before anything opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Every call overwrites m.hex, so a later ReadSlots on that path reads this load's bytes. The
    // defaults load the configuration module on board family 1.
    LoadOutcome Load(const std::string& bytes, int module = loader::MainConfiguration,
                     ValidationSettings settings = {.boardFamily = 1}) {
        // Notes are cleared so that Texts and the expectations see only this load's entries; the
        // buffer is left as it is.
        notes.clear();
        return LoadModule(Write("m.hex", bytes), "", module, settings, buffer, notes);
    }
    // Returns the texts of one kind in the order LoadModule added them.
    std::vector<std::string> Texts(Note::Kind kind) const {
        std::vector<std::string> texts;
        for (const Note& n : notes)
            if (n.kind == kind) texts.push_back(n.text);
        return texts;
    }

    QTemporaryDir dir;
    LineBuffer buffer;
    Notes notes;
};

}  // namespace

// Each slot holds one record from its ':' up to and including its line end. A file needs at least
// two records to load.
TEST_F(ModuleFiles, SlotsOneRecordEachFromColonToLineEnd) {
    const std::string a = HexRecord(0, 0, "0123456789ABCDEF");  // a full slot
    // A 16-byte data record with CRLF is 1 + 2 x 20 + 2 + 2 = 45 characters. It must equal
    // SlotSize for "full slot" below to mean anything.
    ASSERT_EQ(a.size(), size_t(SlotSize));
    // A short record of 16 characters with its LF, which leaves room in its slot for a blank line
    // behind it.
    const std::string b = HexRecord(16, 0, "xy", "\n");
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> records;  // empty: refused as too few
    };
    // Text before the first ':' is dropped, and a short record keeps a following blank line where
    // a full one cannot. A lone end record, no record at all, or an empty file are each refused.
    const Case cases[] = {
        {"plain", a + b + Eof, {a, b, Eof}},
        {"text before the first record", "junk\r\n\x01\xff" + a + Eof, {a, Eof}},
        {"LF-only lines",
         HexRecord(0, 0, "ab", "\n") + ":00000001FF\n",
         {HexRecord(0, 0, "ab", "\n"), ":00000001FF\n"}},
        {"no final line end", a + ":00000001FF", {a, ":00000001FF"}},
        {"two records", a + Eof, {a, Eof}},
        {"one record", Eof, {}},
        {"no record", "hello\r\n", {}},
        {"empty", "", {}},
        // Blank lines after a full record do not fit; they are not part of it.
        {"blank lines after a full slot", a + "\r\n\r\n" + Eof, {a, Eof}},
        {"blank line after a short one", b + "\r\n" + Eof, {b + "\r\n", Eof}},
        // A NUL after the line end cuts nothing of the record.
        {"NUL after the line end", a + b + std::string(1, '\0') + Eof, {a, b, Eof}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOutcome r = Load(c.file);
        // A refused file leaves the same failure text as the last Information and the last
        // IoInformation entry.
        if (c.records.empty()) {
            EXPECT_FALSE(r.loaded);
            EXPECT_EQ(Texts(Note::Information).back(), "Intel HEX file failed to load.");
            EXPECT_EQ(Texts(Note::IoInformation).back(), "Intel HEX file failed to load.");
            continue;
        }
        ASSERT_TRUE(r.loaded);
        // LastLineIndex is the index of the last slot, one less than the record count.
        ASSERT_EQ(buffer.LastLineIndex, int(c.records.size()) - 1);
        for (size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(buffer.Record(int(i)), c.records[i]);
        // The rest of a slot is zero.
        const char* slot = buffer.Slot(1);
        // Every loading case has at least two records, so slot 1 exists. The bytes after its
        // record, up to SlotSize, must be NUL.
        for (size_t k = c.records[1].size(); k < size_t(SlotSize); ++k) EXPECT_EQ(slot[k], '\0');
    }
}

TEST_F(ModuleFiles, EntriesOfASuccessfulLoad) {
    // Two data records plus the end record make the three lines reported below.
    std::string path = Write("Font.hex", Module("ARM-FONT", 2));
    ASSERT_TRUE(LoadModule(path, "", loader::MainFont2, {.boardFamily = 1}, buffer, notes).loaded);
    // Entries come in pairs, one for the window's log and one for the I/O log, except the final
    // success entry. The 135 matches three lines times the 45-byte slot, not the file's 103 bytes.
    const Notes expected = {
        {Note::Information, "Openning:" + path},
        {Note::IoInformation, "Openning:" + path},
        {Note::Information, "Loaded file validated as a Quillmoore recognised format."},
        {Note::IoInformation, "Loaded file validated as a Quillmoore recognised format."},
        {Note::Information, "3 lines of HEX file read. Approx.135 bytes."},
        {Note::IoInformation, "3 lines of HEX file read. Approx.135 bytes."},
        {Note::Information, "Intel HEX file Font.hex opened successfully."},
    };
    EXPECT_EQ(notes, expected);
    // The window shows the name of the display type's entry when it gives one.
    notes.clear();
    // A non-empty second name replaces the file's own name in the success entry.
    ASSERT_TRUE(
        LoadModule(path, "F2.hex", loader::MainFont2, {.boardFamily = 1}, buffer, notes).loaded);
    EXPECT_EQ(notes.back().text, "Intel HEX file F2.hex opened successfully.");
}

TEST_F(ModuleFiles, MissingFileAndEmptyPath) {
    // An empty path is refused before any opening, with error entries only: no caption and no
    // status.
    EXPECT_FALSE(LoadModule("", "", 1, {}, buffer, notes).loaded);
    EXPECT_EQ(notes, (Notes{{Note::Error, "LoadModule no filename supplied."},
                            {Note::IoError, "LoadModule no filename supplied."}}));
    notes.clear();
    std::string path = dir.path().toStdString() + "/absent.hex";
    // A path that does not exist gives a caption, a status text and both error entries, the last
    // three naming the path.
    EXPECT_FALSE(LoadModule(path, "", 1, {}, buffer, notes).loaded);
    const std::string status = "Unable to open " + path + ".";
    EXPECT_EQ(notes, (Notes{{Note::Caption, "Unable to open FirmWare Module."},
                            {Note::Status, status},
                            {Note::Error, status},
                            {Note::IoError, status}}));
}

// A module named by something that is no regular file is refused at once by both readers, as a
// file that cannot be opened: a FIFO would hold the window until someone wrote into it, and a
// device may never end.
TEST_F(ModuleFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = dir.path().toStdString() + "/pipe.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO and the folder are made inside the temporary folder; /dev/null stands in as a
    // device.
    const std::string folder = dir.path().toStdString() + "/folder.hex";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Should a reader wait on the FIFO after all, a writer comes and goes every 5 s, so
        // that the test fails instead of hanging.
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        // Wakes every 5 s until done. A non-blocking open for writing succeeds only while a reader
        // has the FIFO open, and closing it at once gives that reader end of file, so a blocked
        // reader returns.
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            while (!wake.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        });
        notes.clear();
        const bool loaded = LoadModule(path, "", 1, {}, buffer, notes).loaded;
        std::vector<SQupLoad::Slot> records;
        std::string error;
        const bool read = SQupLoad::ReadSlots(path, records, error);
        {
            // done is set under the mutex and the watchdog is notified, so it leaves its wait at
            // once instead of sleeping out the 5 s before join.
            std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_one();
        watchdog.join();

        EXPECT_FALSE(loaded);
        const std::string status = "Unable to open " + path + ".";
        EXPECT_EQ(notes, (Notes{{Note::Caption, "Unable to open FirmWare Module."},
                                {Note::Status, status},
                                {Note::Error, status},
                                {Note::IoError, status}}));
        // ReadSlots refuses the same paths, with its own wording that begins with a space.
        EXPECT_FALSE(read);
        EXPECT_EQ(error, " SQupLoad Thread unable to open " + path + ".");
    }
}

// A record that cannot reach the loader whole refuses the module, naming the record, in both
// readers: the main window's and the queue thread's.
TEST_F(ModuleFiles, RecordThatCannotGoWholeIsRefusedByNumber) {
    const std::string good = HexRecord(0, 0, "0123456789ABCDEF");
    const std::string nul = std::string(1, '\0');
    struct Case {
        const char* name;
        std::string file;
        std::string why;  // after "record N of <path> "
    };
    // 17 data bytes make a 47-character record, and 44 characters plus CRLF make 46; both exceed
    // the 45-byte slot. Module(..., 2) is two data records and an end record, so in two joined
    // modules the first end record is record 3.
    const Case cases[] = {
        {"17 data bytes", good + HexRecord(16, 0, "0123456789ABCDEFG") + Eof,
         "2 is longer than 45 bytes."},
        {"a full slot's LF does not fit", good + good.substr(0, 44) + "\r\n" + Eof,
         "2 is longer than 45 bytes."},
        {"NUL among the data", good + ":0400100041" + nul + "4243F2\r\n" + Eof,
         "2 holds a NUL byte."},
        {"NUL before the line end", good + ":00000001FF" + nul + "\r\n", "2 holds a NUL byte."},
        {"NUL inside a last record without a line end", good + ":000000" + nul + "01FF",
         "2 holds a NUL byte."},
        {"two files joined", Module("ARM-CODE", 2) + Module("ARM-CODE", 2),
         "3 is an end-of-file record before the last record."},
        {"an end-of-file record first", Eof + good + Eof,
         "1 is an end-of-file record before the last record."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadOutcome r = Load(c.file);
        EXPECT_FALSE(r.loaded);
        const std::string path = dir.path().toStdString() + "/m.hex";
        // Splits why at its first space to put the path between the number and the rest. For
        // example, "2 is longer than 45 bytes." becomes "LoadModule record 2 of <path> is longer
        // than 45 bytes.".
        const std::string text = "LoadModule record " + c.why.substr(0, c.why.find(' ')) + " of " +
                                 path + c.why.substr(c.why.find(' '));
        // Each log gets exactly one error entry, the one naming the record.
        EXPECT_EQ(Texts(Note::Error), std::vector<std::string>{text});
        EXPECT_EQ(Texts(Note::IoError), std::vector<std::string>{text});

        std::vector<SQupLoad::Slot> read;
        std::string error;
        EXPECT_FALSE(SQupLoad::ReadSlots(path, read, error));
        // ReadSlots reports the same text with " SQupLoad Thread:" in place of "LoadModule",
        // giving " SQupLoad Thread: record 2 of <path> ...".
        EXPECT_EQ(error, " SQupLoad Thread:" + text.substr(std::string("LoadModule").size()));
    }
    // What both readers take: an end-of-file record last, trailing NULs of a last record.
    for (const std::string& file : {good + Eof, good + ":00000001FF" + nul + nul}) {
        // Load rewrites m.hex, so the ReadSlots call below reads this same file.
        EXPECT_TRUE(Load(file).loaded);
        std::vector<SQupLoad::Slot> read;
        std::string error;
        EXPECT_TRUE(SQupLoad::ReadSlots(dir.path().toStdString() + "/m.hex", read, error)) << error;
    }
}

// The buffer takes 65536 records, indices 0 to 65535, and refuses one more.
TEST_F(ModuleFiles, RecordLimitIs65536) {
    std::string file;
    // Reserves at most 13 characters for each of up to 65537 records, so appending never
    // reallocates.
    file.reserve(65537 * 13);
    // 65535 empty data records plus the end record make exactly 65536.
    for (int i = 0; i < 65535; ++i) file += ":00000000\r\n";
    file += Eof;
    LoadOutcome r = Load(file);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(buffer.LastLineIndex, 65535);
    EXPECT_EQ(buffer.Record(65535), Eof);

    // One extra record in front makes 65537, which must give a single error naming the limit.
    r = Load(":00000000\r\n" + file);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(Texts(Note::Error).size(), 1u);
    EXPECT_NE(Texts(Note::Error)[0].find("more than 65536 records"), std::string::npos);
}

TEST_F(ModuleFiles, HeaderValidation) {
    using namespace loader;
    const std::string failCaption = "Loaded file not a Quillmoore recognised format.";
    const std::string valid = "Loaded file validated as a Quillmoore recognised format.";
    struct Row {
        const char* name;
        int module;
        std::string file;
        ValidationSettings settings;
        bool ok;
        std::string entry;  // the entry that tells, "" for none beyond the reading ones
    };
    // Named after the PCB630 rows of ModuleChecks. Family 0 skips validation with the 410 message,
    // and -1 still validates.
    const ValidationSettings pcb630{.boardFamily = 1};
    // Each kind must carry its own tag after "ARM-": CODE for application and loader, AMSG for the
    // message, FONT for fonts. The configuration module is never checked, and module 0 or 9 is
    // invalid. A skip setting excuses only its own kind, and a wrong tag behind a correct prefix
    // fails with no entry of these kinds.
    const Row rows[] = {
        {"application", MainApplication, Module("ARM-CODE"), pcb630, true, valid},
        {"loader", MainLoader, Module("ARM-CODE"), pcb630, true, valid},
        {"message", MainDefaultMessage, Module("ARM-AMSG"), pcb630, true, valid},
        {"font 1", MainFont1, Module("ARM-FONT"), pcb630, true, valid},
        {"font 4", MainFont4, Module("ARM-FONT"), pcb630, true, valid},
        {"application with a font tag", MainApplication, Module("ARM-FONT"), pcb630, false, ""},
        {"font with a code tag", MainFont3, Module("ARM-CODE"), pcb630, false, ""},
        {"message with a code tag", MainDefaultMessage, Module("ARM-CODE"), pcb630, false, ""},
        {"no ARM- prefix", MainApplication, Module("XRM-CODE"), pcb630, false, failCaption},
        {"unknown family validates",
         MainLoader,
         Module("ARM-CODE"),
         {.boardFamily = -1},
         true,
         valid},
        {"configuration never", MainConfiguration, Module("NOTHING!"), pcb630, true, ""},
        {"family 0 never",
         MainApplication,
         Module("NOTHING!"),
         {.boardFamily = 0},
         true,
         "Filetype validation not possible for 410 modules."},
        {"module 9", 9, Module("ARM-CODE"), pcb630, false, "Filetype invalid."},
        {"module 0", 0, Module("ARM-CODE"), pcb630, false, "Filetype invalid."},
        {"skip firmware",
         MainApplication,
         Module("NOTHING!"),
         {.boardFamily = 1, .skipFirmware = true},
         true,
         "Firmware validation skipped due to settings override."},
        {"skip message",
         MainDefaultMessage,
         Module("NOTHING!"),
         {.boardFamily = 1, .skipMessage = true},
         true,
         "Default message validation skipped due to settings override."},
        {"skip font",
         MainFont2,
         Module("NOTHING!"),
         {.boardFamily = 1, .skipFont = true},
         true,
         ""},
        {"skip loader",
         MainLoader,
         Module("NOTHING!"),
         {.boardFamily = 1, .skipLoader = true},
         true,
         ""},
        {"a skip of another module",
         MainApplication,
         Module("NOTHING!"),
         {.boardFamily = 1, .skipMessage = true, .skipFont = true, .skipLoader = true},
         false,
         failCaption},
        {"address record first", MainApplication,
         HexRecord(0, 4, std::string("\x08\x00", 2)) + HexRecord(0, 2, std::string(2, '\0')) +
             Module("ARM-CODE"),
         pcb630, true, valid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadOutcome r = Load(row.file, row.module, row.settings);
        EXPECT_EQ(r.loaded, row.ok);
        // validationFailed is set for exactly the refusals in these rows.
        EXPECT_EQ(r.validationFailed, !row.ok);
        std::vector<std::string> told;
        // Keeps only what validation said, dropping the opening, line-count and final "Intel HEX
        // file ..." entries that every load writes.
        for (const Note& n : notes) {
            if (n.kind != Note::Information && n.kind != Note::Error) continue;
            if (n.text.rfind("Openning:", 0) == 0 ||
                n.text.find(" lines of HEX") != std::string::npos ||
                n.text.rfind("Intel HEX file ", 0) == 0)
                continue;
            told.push_back(n.text);
        }
        EXPECT_EQ(told, row.entry.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{row.entry});
        // Only the missing-prefix failure also sets the caption and the status text.
        if (row.entry == failCaption) {
            EXPECT_EQ(Texts(Note::Caption), std::vector<std::string>{failCaption});
            EXPECT_EQ(Texts(Note::Status), std::vector<std::string>{failCaption});
        }
    }
    // Lower-case hexadecimal is not the tag.
    std::string lower = Module("ARM-CODE");
    // Characters 0 to 8 are the colon, count, address and type. Characters 9 to 24 are the 16 hex
    // digits of the 8 tag bytes, lower-cased here.
    for (size_t i = 9; i < 25; ++i) lower[i] = char(std::tolower(lower[i]));
    EXPECT_FALSE(Load(lower, MainApplication).loaded);
}

// ModuleRow maps a module number and board family to a table row, or -1 where the module has none.
// Family -1 gives the same rows as family 0.
TEST(ModuleChecks, RowsOrderAndMessages) {
    using namespace loader;
    // PCB410 rows 0-6: fw cfg msg loader f1-f3; PCB630 rows 7-14: the same with f4.
    const int rows410[] = {-1, 0, 1, 2, 4, 5, 6, -1, 3};
    // Indexed by module number; rows410[7] is -1 because Font 4 has no PCB410 row.
    const int rows630[] = {-1, 7, 8, 9, 11, 12, 13, 14, 10};
    for (int m = 0; m <= 8; ++m) {
        EXPECT_EQ(ModuleRow(m, 0), rows410[m]) << m;
        EXPECT_EQ(ModuleRow(m, -1), rows410[m]) << m;
        EXPECT_EQ(ModuleRow(m, 1), rows630[m]) << m;
    }
    EXPECT_EQ(ModuleRow(9, 1), -1);

    // Index 0 is ticked too, yet the order below starts at 1: module 0 is never passed to the
    // callback.
    std::array<bool, 9> ticked{};
    ticked.fill(true);
    std::vector<int> order;
    auto record = [&](int m) {
        order.push_back(m);
        return true;
    };
    // CheckModules returns 0 when the callback accepts every ticked module.
    EXPECT_EQ(CheckModules(ticked, 1, record), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    order.clear();
    EXPECT_EQ(CheckModules(ticked, 0, record), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 8}));  // no Font 4 on a PCB410

    // Only modules 2, 4 and 8 are ticked. The callback rejects 4, which is returned, and 8 is
    // never asked about.
    ticked = {false, false, true, false, true, false, false, false, true};
    order.clear();
    EXPECT_EQ(CheckModules(ticked, 1,
                           [&](int m) {
                               order.push_back(m);
                               return m != 4;
                           }),
              4);
    EXPECT_EQ(order, (std::vector<int>{2, 4}));  // stops at the first failure

    // Each message is chosen by module number and ends with a line break before the pointer to the
    // log.
    EXPECT_EQ(MissingModuleMessage(1), "Firmware module missing or invalid.\nSee log for details.");
    EXPECT_EQ(MissingModuleMessage(2),
              "Configuration module missing or invalid.\nSee log for details.");
    EXPECT_EQ(MissingModuleMessage(3),
              "Default Message module missing or invalid.\nSee log for details.");
    EXPECT_EQ(MissingModuleMessage(7), "Font 4 module missing or invalid.\nSee log for details.");
    EXPECT_EQ(MissingModuleMessage(8), "Loader module missing or invalid.\nSee log for details.");
}

// Damaged files must neither break the slot layout when they load nor be refused without a reason.
TEST_F(ModuleFiles, SurvivesMutatedFiles) {
    const std::vector<std::string> seeds = {
        Module("ARM-CODE", 5),
        HexRecord(0, 4, std::string("\x08\x00", 2)) + Module("ARM-FONT", 3),
        "garbage" + HexRecord(0, 0, "ARM-AMSG", "\n") + ":00000001FF\n",
    };
    // These are the characters the damage works with: hex digits in both cases, CR, LF, space, NUL
    // and 0xFF.
    const char raw[] = ":0123456789ABCDEFabcdef\r\n \0\xff";
    // sizeof raw - 1 drops only the literal's terminating NUL. The constructor with a length keeps
    // the embedded one.
    const std::string alphabet(raw, sizeof raw - 1);
    // A fixed seed, with each round's number traced below, so a failing round can be named.
    Mutator mutator(20261212, alphabet);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 800; ++round) {
        const std::string text = mutator.Mutate(seeds[size_t(round) % seeds.size()]);
        const int module = 1 + int(mutator.Pick(8));
        // Module and board family vary per round, so every validation path meets damaged input.
        LoadOutcome r = Load(text, module, {.boardFamily = int(mutator.Pick(3)) - 1});
        SCOPED_TRACE(round);
        ++(r.loaded ? loaded : refused);
        if (r.loaded) {
            // Every slot is the file's record from its ":", nothing more, nothing from elsewhere.
            std::vector<std::string> records;
            // Each expected record runs from a ':' to just before the next ':' or the end of the
            // text; text before the first ':' belongs to none.
            for (size_t p = text.find(':'); p != std::string::npos;) {
                size_t next = text.find(':', p + 1);
                records.push_back(text.substr(p, next == std::string::npos ? next : next - p));
                p = next;
            }
            ASSERT_EQ(buffer.LastLineIndex + 1, int(records.size()));
            for (size_t i = 0; i < records.size(); ++i) {
                // A slot holds at most SlotSize bytes of its record and is NUL from there on.
                std::string kept = records[i].substr(0, SlotSize);
                ASSERT_EQ(std::string(buffer.Slot(int(i)), kept.size()), kept);
                for (size_t k = kept.size(); k < size_t(SlotSize); ++k)
                    ASSERT_EQ(buffer.Slot(int(i))[k], '\0');
            }
        } else {
            // A refusal always tells why: an entry of its own, or the module-kind failure that
            // the pre-check turns into its message box.
            bool told = r.validationFailed;
            for (const Note& n : notes)
                told = told || n.kind == Note::Error || n.text == "Intel HEX file failed to load.";
            EXPECT_TRUE(told);
        }
    }
    // The damage must leave both outcomes to check.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(refused, 50);
}

TEST_F(ModuleFiles, OutsideToolsFiles) {
    // A small binary that begins with the code tag, as objcopy and srec_cat turn it into HEX.
    std::string bin = "ARM-CODE";
    // 88 bytes after the 8-byte tag make 96, exactly six 16-byte records.
    for (int i = 0; i < 88; ++i) bin += char((i * 7 + 3) & 0xFF);
    std::string binPath = Write("module.bin", bin);
    std::string hexPath = dir.path().toStdString() + "/objcopy.hex";
    std::string command = "objcopy -I binary -O ihex --change-addresses 0x08000000 '" + binPath +
                          "' '" + hexPath + "'";
    // The test needs objcopy to be runnable; any nonzero status stops it here with the command
    // shown.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    notes.clear();
    // An extended address record, six records of 16 bytes, a start address, the end.
    ASSERT_TRUE(
        LoadModule(hexPath, "", loader::MainApplication, {.boardFamily = 1}, buffer, notes).loaded);
    EXPECT_EQ(buffer.LastLineIndex, 8);
    // Record 0 is the extended address record, record 1 the first data record starting with the
    // tag, and record 8 the end record.
    EXPECT_EQ(buffer.Record(0), ":020000040800F2\r\n");
    EXPECT_EQ(buffer.Record(1), ":1000000041524D2D434F4445030A11181F262D34EC\r\n");
    EXPECT_EQ(buffer.Record(8), ":00000001FF\r\n");

    // Ready-made srec_cat output, kept with the sources under tests/data.
    const std::string data = std::string(KAVERA_SOURCE_DIR) + "/tests/data/";
    // srec_cat with 16-byte records and LF line ends.
    notes.clear();
    ASSERT_TRUE(LoadModule(data + "srec_cat_16.hex", "", loader::MainApplication,
                           {.boardFamily = 1}, buffer, notes)
                    .loaded);
    EXPECT_EQ(buffer.LastLineIndex, 7);
    EXPECT_EQ(buffer.Record(1), ":1000000041524D2D434F4445030A11181F262D34EC\n");
    // srec_cat's default 32-byte records do not fit a slot: refused, naming the first one.
    notes.clear();
    EXPECT_FALSE(LoadModule(data + "srec_cat_32.hex", "", loader::MainApplication,
                            {.boardFamily = 1}, buffer, notes)
                     .loaded);
    ASSERT_FALSE(notes.empty());
    // The last entry of the refusal is the I/O log's error, naming record 2.
    EXPECT_EQ(notes.back().kind, Note::IoError);
    EXPECT_NE(notes.back().text.find("record 2 of"), std::string::npos);
}
