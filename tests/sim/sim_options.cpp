/*
 * Parses the kavera-sim command line into ToolOptions. ParseToolOptions walks the arguments once:
 * it handles arguments starting with "-" in place, hands each --fault value to ParseFault, and
 * treats anything else as a display given to ParseDisplay. Each parser builds a local value and
 * copies it out only after every check passed, so on failure the caller's object is untouched and
 * *error holds one message. Split, Number, Clean and LoaderFlag are the shared checks; Printable
 * only formats frame bytes for the tool's log.
 */
#include "sim/sim_options.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// Empty pieces are kept: "a,,b" gives three parts, "" gives one empty part and a trailing
// separator gives a trailing empty part, so callers may always read parts[0].
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type end = text.find(separator, start);
        // On the last piece end is npos, so end - start is huge and substr takes the rest of the
        // text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A whole decimal (or, with base 16, hexadecimal) number within [low, high].
bool Number(const std::string& text, int low, int high, int* value, int base = 10) {
    if (text.empty()) return false;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, base);
    // The end check rejects trailing text such as "96px"; the empty check above is needed because
    // strtol on "" parses 0 and leaves end at the terminator.
    if (*end != '\0' || parsed < low || parsed > high) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Returns false so that a caller can write "return Fail(...)" in one step.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Bytes that would end a frame or a reply early have no place in a display's own texts.
bool Clean(const std::string& text) {
    // Rejects any '[' or ']' anywhere in the text.
    return text.find_first_of("[]") == std::string::npos;
}

// The loader faults that take no value.
bool LoaderFlag(const std::string& key, LoaderSettings* loader) {
    // A pointer to the bool member picks the field; an unknown key yields nullptr and false, so
    // ParseDisplay goes on to its "unknown setting" error.
    bool LoaderSettings::*flag = key == "noloader"       ? &LoaderSettings::refuseEnter
                                 : key == "silentloader" ? &LoaderSettings::silent
                                 : key == "refuseload"   ? &LoaderSettings::refuseLoad
                                 : key == "failburn"     ? &LoaderSettings::failBurn
                                 : key == "nozero"       ? &LoaderSettings::dropLeadingZero
                                                         : nullptr;
    if (!flag) return false;
    loader->*flag = true;
    return true;
}

}  // namespace

bool ParseDisplay(const std::string& text, SimDisplay* display, std::string* error) {
    std::vector<std::string> parts = Split(text, ',');
    SimDisplay parsed;
    // Split returns at least one part, so the address exists even for an empty argument, which
    // then fails the length check.
    parsed.address = parts[0];
    if (parsed.address.size() != 2 || !Clean(parsed.address)) {
        return Fail(error, "display \"" + text + "\": the address must be two characters");
    }
    // Settings are applied left to right, so a key given twice keeps its last value.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string::size_type equals = part.find('=');
        std::string key = part.substr(0, equals);
        // A part without '=' gets an empty value, which is what the flag-like keys require.
        std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
        bool ok = true;
        if (key == "serial") {
            parsed.serialNumber = value;
            ok = !value.empty() && Clean(value);
        } else if (key == "size") {
            std::vector<std::string> size = Split(value, 'x');
            // "96x16" splits into {"96", "16"}; "96x16x2" gives three parts and is refused.
            ok = size.size() == 2 && Number(size[0], 1, 9999, &parsed.width) &&
                 Number(size[1], 1, 9999, &parsed.height);
        } else if (key == "colour" || key == "mono") {
            // "colour" and "mono" overwrite each other, so the later one wins; unlike the loader
            // flags, "colour=" with an empty value is accepted.
            parsed.colourKind = key == "colour" ? 2 : 1;
            ok = value.empty();
        } else if (key == "switches") {
            // Base 16, so "switches=A5" gives 165.
            ok = Number(value, 0, 255, &parsed.switches, 16);
        } else if (key == "bright") {
            ok = Number(value, 0, 999, &parsed.brightness);
        } else if (key == "leds") {
            ok = Number(value, 0, 99999, &parsed.failedLeds);
        } else if (key == "firmware") {
            parsed.firmware = value;
            ok = Clean(value);
        } else if (key == "boot" || key == "runapp") {
            ok = Number(value, 0, 600'000,
                        key == "boot" ? &parsed.loader.bootDelayMs : &parsed.loader.runAppDelayMs);
        } else if (key == "loader") {
            // The version reply carries "M.mm": major digit, point, two-digit minor.
            ok = value.size() == 4 && value[1] == '.' && Clean(value);
            parsed.loader.version = value;
        } else if (key == "failrecord" || key == "hangat") {
            ok = Number(
                value, 1, 1'000'000,
                key == "failrecord" ? &parsed.loader.failRecord : &parsed.loader.silentFromRecord);
        } else if (LoaderFlag(key, &parsed.loader)) {
            // The flag is already set by LoaderFlag; "noloader=" still fails here because the '='
            // itself is refused, and the failure discards parsed.
            ok = value.empty() && equals == std::string::npos;
        } else {
            return Fail(error, "display \"" + text + "\": unknown setting \"" + key + "\"");
        }
        // The message quotes the whole offending part, such as "size=96".
        if (!ok) return Fail(error, "display \"" + text + "\": bad value in \"" + part + "\"");
    }
    *display = parsed;
    return true;
}

