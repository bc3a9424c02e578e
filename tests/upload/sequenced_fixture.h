// A location of simulated displays for the sequenced upload: display types whose module files are
// small Intel HEX files of their own, displays on simulated serial lines and a TCP line, the
// scaled clock, and a helper that runs the window's control tick until the run ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "sim/sim.h"
#include "support/app_fixture.h"
#include "support/hex_files.h"
#include "upload/unitsequencedupload.h"

namespace seqtest {

// The areas the queue burns each module column into (5 Loader .. 11 Font 3).
inline const std::map<int, std::string> kAreaOfColumn = {
    {5, "load"}, {6, "app"}, {7, "cfg"}, {8, "usr4"}, {9, "usr1"}, {10, "usr2"}, {11, "usr3"}};

class SequencedRun : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        platform::SetTimeScale(0.01);
        FormSettings->EditSerialReadAttempts->setText("20");
        FormSettings->EditSerialReadDelay->setText("5");
        FormSettings->EditIPreadAttempts->setText("20");
        FormSettings->EditIPreadDelay->setText("1000");
        FormSettings->CheckBoxFastLoad->setChecked(false);
        // PCB630 files for every module but Font 4 (which would share "usr4" with the message).
        AvailableDisplayType& type = FormDefine->DisplayTypes[0];
        type.Name = "Sim sign";
        type.Width = 96;
        for (const auto& [column, area] : kAreaOfColumn) {
            int row = sqgrid::ModuleFileRow(column, 1);
            std::string name = "m_" + area + ".hex";
            files[column] = ::HexFile(6 + column, column);
            folder->WriteFile(name, files[column]);
            type.ModulePath[size_t(row)] = folder->Path() + name;
            type.ModuleFile[size_t(row)] = name;
        }
    }
    void TearDown() override {
        // What the queues did, to tell a failure's cause.
        if (HasFailure() && FormLog)
            for (const std::string& line : FormLog->Lines())
                if (line.find("Queue: ") != std::string::npos) std::printf("%s\n", line.c_str());
        if (FormSequencedUpload) FormSequencedUpload->SequenceRunning = false;
        AppFixture::TearDown();
        platform::SetTimeScale(1.0);
    }

    sim::SimDisplay Sim(const std::string& address, int n) {
        sim::SimDisplay d{.address = address, .serialNumber = "91B00000000" + std::to_string(n)};
        d.loader.bootDelayMs = 5;
        d.loader.runAppDelayMs = 5;
        return d;
    }
    void AddSerial(sim::SerialLine& line, const std::string& address, int n) {
        line.AddDisplay(Sim(address, n));
        display& d = Next(address);
        d.IsSerial = true;
        d.SerialPort = line.SlavePath();
        d.Baud = "19200";
    }
    void AddTcp(sim::TcpLine& line, const std::string& address, int n) {
        line.AddDisplay(Sim(address, n));
        display& d = Next(address);
        d.IsSerial = false;
        d.IPAddress = "127.0.0.1";
        d.IPPort = std::to_string(line.Port());
    }
    display& Next(const std::string& address) {
        display& d = FormKVR->Displays[size_t(count)];
        d.HasAddress = true;
        d.Address = address;
        d.TypeIndex = 0;
        d.Width = 96;
        d.Height = 16;
        FormKVR->HighestDisplay = count++;
        return d;
    }

    // Opens the window, starts the upload and runs the tick until the run ends.
    bool Run(int timeoutMs, const std::function<void()>& during = {}) {
        FormSequencedUpload->show();
        FormSequencedUpload->BitBtnUploadClick();
        return PumpUntil(
            [&] {
                if (during) during();
                return !FormSequencedUpload->SequenceRunning;
            },
            timeoutMs);
    }

    std::string ReportCell(int row, int column) const {
        return FormSequencedUpload->StringGridReport[size_t(row)][size_t(column + 1)];
    }
    // The grid row of a display address.
    int RowOf(const std::string& address) const {
        for (int r = 1; r <= FormSequencedUpload->Grid.DisplayRows; ++r)
            if (FormSequencedUpload->Grid.Cells[r][0] == address) return r;
        return -1;
    }

    std::map<int, std::string> files;
    int count = 0;
};

}  // namespace seqtest
