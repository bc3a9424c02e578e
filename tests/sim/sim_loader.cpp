/*
 * Simulates a display's loader answering the body of a loader frame, with Intel HEX helpers that
 * the simulation and the tests share. AnswerLoader reads the body, updates the display's
 * LoaderSession and returns a reply or a request to run the application. The session follows the
 * order "load AREA", then records until an end record, then "burn AREA". A refused record, a bad
 * checksum, a new load or an abort drops the module in progress. On burn, the received records
 * become an address-to-byte image through HexImage.
 */
#include "sim/sim_loader.h"

namespace sim {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of a record after its ":", or false when it is not pairs of hexadecimal digits.
bool RecordBytes(const std::string& record, std::vector<int>* bytes) {
    // A colon plus five bytes (count, two address bytes, type, checksum) is 11 characters, as in
    // ":00000001FF". An even size would leave an odd number of hex digits.
    if (record.size() < 11 || record[0] != ':' || record.size() % 2 == 0) return false;
    bytes->clear();
    for (size_t i = 1; i + 1 < record.size(); i += 2) {
        int high = HexDigit(record[i]), low = HexDigit(record[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes->push_back(high * 16 + low);
    }
    return true;
}

// The record of a frame body: the text before its line end.
std::string RecordText(const std::string& body) {
    // With no line end, npos takes the whole body.
    size_t end = body.find_first_of("\r\n");
    return body.substr(0, end);
}

bool IsPcb410(const std::string& serialNumber) {
    return serialNumber.rfind("AAC", 0) == 0;
}

// "verb" or "verb AREA" with CR LF: the area, or false when the body is another command.
bool Command(const std::string& body, const std::string& verb, std::string* area) {
    std::string line = RecordText(body);
    if (line == verb) {
        area->clear();
        return true;
    }
    // The blank is required, so "loader" does not match "load"; "load" alone gives an empty area.
    if (line.rfind(verb + " ", 0) != 0) return false;
    *area = line.substr(verb.size() + 1);
    return true;
}

void DropModule(LoaderSession& session) {
    session.expecting = false;
    session.complete = false;
    session.received.clear();
}

}  // namespace

bool HexRecordValid(const std::string& record) {
    std::vector<int> bytes;
    if (!RecordBytes(record, &bytes)) return false;
    // bytes[0] counts only the data, so five more bytes must follow: count, two address bytes,
    // type and checksum.
    if (bytes.size() != size_t(bytes[0]) + 5) return false;
    int sum = 0;
    for (int b : bytes) sum += b;
    // Every byte, checksum included, must sum to 0 modulo 256: ":00000001FF" gives 0x01 + 0xFF =
    // 0x100.
    return (sum & 0xFF) == 0;
}

std::vector<std::string> HexRecords(const std::string& fileText) {
    std::vector<std::string> records;
    // Each ':' starts a record that ends at the next line end or ':'; text before the first ':' is
    // ignored, and a last record without a line end runs to the end of the text.
    for (size_t at = fileText.find(':'); at != std::string::npos; at = fileText.find(':', at + 1)) {
        size_t end = fileText.find_first_of("\r\n:", at + 1);
        records.push_back(fileText.substr(at, end == std::string::npos ? end : end - at));
    }
    return records;
}

std::map<uint32_t, uint8_t> HexImage(const std::vector<std::string>& records) {
    std::map<uint32_t, uint8_t> image;
    uint32_t base = 0;
    std::vector<int> bytes;
    for (const std::string& record : records) {
        // Invalid records are skipped without notice.
        if (!HexRecordValid(record) || !RecordBytes(record, &bytes)) continue;
        int length = bytes[0];
        uint32_t address = uint32_t(bytes[1] << 8 | bytes[2]);
        int type = bytes[3];
        if (type == 0) {
            for (int i = 0; i < length; ++i)
                image[base + address + uint32_t(i)] = uint8_t(bytes[4 + i]);
        } else if (type == 2 && length == 2) {
            // Type 2 (extended segment address) shifts its value by four bits: 0x1000 gives a base
            // of 0x10000.
            base = uint32_t(bytes[4] << 8 | bytes[5]) << 4;
        } else if (type == 4 && length == 2) {
            // Type 4 (extended linear address) sets the upper 16 bits; types 1, 3 and 5 leave the
            // image unchanged.
            base = uint32_t(bytes[4] << 8 | bytes[5]) << 16;
        }
    }
    return image;
}

LoaderAnswer AnswerLoader(const LoaderSettings& settings, const std::string& serialNumber,
                          LoaderSession& session, const std::string& body) {
    LoaderAnswer answer;
    if (session.hung) return answer;
    const bool pcb410 = IsPcb410(serialNumber);
    const std::string zero = settings.dropLeadingZero ? "" : "0";
    std::string area;

    // Checked before settings.silent, so even a silent loader still restarts into the application.
    if (RecordText(body) == "run app") {
        answer.runApp = true;
        return answer;
    }
    if (settings.silent) return answer;

    if (!body.empty() && body[0] == ':') {
        if (!session.expecting) {
            answer.reply = "023 ERR Not expecting hex\r\n";
            return answer;
        }
        // Counted before any check, so failRecord and silentFromRecord count from 1 within the
        // current load. With failRecord = 5, the fifth record gets "022 ERR Record refused [5]"
        // and the module is dropped.
        const int n = ++session.records;
        const std::string number = std::string("[").append(std::to_string(n)).append("]\r\n");
        if (settings.silentFromRecord > 0 && n >= settings.silentFromRecord) {
            session.hung = true;
            return answer;
        }
        if (settings.failRecord == n) {
            DropModule(session);
            answer.reply = "022 ERR Record refused " + number;
            return answer;
        }
        const std::string record = RecordText(body);
        if (!HexRecordValid(record)) {
            DropModule(session);
            answer.reply = "024 ERR Checksum " + number;
            return answer;
        }
        session.received.push_back(record);
        // Characters 7 and 8 hold the record type; the validity check guarantees that they exist.
        // "01" is the end record.
        if (record.compare(7, 2, "01") == 0) {
            session.expecting = false;
            session.complete = true;
            answer.reply = zero + "21 OK Upload complete\r\n";
        } else {
            answer.reply = zero + "20 OK " + number;
        }
        return answer;
    }
    if (RecordText(body) == "ver") {
        answer.reply = pcb410 ? "000 Application Loader Rev" + settings.version + "\r\n"
                              : "000 Legacy Loader Version " + settings.version + "\r\n";
        return answer;
    }
    if (Command(body, "load", &area)) {
        // Any module in progress is dropped even when this load is refused.
        DropModule(session);
        if (settings.refuseLoad || area.empty()) {
            answer.reply = "002 ERR Load refused\r\n";
            return answer;
        }
        session.expecting = true;
        session.area = area;
        session.records = 0;
        answer.reply = pcb410 ? "001 OK Expecting hex\r\n" : "001 OK Expecting Hex\r\n";
        return answer;
    }
    if (Command(body, "burn", &area)) {
        if (settings.failBurn) {
            answer.reply = "033 ERR Flash programming failed\r\n";
            return answer;
        }
        // Burning needs a module completed by an end record and loaded under the same area.
        if (!session.complete || area != session.area) {
            answer.reply = "032 ERR Nothing to burn\r\n";
            return answer;
        }
        // Burning an area again replaces its earlier module.
        BurntModule& module = session.burnt[area];
        module.records = session.received;
        module.bytes = HexImage(session.received);
        ++session.burns;
        DropModule(session);
        answer.reply =
            pcb410 ? "031 OK Flash programming complete\r\n" : "000 OK Flash programmed\r\n";
        return answer;
    }
    if (RecordText(body) == "A") {
        DropModule(session);
        ++session.aborts;
        answer.reply = "040 OK Aborted\r\n";
        return answer;
    }
    answer.reply = "099 ERR Unknown command\r\n";
    return answer;
}

}  // namespace sim