bool ParseFault(const std::string& text, ScriptedFault* fault, std::string* error) {
    std::vector<std::string> parts = Split(text, ',');
    // Commas split the fields, so neither the body nor a stale or garbage text can contain one; an
    // empty body (as in "0A,,silence") passes here.
    if (parts.size() < 3 || parts.size() > 4 || parts[0].size() != 2) {
        return Fail(error, "fault \"" + text + "\": expected ADDRESS,BODY,KIND[,times=N]");
    }
    ScriptedFault parsed{parts[0], parts[1], {}};
    std::string::size_type equals = parts[2].find('=');
    std::string kind = parts[2].substr(0, equals);
    std::string value = equals == std::string::npos ? "" : parts[2].substr(equals + 1);
    bool hasValue = equals != std::string::npos;
    int number = 0;
    bool ok = true;
    if (kind == "silence") {
        parsed.fault = Fault::Silence();
        ok = !hasValue;
    } else if (kind == "delay") {
        // "delay" without '=' has an empty value, which Number refuses.
        ok = Number(value, 0, 3'600'000, &number);
        parsed.fault = Fault::Delay(number);
    } else if (kind == "pieces") {
        ok = Number(value, 1, 1000, &number);
        parsed.fault = Fault::Pieces(number);
    } else if (kind == "bytes") {
        parsed.fault = Fault::ByteByByte();
        ok = !hasValue;
    } else if (kind == "noend") {
        parsed.fault = Fault::NoTerminator();
        ok = !hasValue;
    } else if (kind == "stale" || kind == "garbage") {
        parsed.fault = kind == "stale" ? Fault::Stale(value) : Fault::Garbage(value);
        ok = !value.empty();
    } else if (kind == "close") {
        // A bare "close" passes 0 to CloseLink, while "close=" with an empty value fails Number.
        ok = !hasValue || Number(value, 0, 100000, &number);
        parsed.fault = Fault::CloseLink(number);
    } else {
        return Fail(error, "fault \"" + text + "\": unknown kind \"" + kind + "\"");
    }
    if (ok && parts.size() == 4) {
        // "times=3": the rfind at position 0 tests the prefix and substr(6) leaves "3"; number is
        // reused, and a value stored after a failed parse is discarded with parsed.
        ok = parts[3].rfind("times=", 0) == 0 && Number(parts[3].substr(6), 1, 1'000'000, &number);
        parsed.fault.times = number;
    }
    if (!ok) return Fail(error, "fault \"" + text + "\": bad value");
    *fault = parsed;
    return true;
}

