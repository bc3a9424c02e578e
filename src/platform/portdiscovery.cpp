#include "platform/portdiscovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <tuple>

namespace platform {

namespace {

const char* const Families[] = {"ttyS", "ttyUSB", "ttyACM"};
constexpr int FamilyCount = 3;

// The family index and number of a device name such as "ttyUSB3", or false for any other name.
bool ParseName(const std::string& name, int& family, int& number) {
    for (int f = 0; f < FamilyCount; ++f) {
        const std::string prefix = Families[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        family = f;
        number = std::stoi(digits);
        return true;
    }
    return false;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The kernel creates ttyS nodes for every possible on-board UART; only those with a driver and a
// known UART type are real. The type is read from the class folder when it is there, which needs
// no open of a port that may be in use; otherwise the port itself is asked.
bool HasHardware(const std::string& name, const std::string& devicePath,
                 const PortFolders& folders) {
    const std::string classDir = folders.Classes + "/" + name;
    if (!Exists(classDir + "/device/driver")) return false;
    std::ifstream typeFile(classDir + "/type");
    if (typeFile) {
        int type = 0;
        return (typeFile >> type) && type != PORT_UNKNOWN;
    }
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

}  // namespace

PortList ListSerialPorts(int highest, const PortFolders& folders) {
    PortList result;
    DIR* dir = ::opendir(folders.Devices.c_str());
    if (!dir) {
        result.Error = errno;
        return result;
    }
    std::vector<std::tuple<int, int, std::string>> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        int family = 0, number = 0;
        if (!ParseName(name, family, number) || number >= highest) continue;
        const std::string path = folders.Devices + "/" + name;
        if (family == 0 && !HasHardware(name, path, folders)) continue;
        found.emplace_back(family, number, path);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    for (auto& [family, number, path] : found) result.Ports.push_back(path);
    return result;
}

}  // namespace platform
