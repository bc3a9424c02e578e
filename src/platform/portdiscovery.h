// Serial-port discovery: which serial devices are present on this machine.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Where to look. Tests point both at folders of their own.
struct PortFolders {
    std::string Devices = "/dev";            // the device nodes
    std::string Classes = "/sys/class/tty";  // one folder per tty with its device link and type
};

struct PortList {
    std::vector<std::string> Ports;  // device paths, e.g. /dev/ttyUSB0
    int Error = 0;                   // errno when the device folder could not be read
};

// The serial devices numbered below `highest`: on-board ports (ttyS) that have hardware behind
// them, USB adapters (ttyUSB) and modems (ttyACM). Ordered by family (ttyS, ttyUSB, ttyACM), then
// by number, so the list only changes when a device comes or goes.
PortList ListSerialPorts(int highest, const PortFolders& folders = {});

}  // namespace platform
