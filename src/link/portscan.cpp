/*
 * Finds the serial ports up to the limit set in the settings and compares them with the list the
 * main window shows. It also turns a listing error into a status text. DiscoveryPass works only on
 * its arguments, and RunDiscoveryPass wires it to the main window, the settings and the main log.
 */
#include "link/portscan.h"

#include <cerrno>
#include <cstdlib>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

const char* const NoPortsText = "no ports";

namespace {

constexpr int MaxComPorts = 256;

PortScanStatus ErrorStatus(int error) {
    switch (error) {
        case EMFILE:
        case ENFILE:
            return {"Too many open files.", false};
        case EACCES:
        case EPERM:
            return {"Access denied.", false};
        default:
            return {"COM port error: " + std::to_string(error), true};
    }
}

}  // namespace

int HighestComPort(const std::string& text) {
    // An empty text examines all 256 ports.
    if (text.empty()) return MaxComPorts;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text with anything after the digits, such as "12a", or a value outside long also falls back
    // to 256.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return MaxComPorts;
    // Out-of-range numbers are clamped, not refused: "-3" gives 0 and "300" gives 256.
    return value < 0 ? 0 : value > MaxComPorts ? MaxComPorts : int(value);
}

PortScanResult DiscoveryPass(const std::vector<std::string>& current,
                             const std::string& highestText, const platform::PortFolders& folders) {
    PortScanResult pass;
    const platform::PortList found =
        platform::ListSerialPorts(HighestComPort(highestText), folders);
    if (found.Error != 0) pass.Statuses.push_back(ErrorStatus(found.Error));
    pass.Ports = found.Ports;
    pass.Count = int(pass.Ports.size());
    // The placeholder keeps the list from ever being empty, while Count stays 0.
    if (pass.Ports.empty()) pass.Ports.push_back(NoPortsText);
    // The comparison includes the placeholder, so a pass that again finds no ports counts as
    // unchanged and reports nothing.
    pass.Changed = pass.Ports != current;
    if (pass.Changed)
        pass.Statuses.push_back({"Serial communication ports added or removed.", true});
    return pass;
}

PortScanResult RunDiscoveryPass(const platform::PortFolders& folders) {
    // Without the main window there is nothing to update, and an empty result reports no change.
    if (!FormKVR) return {};
    const std::string highest = FormSettings ? StdL1(FormSettings->EditHighestCOMport->text()) : "";
    PortScanResult pass = DiscoveryPass(FormKVR->SerialPortList, highest, folders);
    FormKVR->SerialPortCount = pass.Count;
    // SerialPortCount is updated on every pass, but the list is replaced only when it changed.
    if (pass.Changed) FormKVR->SerialPortList = pass.Ports;
    for (const PortScanStatus& status : pass.Statuses) {
        // Each status replaces the one before it, so the last status stays on the status bar;
        // StatusBarMain is used without a null check.
        FormKVR->StatusBarMain->showMessage(L1(status.Text));
        if (status.Logged && FormLog)
            FormLog->AddToLog(true, 0, "INFORMATION", status.Text, true, true);
    }
    return pass;
}
