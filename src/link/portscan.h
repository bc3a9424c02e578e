// One pass of the serial-port discovery timer, without widgets: what was found, whether the
// port list changes and which status texts to show.
#pragma once

#include <string>
#include <vector>

#include "platform/portdiscovery.h"

// The single entry of the port list when no port was found.
extern const char* const NoPortsText;

struct PortScanStatus {
    std::string Text;
    bool Logged = false;  // also written to the main log as INFORMATION
};

struct PortScanResult {
    std::vector<std::string> Ports;        // the new port list; {"no ports"} when none was found
    int Count = 0;                         // ports found, 0 when none
    bool Changed = false;                  // differs from the current list: rebuild list and combo
    std::vector<PortScanStatus> Statuses;  // in the order shown
};

// The number of ports to examine: 256 unless the HIGHEST_COM_PORT text is a number, never above
// 256.
int HighestComPort(const std::string& text);

// `current` is the port list shown now (TFormKVR::SerialPortList).
PortScanResult DiscoveryPass(const std::vector<std::string>& current,
                             const std::string& highestText,
                             const platform::PortFolders& folders = {});

// Runs a pass for the main window: updates SerialPortList and SerialPortCount, shows and logs
// the status texts. Returns the pass so the caller can rebuild the port combo when it changed.
PortScanResult RunDiscoveryPass(const platform::PortFolders& folders = {});
