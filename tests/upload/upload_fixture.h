// The windows started as the program does, a display on a simulated serial line or TCP link with
// its loader, a display type whose module files are small Intel HEX files written here, a scaled
// clock for the loader's long waits, and helpers to run an upload to its end.
#pragma once

#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/link_fixture.h"
#include "locations/unitdefine.h"
#include "platform/clock.h"
#include "sim/sim.h"
#include "support/hexmodule.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"

class UploadFixture : public LinkFixture {
protected:
    static constexpr double Scale = 0.01;
    std::unique_ptr<sim::SerialLine> serial;
    std::unique_ptr<sim::TcpLine> tcp;
    sim::Line* line = nullptr;
    QTemporaryDir files;
    std::string serialNumber = "91B000000001";
    std::map<int, std::string> moduleText;  // by module number

    void SetUp() override {
        LinkFixture::SetUp();
        platform::SetTimeScale(Scale);
        // The display acknowledges the request to enter its loader at once; on the scaled clock
        // the boot delay must still outlast that acknowledgement on a loaded machine, or it
        // arrives after the flush, in front of the loader's version line.
        SetText(FormSettings->EditLoaderBootDelay, "8");
        SetText(FormSettings->EditBurnReadAttempts, "8");
        SetText(FormSettings->EditBurnReadDelay, "0");
        FormSettings->CheckBoxFastLoad->setChecked(false);
        FormKVR->TimerUploadBurn->setInterval(20);
        // On the scaled clock: 10 ms between the transaction's polls of a socket.
        SetText(FormSettings->EditIPreadDelay, "1000");
        // The connect countdown runs on the scaled clock too: give a loaded machine's loopback
        // connect room (a successful connect ends the countdown at once).
        SetText(FormSettings->EditIPtimeoutSecs, "300");
    }
    void TearDown() override {
        if (HasFailure()) PrintLog();
        FormKVR->StopUpload();
        platform::SetTimeScale(1.0);
        LinkFixture::TearDown();
    }

    // Display 0 ("0A") of type 0 on a serial line or on TCP, connected, its loader quick.
    void MakeDisplay(bool overTcp, int boardType = loader::BoardPcb630) {
        sim::SimDisplay s{.address = "0A", .serialNumber = serialNumber, .width = 96, .height = 16};
        s.loader.bootDelayMs = 10;
        s.loader.runAppDelayMs = 10;
        if (overTcp) {
            tcp = std::make_unique<sim::TcpLine>();
            line = tcp.get();
        } else {
            serial = std::make_unique<sim::SerialLine>();
            line = serial.get();
        }
        line->AddDisplay(s);
        display& d =
            overTcp ? EthernetDisplay(0, "0A", sim::TcpLine::Address(), std::to_string(tcp->Port()))
                    : SerialDisplay(0, "0A", serial->SlavePath(), "19200");
        d.Width = 96;
        d.Height = 16;
        d.TypeIndex = 0;
        d.Name = "Door";
        FormDefine->DisplayTypes[0].Name = std::string("T");
        FormDefine->DisplayTypes[0].Width = 96;
        FormSettings->CheckBoxDifferences->setChecked(false);
        Select(0);
        if (overTcp) prompter->modalAnswers.push_front([](QDialog* w) { return w->exec(); });
        ASSERT_TRUE(FormKVR->ConnectDisplay());
        ASSERT_EQ(FormKVR->Displays[0].SerialNumber, serialNumber);
        FormKVR->Displays[0].BoardType = boardType;
        line->ClearFrames();
    }

    // Writes the module's file into the display type (the family's row).
    void GiveModule(int module, int records, int family = loader::BoardPcb630) {
        const char* tag = module == loader::MainDefaultMessage                         ? "ARM-AMSG"
                          : module >= loader::MainFont1 && module <= loader::MainFont4 ? "ARM-FONT"
                                                                                       : "ARM-CODE";
        const std::string text = HexModule(tag, records, module);
        const std::string name = std::string("m").append(std::to_string(module)).append(".hex");
        const std::string path = files.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        const int row = modulefile::ModuleRow(module, family);
        FormDefine->DisplayTypes[0].ModulePath[size_t(row)] = path;
        FormDefine->DisplayTypes[0].ModuleFile[size_t(row)] = name;
        moduleText[module] = text;
    }

    // Opens the firmware panel, ticks exactly `ticked`, presses Upload and waits for the end.
    bool Upload(const std::vector<int>& ticked, int timeoutMs = 30000) {
        Select(0);
        FormKVR->ShowFirmwarePanel();
        for (int m = 1; m <= 8; ++m)
            FormKVR->ModuleCheckBoxes[size_t(m)]->setChecked(
                std::find(ticked.begin(), ticked.end(), m) != ticked.end());
        FormKVR->BitBtnUploadClick();
        return PumpUntil([] { return !FormKVR->UploadBusy(); }, timeoutMs);
    }

    // Loader frame bodies since the connect, records left out, once the line has been quiet for
    // a moment (the last frames may still be crossing it).
    std::vector<std::string> Commands() const {
        while (line->WaitForFrames(line->Frames().size() + 1, 150)) {
        }
        return CommandsNow();
    }
    std::vector<std::string> CommandsNow() const {
        std::vector<std::string> out;
        for (const sim::Frame& f : line->Frames())
            if (f.body.empty() || f.body[0] != ':') out.push_back(f.body);
        return out;
    }
    int Records() const {
        int n = 0;
        for (const sim::Frame& f : line->Frames()) n += !f.body.empty() && f.body[0] == ':';
        return n;
    }
    bool Shown(const std::string& text) const {
        for (const std::string& t : prompter->MessageTexts())
            if (t == text) return true;
        return false;
    }
    static std::string Caption() { return StdL1(FormKVR->LabelUploading->text()); }
    static void PrintLog() {
        for (const std::string& l : FormLog->Lines()) std::printf("%s\n", l.c_str());
    }
    static bool TickShown(int m) { return !FormKVR->ModuleTicks[size_t(m)]->isHidden(); }
    static bool CrossShown(int m) { return !FormKVR->ModuleCrosses[size_t(m)]->isHidden(); }
};

inline const std::string CompletionText =
    "Upload(s) complete, returning to Application mode.\nSee Activity Summary or Log for details.";
