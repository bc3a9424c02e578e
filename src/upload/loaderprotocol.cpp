/*
 * Builds the text frames sent to a firmware loader and checks the replies it returns, as pure
 * functions over strings with no I/O. Every frame addressed by serial starts with the prefix from
 * Prefix, and OnWire appends the terminating NUL afterwards, so callers build a frame first and
 * then wrap it. Both module numberings are mapped to area names through the main numbering, and
 * AreaTakenBy compares those names to find two modules aimed at one area. BlockLength, the two
 * AwaitsReply checks and QueuePauseBeforeMs pace a transfer, while RecordsOut ties each line read
 * back to the number of records sent before it began.
 */
#include "upload/loaderprotocol.h"

#include <algorithm>
#include <cstring>

#include "link/linkrules.h"

namespace loader {

namespace {

// " %%" + the serial number over twelve "x" + " ".
std::string Prefix(const std::string& serial) {
    // The template is 16 characters: a space, two percent signs, twelve serial positions (3-14)
    // and a space. A serial longer than SerialLength is cut to 12, and a shorter one keeps the "x"
    // fill, e.g. "91B123" gives " %%91B123xxxxxx ".
    std::string prefix = " %%xxxxxxxxxxxx ";
    for (int i = 0; i < SerialLength && i < int(serial.size()); ++i) {
        // A NUL would end the frame early on the wire; keep the template there instead.
        if (serial[i] != '\0') prefix[3 + i] = serial[i];
    }
    return prefix;
}

// Characters first..last (1-based, inclusive) when the text holds them all.
bool FieldIs(const std::string& text, size_t first, const char* expected) {
    size_t length = std::strlen(expected);
    // first is 1-based, so first - 1 is the string offset. The size test makes a short reply
    // simply fail instead of reaching compare out of range, e.g. FieldIs(reply, 5, "Legacy
    // Loader") needs at least 17 characters.
    return text.size() >= first - 1 + length && text.compare(first - 1, length, expected) == 0;
}

bool StartsWith(const std::string& text, const char* start) {
    // rfind starting at position 0 can only match at index 0, so this is a prefix test that never
    // scans the rest of the text.
    return text.rfind(start, 0) == 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int MainFromQueueModule(int queueModule) {
    switch (queueModule) {
        case QueueLoader:
            return MainLoader;
        case QueueApplication:
            return MainApplication;
        case QueueConfiguration:
            return MainConfiguration;
        case QueueDefaultMessage:
            return MainDefaultMessage;
        case QueueFont1:
        case QueueFont1 + 1:
        case QueueFont1 + 2:
        case QueueFont1 + 3:
            // Queue fonts 5-8 map to main fonts 4-7 by offset, e.g. queue 7 gives MainFont1 + 2 =
            // 6.
            return MainFont1 + (queueModule - QueueFont1);
        default:
            // 0 is no MainModule value, so AreaName turns it into "".
            return 0;
    }
}

bool UseLegacyAreaNames(int boardFamily, bool force410) {
    // Legacy names apply to every family except PCB630, including unknown families, and to a
    // PCB630 only when force410 is set.
    return boardFamily != BoardPcb630 || force410;
}

std::string AreaName(int module, Numbering numbering, bool legacy) {
    // Queue numbers are converted first, so the single switch below serves both numberings.
    int main = numbering == Numbering::Main ? module : MainFromQueueModule(module);
    // The queue's loader always speaks the legacy names.
    if (numbering == Numbering::Queue) legacy = true;
    switch (main) {
        case MainApplication:
            return "app";
        case MainConfiguration:
            return "cfg";
        case MainDefaultMessage:
            return legacy ? "usr4" : "msg";
        case MainFont1:
        case MainFont2:
        case MainFont3:
        case MainFont4: {
            // Fonts 1-4 give the digits '1'-'4', e.g. MainFont3 (6) gives "usr3" or "font3". Under
            // legacy names Font 4 becomes "usr4", the same as the Default Message.
            std::string digit(1, char('1' + (main - MainFont1)));
            return (legacy ? "usr" : "font") + digit;
        }
        case MainLoader:
            return "load";
        default:
            // An empty area leaves LoadFrame ending in "load " and makes AreaTakenBy report no
            // clash.
            return "";
    }
}

std::string EnterFrame(const std::string& address) {
    return " [" + address + "!zz]";
}

std::string IdentifyFrame(const std::string& address) {
    return " [" + address + "!?n]";
}

std::string VersionFrame(const std::string& serial) {
    return Prefix(serial) + "ver\r\n";
}

std::string LoadFrame(const std::string& serial, const std::string& area) {
    return Prefix(serial) + "load " + area + "\r\n";
}

std::string BurnFrame(const std::string& serial, const std::string& area) {
    return Prefix(serial) + "burn " + area + "\r\n";
}

std::string RecordFrame(const std::string& serial, const char* slot) {
    const char* end = static_cast<const char*>(std::memchr(slot, '\0', SlotSize));
    // memchr is bounded by SlotSize, so a slot with no NUL yields all 45 bytes. The slot text
    // carries its own line end, so none is appended here.
    return Prefix(serial) + std::string(slot, end ? size_t(end - slot) : size_t(SlotSize));
}

std::string AbortFrame(const std::string& serial) {
    return Prefix(serial) + "A\r\n";
}

std::string RunAppFrame(const std::string& serial) {
    return Prefix(serial) + "run app\r\n";
}

std::string OnWire(const std::string& frame) {
    // A one-character string is needed because appending the literal "\0" as a C string would add
    // nothing.
    return frame + std::string(1, '\0');
}

bool EnterAcknowledged(const std::string& reply) {
    // Character 3 in the protocol's 1-based count is index 2.
    return reply.size() >= 3 && reply[2] == 'Y';
}

bool VersionRulePasses(const std::string& reply) {
    // Character 27 (index 26) is the major digit and characters 29-30 the minor. Any character
    // above '2' passes at once; "2" passes only with a nonzero two-digit minor, e.g. minor "05"
    // passes and "00" fails; anything below '2' fails.
    if (reply.size() < 27) return false;
    char major = reply[26];
    if (major > '2') return true;
    if (major != '2' || reply.size() < 30) return false;
    // A minor number that is not two digits is a version we cannot vouch for.
    if (!IsDigit(reply[28]) || !IsDigit(reply[29])) return false;
    return (reply[28] - '0') * 10 + (reply[29] - '0') != 0;
}

bool MainVersionPasses(int boardFamily, const std::string& reply) {
    // PCB410 checks only the loader name, PCB630 also applies the version rule, and every other
    // family fails.
    if (boardFamily == BoardPcb410) return FieldIs(reply, 5, "Application Loader");
    if (boardFamily == BoardPcb630)
        return FieldIs(reply, 5, "Legacy Loader") && VersionRulePasses(reply);
    return false;
}

std::string QueueLoaderNameText(int loaderKind, const std::string& reply) {
    if (loaderKind == BoardPcb410 && FieldIs(reply, 5, "Application Loader")) {
        // Takes the text from index 23 up to but excluding the last two characters, e.g. a
        // 30-character reply gives characters 24-28. A reply of 25 characters or fewer gives empty
        // text.
        std::string text = reply.size() > 25 ? reply.substr(23, reply.size() - 25) : "";
        return " Application Loader:" + text;
    }
    if (loaderKind == BoardPcb630 && FieldIs(reply, 5, "Legacy Loader")) {
        // Up to 14 characters from index 18; substr stops early on a shorter reply.
        std::string text = reply.size() > 18 ? reply.substr(18, 14) : "";
        return " Legacy Loader:" + text;
    }
    return "";
}

bool LoadReplyAccepted(int loaderKind, const std::string& reply) {
    if (loaderKind == BoardPcb410) return StartsWith(reply, "001 OK Expecting hex");
    if (loaderKind == BoardPcb630)
        return StartsWith(reply, "001 OK Expecting Hex") ||
               StartsWith(reply, "001 OK Expecting Intel Hex");
    return false;
}

bool BurnReplyAccepted(int loaderKind, const std::string& reply) {
    if (loaderKind == BoardPcb410) return StartsWith(reply, "031 OK Flash programming complete");
    if (loaderKind == BoardPcb630) return StartsWith(reply, "000 OK");
    return false;
}

int LoaderKindOfSerial(const std::string& serial) {
    if (StartsWith(serial, "91B")) return BoardPcb630;
    if (StartsWith(serial, "AAC")) return BoardPcb410;
    // -1 matches neither family, so the per-kind reply checks all return false for it.
    return -1;
}

bool LoaderReplyComplete(const std::string& bytes) {
    // The two completion checks differ only in the flag passed to linkrules::ReplyComplete.
    return linkrules::ReplyComplete(bytes.data(), int(bytes.size()), true);
}

bool DisplayReplyComplete(const std::string& bytes) {
    return linkrules::ReplyComplete(bytes.data(), int(bytes.size()), false);
}

int BlockLength(bool fast, bool ethernet, int xonLim) {
    if (!fast) return 1;
    if (ethernet) return 151;
    // Examples: xonLim 1000 gives 1000 / 27 = 37 records, 10000 is capped at 4096 and gives 151, a
    // negative value gives 2048 / 27 = 75, and 20 gives 0, raised to 1.
    int limit = xonLim < 0 ? 2048 : std::min(xonLim, 4096);
    return std::max(1, limit / 27);
}

bool MainAwaitsReply(int index, int lastIndex, int blockLength, bool fast) {
    if (!fast) return true;
    // Waits after index 0, at every multiple of blockLength and on each of the last four indices.
    // With blockLength 37 and lastIndex 100 it waits at 0, 37, 74 and 97-100. The max(1, ...)
    // keeps the modulo from dividing by zero.
    return index == 0 || index % std::max(1, blockLength) == 0 || index >= lastIndex - 3;
}

bool QueueAwaitsReply(int number, int count, int blockLength, bool fast) {
    if (!fast) return true;
    // Queue numbers start at 1, so this waits at multiples of blockLength and on the last three
    // records (count - 2 .. count).
    return number % std::max(1, blockLength) == 0 || number >= count - 2;
}

int QueuePauseBeforeMs(int number, int count, bool ethernet, bool fast) {
    if (!fast || !ethernet) return 0;
    // Only fast Ethernet queue uploads pause: 2000 ms before each of the last two records and 1000
    // ms before the third-last.
    if (number == count || number == count - 1) return 2000;
    if (number == count - 2) return 1000;
    return 0;
}

int AreaTakenBy(int module, Numbering numbering, bool legacy,
                const std::function<bool(int)>& wanted) {
    const std::string area = AreaName(module, numbering, legacy);
    if (area.empty()) return 0;
    // Only lower numbers are scanned, so the earliest wanted module keeps the area. With legacy
    // main numbering, module 7 (Font 4, "usr4") returns 3 when module 3 is wanted.
    for (int earlier = 1; earlier < module; ++earlier)
        if (wanted(earlier) && AreaName(earlier, numbering, legacy) == area) return earlier;
    return 0;
}

bool PartialTransferReply(const std::string& tail) {
    std::string t = tail;
    // A closing CR is allowed, so it is dropped before matching.
    if (!t.empty() && t.back() == '\r') t.pop_back();
    if (t.empty()) return false;
    if (t[0] == '0') t.erase(0, 1);  // the leading zero a loader may drop
    // A lone "0" is the start of both forms.
    if (t.empty()) return true;
    for (const std::string form : {"21 OK Upload complete", "20 OK ["}) {
        if (t.size() <= form.size()) {
            // A tail no longer than a form passes when it is that form's start, e.g. "21 OK Up".
            if (form.compare(0, t.size(), t) == 0) return true;
            continue;
        }
        // A longer tail passes only as "20 OK [" followed by 1-10 digits and an optional "]". So
        // "20 OK [123]" passes, while "20 OK []" (no digits) and anything longer than the
        // completion line fail.
        if (form.back() != '[' || t.compare(0, form.size(), form) != 0) continue;
        // The record number, then perhaps its closing bracket.
        size_t end = t.size();
        if (t.back() == ']') --end;
        const size_t digits = end - form.size();
        if (digits >= 1 && digits <= 10 &&
            std::all_of(t.begin() + long(form.size()), t.begin() + long(end), IsDigit))
            return true;
    }
    return false;
}

void RecordsOut::Sent(long long count) {
    // Records sent with no read in between: only the last count matters for the bytes to come.
    if (!marks_.empty() && marks_.back().at == read_) {
        marks_.back().out = count;
        return;
    }
    marks_.push_back({read_, count});
}

void RecordsOut::Read(size_t bytes) {
    read_ += bytes;
}

long long RecordsOut::Take(size_t bytes) {
    while (marks_.size() > 1 && marks_[1].at <= taken_) marks_.pop_front();
    const long long out = !marks_.empty() && marks_.front().at <= taken_ ? marks_.front().out : 0;
    // taken_ moves to the next line's first byte, so lines must be taken in stream order with
    // their exact lengths.
    taken_ += bytes;
    return out;
}

}  // namespace loader
