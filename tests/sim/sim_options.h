// The command line of the kavera-sim tool, parsed apart from the tool so that it can be tested.
//
//   kavera-sim [options] DISPLAY...
//   DISPLAY  ADDRESS[,serial=TEXT][,size=WxH][,colour|,mono][,switches=HEX][,bright=N]
//                   [,leds=N][,firmware=TEXT]             e.g. 0A,serial=91B000000001,size=96x16
//                   the loader (sim_loader.h): [,boot=MS] [,runapp=MS] restart delays (500 each),
//                   [,loader=M.mm] version (2.01), and faults: [,noloader] refuses "!zz]",
//                   [,silentloader] never answers, [,refuseload], [,failrecord=N] refuses
//                   record N, [,hangat=N] hangs from record N on, [,failburn], [,nozero]
//                   acknowledges without the leading zero
//   --fault ADDRESS,BODY,KIND[=VALUE][,times=N]           BODY empty = every command
//            KIND: silence, delay=MS, pieces=N, bytes, noend, stale=TEXT, garbage=TEXT,
//                  close[=BYTES]                          e.g. --fault 0A,!?z],delay=2000
//   --baud N        pace both lines at N baud (10 bits a byte)
//   --port N        TCP port (default: a free one)
//   --refuse | --black-hole   what a TCP connect meets (default: accepted)
//   --no-serial | --no-tcp    serve only one kind of line
//   --quiet         do not print the frames received
//   --link PATH     also offer the serial line under PATH (a symbolic link, removed at exit),
//                   e.g. /dev/ttyUSB90, so the program's port list finds it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_line.h"
#include "sim/tcp_line.h"

namespace sim {

struct ScriptedFault {
    std::string address;
    std::string body;
    Fault fault;
};

struct ToolOptions {
    std::vector<SimDisplay> displays;
    std::vector<ScriptedFault> faults;
    bool serial = true;
    bool tcp = true;
    int baud = 0;
    uint16_t tcpPort = 0;
    TcpMode tcpMode = TcpMode::Accept;
    bool quiet = false;
    std::string link;  // symbolic link to the serial line, empty for none
};

// Each returns false with a message for the user in *error.
bool ParseDisplay(const std::string& text, SimDisplay* display, std::string* error);
bool ParseFault(const std::string& text, ScriptedFault* fault, std::string* error);
bool ParseToolOptions(const std::vector<std::string>& args, ToolOptions* options,
                      std::string* error);

std::string ToolUsage();

// A frame as one printable line: bytes outside printable ASCII as \xNN.
std::string Printable(const std::string& bytes);

}  // namespace sim