bool ParseToolOptions(const std::vector<std::string>& args, ToolOptions* options,
                      std::string* error) {
    ToolOptions parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advancing i consumes the value, so the loop does not read it again as a display; at the
        // end of args the lambda fails with "--baud needs a value" and the like.
        auto next = [&](std::string* value) {
            if (i + 1 >= args.size()) return Fail(error, arg + " needs a value");
            *value = args[++i];
            return true;
        };
        std::string value;
        int number = 0;
        if (arg == "--baud" || arg == "--port") {
            if (!next(&value)) return false;
            // The port range starts at 1, so "--port 0" is refused even though the default port
            // field is 0.
            if (!Number(value, arg == "--baud" ? 0 : 1, arg == "--baud" ? 4'000'000 : 65535,
                        &number)) {
                return Fail(error, arg + ": bad number \"" + value + "\"");
            }
            if (arg == "--baud")
                parsed.baud = number;
            else
                parsed.tcpPort = static_cast<uint16_t>(number);
        } else if (arg == "--fault") {
            ScriptedFault fault;
            // ParseFault writes its own message into *error.
            if (!next(&value) || !ParseFault(value, &fault, error)) return false;
            parsed.faults.push_back(fault);
        } else if (arg == "--refuse") {
            parsed.tcpMode = TcpMode::Refuse;
        } else if (arg == "--black-hole") {
            parsed.tcpMode = TcpMode::BlackHole;
        } else if (arg == "--no-serial") {
            parsed.serial = false;
        } else if (arg == "--no-tcp") {
            parsed.tcp = false;
        } else if (arg == "--quiet") {
            parsed.quiet = true;
        } else if (arg == "--link") {
            // The message set by next for a missing value is replaced by this one.
            if (!next(&value) || value.empty()) return Fail(error, "--link needs a path");
            parsed.link = value;
        } else if (arg.rfind("-", 0) == 0) {
            return Fail(error, "unknown option " + arg);
        } else {
            SimDisplay display;
            if (!ParseDisplay(arg, &display, error)) return false;
            // Addresses are compared exactly, so "0a" and "0A" count as two displays.
            for (const SimDisplay& other : parsed.displays) {
                if (other.address == display.address) {
                    return Fail(error, "two displays with the address " + display.address);
                }
            }
            parsed.displays.push_back(display);
        }
    }
    if (parsed.displays.empty()) return Fail(error, "no display given");
    // Both --no-serial and --no-tcp together would leave nothing to serve.
    if (!parsed.serial && !parsed.tcp) return Fail(error, "no line left to serve");
    *options = parsed;
    return true;
}

std::string ToolUsage() {
    return "usage: kavera-sim [options] DISPLAY...\n"
           "  DISPLAY  ADDRESS[,serial=TEXT][,size=WxH][,colour|,mono][,switches=HEX]\n"
           "                  [,bright=N][,leds=N][,firmware=TEXT]\n"
           "                  [,boot=MS][,runapp=MS][,loader=M.mm][,noloader][,silentloader]\n"
           "                  [,refuseload][,failrecord=N][,hangat=N][,failburn][,nozero]\n"
           "           e.g. 0A,serial=91B000000001,size=96x16 1C,serial=AAC000000002,colour\n"
           "  --fault ADDRESS,BODY,KIND[=VALUE][,times=N]   (BODY empty: every command)\n"
           "           KIND: silence delay=MS pieces=N bytes noend stale=TEXT garbage=TEXT\n"
           "                 close[=BYTES]\n"
           "  --baud N                 pace the lines at N baud (10 bits a byte)\n"
           "  --port N                 TCP port (default: a free one)\n"
           "  --refuse | --black-hole  TCP connects are refused / time out\n"
           "  --no-serial | --no-tcp   serve one kind of line only\n"
           "  --quiet                  do not print the frames received\n"
           "  --link PATH              also offer the serial line as PATH (e.g. /dev/ttyUSB90)\n"
           "Serves until interrupted (Ctrl+C).\n";
}

// A backslash is escaped as well, so every "\" in the output starts an escape: "ver\r\n" prints as
// "ver\x0D\x0A".
std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else {
            // Eight bytes hold the four characters of "\xNN" and the terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace sim
