// The windows started as the program does, with small read settings, and helpers to place
// displays and read what the link code reported.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <chrono>
#include <functional>
#include <string>

#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"

// Test base for the link tests: it sets the read settings low so a silent display fails quickly,
// places displays in FormKVR's slots for serial or Ethernet links, and reads back the status bar
// and the main log.
class LinkFixture : public AppFixture {
protected:
    // Eight read attempts on each kind of link, read delays of 0 for both serial settings and 5
    // for IP, and a 1 s Ethernet time-out keep failure cases short.
    void SetUp() override {
        AppFixture::SetUp();
        SetText(FormSettings->EditSerialReadAttempts, "8");
        SetText(FormSettings->EditSerialReadDelay, "0");
        SetText(FormSettings->EditQSerialReadAttempts, "8");
        SetText(FormSettings->EditQSerialReadDelay, "0");
        SetText(FormSettings->EditIPreadAttempts, "8");
        SetText(FormSettings->EditIPreadDelay, "5");
        SetText(FormSettings->EditIPtimeoutSecs, "1");
    }

    static void SetText(QLineEdit* edit, const std::string& text) { edit->setText(L1(text)); }

    display& SerialDisplay(int slot, const std::string& address, const std::string& port,
                           const std::string& baud) {
        display& d = Place(slot, address);
        d.IsSerial = true;
        d.SerialPort = port;
        d.Baud = baud;
        return d;
    }
    display& EthernetDisplay(int slot, const std::string& address, const std::string& ip,
                             const std::string& port) {
        display& d = Place(slot, address);
        d.IsSerial = false;
        d.IPAddress = ip;
        d.IPPort = port;
        // The comms window's labels are set to the same IP and port, so that window and the
        // display record show one link.
        FormComms->LabelIPaddress->setText(L1(ip));
        FormComms->LabelEthernetPort->setText(L1(port));
        return d;
    }
    static void Select(int slot) { FormKVR->SelectedDisplay = slot; }

    static std::string Status() { return StdL1(FormKVR->StatusBarMain->currentMessage()); }
    // Entries of the main log of that type holding text.
    static int Logged(const std::string& type, const std::string& text) {
        // Both texts are matched as substrings anywhere in the line, so a type of "INFORMATION"
        // also counts THREAD_INFORMATION entries.
        int n = 0;
        for (const std::string& line : FormLog->Lines())
            if (line.find(text) != std::string::npos && line.find(type) != std::string::npos) ++n;
        return n;
    }

private:
    // HasAddress follows whether the address is non-empty. HighestDisplay only grows, so placing
    // slot 2 and then slot 0 leaves it at 2.
    static display& Place(int slot, const std::string& address) {
        display& d = FormKVR->Displays[size_t(slot)];
        d.Address = address;
        d.HasAddress = !address.empty();
        if (slot > FormKVR->HighestDisplay) FormKVR->HighestDisplay = slot;
        return d;
    }
};
