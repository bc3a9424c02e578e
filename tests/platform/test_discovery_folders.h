// A device folder and a tty class folder of a test's own, for port discovery.
#pragma once

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/portdiscovery.h"

class FakePortFolders {
public:
    FakePortFolders() {
        std::filesystem::create_directories(Root() + "/dev");
        std::filesystem::create_directories(Root() + "/sys");
    }

    platform::PortFolders Folders() const { return {Root() + "/dev", Root() + "/sys"}; }
    std::string Device(const std::string& name) const { return Root() + "/dev/" + name; }

    void Add(const std::string& name) const { std::ofstream(Device(name)).put('\n'); }
    void Remove(const std::string& name) const { std::filesystem::remove(Device(name)); }

    // An on-board port's class entry: with or without a driver, and its UART type (0 unknown,
    // -1 no type file).
    void AddOnBoard(const std::string& name, bool driver, int type) const {
        Add(name);
        const std::string dir = Root() + "/sys/" + name;
        std::filesystem::create_directories(dir + "/device");
        if (driver) std::filesystem::create_directories(dir + "/device/driver");
        if (type >= 0) std::ofstream(dir + "/type") << type << "\n";
    }

private:
    QTemporaryDir dir_;
    std::string Root() const { return dir_.path().toStdString(); }
};
