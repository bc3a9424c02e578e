// The loader conversation's frames and reply checks, without I/O or widgets. Both upload paths use
// it: the individual upload of the main window and the queues of the sequenced upload.
//
// Frames (returned WITHOUT the NUL that follows every frame on the wire; add it with OnWire):
//   EnterFrame(address)                 " [0A!zz]"
//   IdentifyFrame(address)              " [0A!?n]"                 (queue 'start')
//   VersionFrame(serial)                " %%<serial> ver\r\n"
//   LoadFrame(serial, area)             " %%<serial> load <area>\r\n"   (area may be empty)
//   BurnFrame(serial, area)             " %%<serial> burn <area>\r\n"
//   RecordFrame(serial, slot)           " %%<serial> " + slot text up to its first NUL (<= 45)
//   AbortFrame(serial)                  " %%<serial> A\r\n"
//   RunAppFrame(serial)                 " %%<serial> run app\r\n"
// A serial number fills positions 3-14; a shorter one leaves the template's "x" in the rest.
//
// Module numbers: MainModule (1 Application .. 8 Loader) and QueueModule (1 Loader, 2
// Application, 3 Configuration, 4 Default Message, 5-8 Font 1-4). AreaName(module, numbering,
// legacy) gives "app" "cfg" "msg" "font1".."font4" "load" or the legacy "usr1".."usr4"; the
// queue always uses the legacy set; a number outside 1-8 gives "". UseLegacyAreaNames(board
// family, FORCE_410_COMMANDS) is the main window's choice.
//
// Replies (1-based character positions as the protocol counts them; a reply too short to hold
// a field fails the check that reads it):
//   EnterAcknowledged(reply)              character 3 is "Y"
//   MainVersionPasses(family, reply)      main window: name per family + version rule (family 1)
//   VersionRulePasses(reply)              queue: character 27 > "2", or "2" with 29-30 != 0
//   QueueLoaderNameText(kind, reply)      queue's log text " Application Loader:..." or ""
//   LoadReplyAccepted / BurnReplyAccepted(kind, reply)   queue's checks per board family
//   LoaderReplyComplete / DisplayReplyComplete(bytes)    when a reply has ended
//   BlockLength(fast, ethernet, xonLim)   records per awaited reply, >= 1
//   MainAwaitsReply(i, lastIndex, n, fast) / QueueAwaitsReply(i, count, n, fast)
//   QueuePauseBeforeMs(i, count, ethernet, fast)   pause before a queue record (ms)
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace loader {

constexpr int SerialLength = 12;
constexpr int SlotSize = 45;
// Positions of the loader's record frame: 16 header bytes, the slot, a NUL.
constexpr int RecordFrameBuffer = 16 + SlotSize + 1;

// Board families as the display record keeps them.
constexpr int BoardPcb410 = 0;
constexpr int BoardPcb630 = 1;

enum class Numbering { Main, Queue };

// The module numbers of the main window, in upload order.
enum MainModule {
    MainApplication = 1,
    MainConfiguration = 2,
    MainDefaultMessage = 3,
    MainFont1 = 4,
    MainFont2 = 5,
    MainFont3 = 6,
    MainFont4 = 7,
    MainLoader = 8,
};

// The module numbers of the queue (grid column minus 4).
enum QueueModule {
    QueueLoader = 1,
    QueueApplication = 2,
    QueueConfiguration = 3,
    QueueDefaultMessage = 4,
    QueueFont1 = 5,  // .. QueueFont1 + 3 = Font 4
};

// The main window's number of a queue module (and 0 for a number outside 1-8).
int MainFromQueueModule(int queueModule);

bool UseLegacyAreaNames(int boardFamily, bool force410);
std::string AreaName(int module, Numbering numbering, bool legacy);

std::string EnterFrame(const std::string& address);
std::string IdentifyFrame(const std::string& address);
std::string VersionFrame(const std::string& serial);
std::string LoadFrame(const std::string& serial, const std::string& area);
std::string BurnFrame(const std::string& serial, const std::string& area);
// slot points at SlotSize bytes; the record text ends at the first NUL or after the slot.
std::string RecordFrame(const std::string& serial, const char* slot);
std::string AbortFrame(const std::string& serial);
std::string RunAppFrame(const std::string& serial);
// The bytes that go on the wire for a frame: the frame and its NUL.
std::string OnWire(const std::string& frame);

bool EnterAcknowledged(const std::string& reply);
bool VersionRulePasses(const std::string& reply);
bool MainVersionPasses(int boardFamily, const std::string& reply);
std::string QueueLoaderNameText(int loaderKind, const std::string& reply);
bool LoadReplyAccepted(int loaderKind, const std::string& reply);
bool BurnReplyAccepted(int loaderKind, const std::string& reply);

// The loader kind of a serial number: 1 "91B...", 0 "AAC...", -1 otherwise.
int LoaderKindOfSerial(const std::string& serial);

bool LoaderReplyComplete(const std::string& bytes);
bool DisplayReplyComplete(const std::string& bytes);

// Records sent per awaited reply. Without fast upload 1; Ethernet 151; serial the receive limit
// (a negative xonLim: unknown, 2048) capped at 4096, divided by 27, and never below 1.
int BlockLength(bool fast, bool ethernet, int xonLim);
// Main window: records 0 .. lastIndex.
bool MainAwaitsReply(int index, int lastIndex, int blockLength, bool fast);
// Queue: records 1 .. count.
bool QueueAwaitsReply(int number, int count, int blockLength, bool fast);
int QueuePauseBeforeMs(int number, int count, bool ethernet, bool fast);

// Two modules of one upload never go into one loader area (under the legacy names the Default
// Message and Font 4 share "usr4"): the earlier module in upload order (the lower number, in
// either numbering) keeps the area. Returns the module of the same upload, wanted(m) true, whose
// area `module` would overwrite; 0 when its area is its own.
int AreaTakenBy(int module, Numbering numbering, bool legacy,
                const std::function<bool(int)>& wanted);

// True when `tail`, the unfinished end of what a loader sent during a transfer, is on its way to
// a record acknowledgement ("020 OK [n]") or the completion line ("021 OK Upload complete"), in
// either form (with or without the leading zero); a line end (CR) may already close it. A reply
// arriving a few bytes at a time is then still coming, not noise.
bool PartialTransferReply(const std::string& tail);

// Which records a loader line can answer during a transfer: only those already sent when its
// first byte was read. A line that began before a record went out ("0" read, the record sent,
// then "20 OK [2]" + CR LF) is an older reply, however it ends. The transfer tells it every
// record it sends and every byte it reads, and asks it about each line it takes, in order, from
// the front of what it read.
class RecordsOut {
public:
    // `count` records have gone out now.
    void Sent(long long count);
    // `bytes` more bytes were read.
    void Read(size_t bytes);
    // Takes the next line (`bytes` long, its line end included): the number of records that had
    // gone out when its first byte was read.
    long long Take(size_t bytes);

private:
    struct Mark {
        uint64_t at;    // from this byte of the stream on...
        long long out;  // ...this many records had gone out
    };
    std::deque<Mark> marks_;
    uint64_t read_ = 0;
    uint64_t taken_ = 0;
};

}  // namespace loader
