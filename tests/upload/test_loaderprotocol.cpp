/*
 * Pins down the loader protocol helpers byte for byte: the frames built from a serial number and
 * an area name, the predicates that judge loader and display replies, and the block arithmetic
 * that decides which records wait for a reply and how long the queue pauses. Each test feeds
 * literal inputs and compares exact strings or booleans, so the tables act as the specification.
 * Several cases shorten a string in place with resize, so the bytes past the new end still spell
 * an accepted reply; those cases check that only the length decides.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "upload/loaderprotocol.h"

using namespace loader;

namespace {

const std::string Serial = "91B000000123";

}  // namespace

TEST(LoaderFrames, FixedFramesAreByteExact) {
    EXPECT_EQ(EnterFrame("0A"), " [0A!zz]");
    // Eight bytes: a space, the bracket, the two given characters and "!zz]".
    EXPECT_EQ(EnterFrame("0A").size(), 8u);
    EXPECT_EQ(IdentifyFrame("1Z"), " [1Z!?n]");
    EXPECT_EQ(VersionFrame(Serial), " %%91B000000123 ver\r\n");
    // 3 for " %%", 12 for the serial number, 4 for " ver" and 2 for CRLF make 21; the abort
    // frame's " A" gives 19 and " run app" gives 25.
    EXPECT_EQ(VersionFrame(Serial).size(), 21u);
    EXPECT_EQ(AbortFrame(Serial), " %%91B000000123 A\r\n");
    EXPECT_EQ(AbortFrame(Serial).size(), 19u);
    EXPECT_EQ(RunAppFrame(Serial), " %%91B000000123 run app\r\n");
    EXPECT_EQ(RunAppFrame(Serial).size(), 25u);
    // OnWire adds one NUL after the frame, so 19 bytes become 20.
    EXPECT_EQ(OnWire(AbortFrame(Serial)), std::string(" %%91B000000123 A\r\n\0", 20));
    // A short serial number leaves the template's placeholders; a long one is cut at 12.
    EXPECT_EQ(VersionFrame("AAC1"), " %%AAC1xxxxxxxx ver\r\n");
    // Sixteen characters in, only the first twelve kept.
    EXPECT_EQ(VersionFrame("AAC0000000019999"), " %%AAC000000001 ver\r\n");
}

TEST(LoaderFrames, LoadAndBurnForEveryModuleNumberingAndAreaSet) {
    // module number -> area, per set: main PCB630 names, main legacy names, queue.
    struct Row {
        int module;
        const char* pcb630;
        const char* legacy;
        const char* queue;
    };
    // Modules 0 and 9 lie outside every set and map to an empty name, which still builds a frame.
    const Row rows[] = {
        {0, "", "", ""},
        {1, "app", "app", "load"},
        {2, "cfg", "cfg", "app"},
        {3, "msg", "usr4", "cfg"},
        {4, "font1", "usr1", "usr4"},
        {5, "font2", "usr2", "usr1"},
        {6, "font3", "usr3", "usr2"},
        {7, "font4", "usr4", "usr3"},
        {8, "load", "load", "usr4"},
        {9, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        EXPECT_EQ(AreaName(row.module, Numbering::Main, false), row.pcb630);
        EXPECT_EQ(AreaName(row.module, Numbering::Main, true), row.legacy);
        // The queue speaks the legacy names whatever it is asked.
        EXPECT_EQ(AreaName(row.module, Numbering::Queue, false), row.queue);
        EXPECT_EQ(AreaName(row.module, Numbering::Queue, true), row.queue);
        for (const char* area : {row.pcb630, row.legacy, row.queue}) {
            std::string load = LoadFrame(Serial, area);
            EXPECT_EQ(load, " %%91B000000123 load " + std::string(area) + "\r\n");
            // 23 is 3 + 12 + 6 for " load " + 2 for CRLF, so an empty area gives exactly 23.
            EXPECT_EQ(load.size(), 23u + std::strlen(area));
            EXPECT_EQ(BurnFrame(Serial, area),
                      " %%91B000000123 burn " + std::string(area) + "\r\n");
        }
    }
    // Under the legacy names Default Message and Font 4 land in the same area.
    EXPECT_EQ(BurnFrame(Serial, AreaName(MainDefaultMessage, Numbering::Main, true)),
              BurnFrame(Serial, AreaName(MainFont4, Numbering::Main, true)));
    // The queue's numbering also puts Default Message in the same area as the module three past
    // Font 1.
    EXPECT_EQ(AreaName(QueueDefaultMessage, Numbering::Queue, false),
              AreaName(QueueFont1 + 3, Numbering::Queue, false));
}

TEST(LoaderFrames, LegacyNamesForFamilyZeroUnknownFamilyOrForce410) {
    // Family 1 keeps the PCB630 names unless forced; family 0 and the unknown family -1 always get
    // the legacy names.
    EXPECT_FALSE(UseLegacyAreaNames(1, false));
    EXPECT_TRUE(UseLegacyAreaNames(1, true));
    EXPECT_TRUE(UseLegacyAreaNames(0, false));
    EXPECT_TRUE(UseLegacyAreaNames(-1, false));
}

TEST(LoaderFrames, RecordFrameEndsAtTheSlotsFirstNulOrAfterAFullSlot) {
    char slot[SlotSize] = {};
    std::memcpy(slot, ":00000001FF\r\n", 13);
    // The frame is the prefix plus the slot up to its first NUL.
    EXPECT_EQ(RecordFrame(Serial, slot), " %%91B000000123 :00000001FF\r\n");

    const std::string full = ":10000000" + std::string(32, 'A') + "00\r\n";
    // 1 + 8 + 32 + 2 + 2 = 45 bytes fill the slot with no NUL, and the 16-byte prefix brings the
    // frame to 61.
    ASSERT_EQ(full.size(), size_t(SlotSize));
    std::memcpy(slot, full.data(), SlotSize);
    std::string frame = RecordFrame(Serial, slot);
    EXPECT_EQ(frame, " %%91B000000123 " + full);
    EXPECT_EQ(frame.size(), 61u);
}

TEST(LoaderReplies, EnterNeedsYAtCharacterThree) {
    // Only a 'Y' at index 2, right after " [", counts as an acknowledgement.
    EXPECT_TRUE(EnterAcknowledged(" [Y0A!zz OK]"));
    EXPECT_FALSE(EnterAcknowledged(" [N0A!zz OK]"));
    EXPECT_FALSE(EnterAcknowledged(" ["));
    EXPECT_FALSE(EnterAcknowledged(""));
    // Cut in place, so the bytes past the end still read "Y": only the length may decide.
    std::string cut = " [Y0A!zz OK]";
    cut.resize(1);
    // After resize(1) the old 'Y' may still sit in the buffer, yet the reply must fail.
    EXPECT_FALSE(EnterAcknowledged(cut));
}

TEST(LoaderReplies, VersionRuleForBothPaths) {
    // The prefix is 26 characters, so the major digit is at index 26, the dot at 27 and the minor
    // at 28 and 29; the application prefix has the same length.
    const std::string legacy = "000 Legacy Loader Version ";  // character 27 follows
    const std::string application = "000 Application Loader Rev";
    struct Row {
        int family;
        std::string reply;
        bool main;   // the main window's check for that family
        bool queue;  // the queue's rule (the name does not decide there)
    };
    // For family 1 the main check needs the legacy name and at least 2.01; family 0 needs only the
    // application name; family -1 never passes. The queue ignores the name. A major above '2',
    // even "3" alone or 'A', passes without a minor, and major 2 needs two numeric minor digits of
    // at least 01.
    const Row rows[] = {
        {1, legacy + "2.01\r\n", true, true},
        {1, legacy + "2.02\r\n", true, true},
        {1, legacy + "2.03\r\n", true, true},
        {1, legacy + "2.00\r\n", false, false},
        {1, legacy + "1.99\r\n", false, false},
        {1, legacy + "3.00\r\n", true, true},
        {1, legacy + "3", true, true},
        {1, legacy + "A.xx\r\n", true, true},    // sorts after "2": the minor is not read
        {1, legacy + "2.x1\r\n", false, false},  // a minor that is not a number
        {1, legacy + "2.0", false, false},       // too short for the minor
        {1, legacy + "2", false, false},
        {1, "000 Legacy Loader", false, false},
        {1, "000 Legacy Loadex Version 3.00\r\n", false, true},
        {1, application + "3.00\r\n", false, true},
        {0, application + "3.00\r\n", true, true},
        {0, application + "2.00\r\n", true, false},  // family 0 checks only the name
        {0, legacy + "3.00\r\n", false, true},
        {0, "000 Application Loade", false, false},
        {-1, application + "3.00\r\n", false, true},
        {-1, legacy + "3.00\r\n", false, true},
        {1, "", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.family) + " " + row.reply);
        EXPECT_EQ(MainVersionPasses(row.family, row.reply), row.main);
        EXPECT_EQ(VersionRulePasses(row.reply), row.queue);
    }
    // Cut in place after the major digit: the minor "01" still lies past the end.
    for (size_t keep : {27u, 29u}) {
        // Keeping 27 leaves only the major digit; keeping 29 leaves "2.0", one minor digit short.
        std::string cut = legacy + "2.01\r\n";
        cut.resize(keep);
        EXPECT_FALSE(VersionRulePasses(cut)) << keep;
        EXPECT_FALSE(MainVersionPasses(1, cut)) << keep;
    }
}

TEST(LoaderReplies, QueueLogsTheLoaderNameItRecognises) {
    // The logged text is a space, the loader name, a colon and the rest of the reply. The family-0
    // form drops the line end, the family-1 form keeps it, and a name that does not match the
    // family gives nothing.
    EXPECT_EQ(QueueLoaderNameText(0, "000 Application Loader Rev3.00\r\n"),
              " Application Loader:Rev3.00");
    EXPECT_EQ(QueueLoaderNameText(1, "000 Legacy Loader Version 2.01\r\n"),
              " Legacy Loader:Version 2.01\r\n");
    EXPECT_EQ(QueueLoaderNameText(1, "000 Application Loader Rev3.00\r\n"), "");
    EXPECT_EQ(QueueLoaderNameText(0, "000 Application Loader"), " Application Loader:");
}

TEST(LoaderReplies, LoadAndBurnRepliesPerLoaderKind) {
    struct Row {
        const char* reply;
        bool load0, load1, burn0, burn1;
    };
    // Kind 0 wants lowercase "hex" on load and "031 OK Flash programming complete" on burn. Kind 1
    // wants "Hex" or "Intel Hex" on load and "000 OK" on burn. Kind -1 accepts no reply.
    const Row rows[] = {
        {"001 OK Expecting hex\r\n", true, false, false, false},
        {"001 OK Expecting Hex\r\n", false, true, false, false},
        {"001 OK Expecting Intel Hex\r\n", false, true, false, false},
        {"001 OK Expecting\r\n", false, false, false, false},
        {"031 OK Flash programming complete\r\n", false, false, true, false},
        {"000 OK\r\n", false, false, false, true},
        {"000 O", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(LoadReplyAccepted(0, row.reply), row.load0);
        EXPECT_EQ(LoadReplyAccepted(1, row.reply), row.load1);
        EXPECT_EQ(BurnReplyAccepted(0, row.reply), row.burn0);
        EXPECT_EQ(BurnReplyAccepted(1, row.reply), row.burn1);
        EXPECT_FALSE(LoadReplyAccepted(-1, row.reply));
        EXPECT_FALSE(BurnReplyAccepted(-1, row.reply));
    }
    // The kind follows the serial number's first three characters; any other prefix, or an empty
    // one, gives -1.
    EXPECT_EQ(LoaderKindOfSerial("91B000000001"), 1);
    EXPECT_EQ(LoaderKindOfSerial("AAC000000001"), 0);
    EXPECT_EQ(LoaderKindOfSerial("91C000000001"), -1);
    EXPECT_EQ(LoaderKindOfSerial(""), -1);
}

TEST(LoaderReplies, CompletionPredicates) {
    // A CR anywhere, even before the last byte, or an LF ends a loader reply; a display reply ends
    // at ']' or a NUL but not at CRLF alone.
    EXPECT_TRUE(LoaderReplyComplete("020 OK [1]\r\n"));
    EXPECT_TRUE(
        LoaderReplyComplete("020 OK [1]\r"
                            "x"));  // CR before the last byte
    EXPECT_TRUE(LoaderReplyComplete("020 OK [1]\n"));
    EXPECT_FALSE(LoaderReplyComplete("020 OK [1]"));
    EXPECT_FALSE(LoaderReplyComplete(""));
    EXPECT_TRUE(DisplayReplyComplete(" [R0A!?n 91B000000001]"));
    EXPECT_TRUE(DisplayReplyComplete(std::string(" [R0A!?n x\0", 11)));
    EXPECT_FALSE(DisplayReplyComplete(" [R0A!?n x\r\n"));
}

TEST(LoaderBlocks, BlockLengthIsNeverZero) {
    // Without the first flag the block is always 1. With both flags it is 151 whatever the size.
    // Otherwise a size of 2048, or -1 when unreadable, gives 75; 4096 and up give 151; 26 and 0
    // fall back to 1, so the length is never zero.
    EXPECT_EQ(BlockLength(false, false, 2048), 1);
    EXPECT_EQ(BlockLength(false, true, 2048), 1);
    EXPECT_EQ(BlockLength(true, true, 10), 151);
    EXPECT_EQ(BlockLength(true, false, 2048), 75);
    EXPECT_EQ(BlockLength(true, false, -1), 75);  // the port's state could not be read
    EXPECT_EQ(BlockLength(true, false, 4096), 151);
    EXPECT_EQ(BlockLength(true, false, 100000), 151);
    EXPECT_EQ(BlockLength(true, false, 26), 1);
    EXPECT_EQ(BlockLength(true, false, 0), 1);
}

TEST(LoaderBlocks, AwaitedRecordsOfBothPaths) {
    auto awaitedMain = [](int lastIndex, int n, bool fast) {
        std::string marks;
        for (int i = 0; i <= lastIndex; ++i)
            marks += MainAwaitsReply(i, lastIndex, n, fast) ? 'w' : '.';
        return marks;
    };
    auto awaitedQueue = [](int count, int n, bool fast) {
        std::string marks;
        for (int i = 1; i <= count; ++i) marks += QueueAwaitsReply(i, count, n, fast) ? 'w' : '.';
        return marks;
    };
    // The main window waits on index 0, every n-th index and the last four: with last 12 and n 4
    // that is 0, 4, 8 and 9 to 12. Without the fast flag it waits on every record.
    EXPECT_EQ(awaitedMain(2, 75, true), "www");  // all three are among the last four
    EXPECT_EQ(awaitedMain(12, 4, true), "w...w...wwwww");
    EXPECT_EQ(awaitedMain(5, 4, false), "wwwwww");
    // The queue counts from 1 and waits on each n-th record and the last three: with 12 records
    // and n 4 that is 4, 8, 10, 11 and 12.
    EXPECT_EQ(awaitedQueue(12, 4, true), "...w...w.www");
    EXPECT_EQ(awaitedQueue(3, 151, true), "www");
    EXPECT_EQ(awaitedQueue(4, 151, false), "wwww");
    // Main window at 2048: indices 0, 75, 150 and the last four.
    int last = 300;
    for (int i : {0, 75, 150, 225, 297, 298, 299, 300})
        EXPECT_TRUE(MainAwaitsReply(i, last, 75, true)) << i;
    for (int i : {1, 74, 76, 296}) EXPECT_FALSE(MainAwaitsReply(i, last, 75, true)) << i;

    // With both flags the last two records are preceded by 2000 ms, the third-last by 1000 ms and
    // the rest by none; either flag off gives no pause.
    EXPECT_EQ(QueuePauseBeforeMs(10, 10, true, true), 2000);
    EXPECT_EQ(QueuePauseBeforeMs(9, 10, true, true), 2000);
    EXPECT_EQ(QueuePauseBeforeMs(8, 10, true, true), 1000);
    EXPECT_EQ(QueuePauseBeforeMs(7, 10, true, true), 0);
    EXPECT_EQ(QueuePauseBeforeMs(10, 10, false, true), 0);
    EXPECT_EQ(QueuePauseBeforeMs(10, 10, true, false), 0);
}

TEST(LoaderProtocol, PartialTransferRepliesAreTheBeginningsOfAcknowledgementsAndCompletion) {
    const struct {
        const char* tail;
        bool partial;
    } cases[] = {
        {"0", true},
        {"020 OK [", true},
        {"020 OK [12", true},
        {"020 OK [12]", true},
        {"020 OK [12]\r", true},
        {"20 OK [7", true},
        {"021 OK Up", true},
        {"21 OK Upload complete", true},
        {"", false},
        {" ", false},
        {"OK", false},
        {"020 OK [x", false},
        {"020 OK [12]]", false},
        {"020 OK [3020 OK [3", false},
        {"022 ERR", false},
        {"021 OK Upload completed", false},
        {"020 OK [12345678901", false},
    };
    // A partial reply is a prefix of an acknowledgement "020 OK [digits]" through its CR, or of
    // "021 OK Upload complete", and may lack the leading '0'. Non-digits, an extra bracket, a
    // repeated start, another code, trailing text or 11 digits are rejected.
    for (const auto& c : cases)
        EXPECT_EQ(loader::PartialTransferReply(c.tail), c.partial) << c.tail;
}
