// A started program with helpers that build a location the way the user does: types on the
// display-type window, displays placed from the palette and given an address.
#pragma once

#include <QDir>
#include <QLineEdit>
#include <set>
#include <string>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "support/app_fixture.h"

class LocationFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        CloseConfirmed = false;
        // Editing a location is the administrator's.
        FormKVR->SetAdministratorMode(true);
    }

    void AddType(int slot, const std::string& name, int width, int height) {
        AvailableDisplayType& type = FormDefine->DisplayTypes[slot];
        type.Name = name;
        type.Width = width;
        type.Height = height;
        type.Lines = height / 8;
        FormDefine->CreateTypePages(
            slot, std::to_string(width) + "x" + std::to_string(height) + " " + name);
    }

    // Places a display of `type` at (x, y) with an address; answers its slot.
    int AddDisplay(int type, const std::string& address, int x, int y) {
        FormDefine->SelectedPaletteType = type;
        const int slot = FormKVR->AddDisplay(FormDefine->PaletteImages[type]);
        EXPECT_GE(slot, 0);
        display& d = FormKVR->Displays[slot];
        d.Address = address;
        d.HasAddress = true;
        d.Icon->move(x, y);
        return slot;
    }

    // Two types in slots 0 and 2, a serial display and a locked Ethernet one.
    void BuildDepot() {
        FormKVR->EditLocation->setText("Depot");
        AddType(0, "Small", 128, 16);
        AddType(2, "", 96, 32);
        const int serial = AddDisplay(2, "0A", 400, 60);
        FormKVR->Displays[serial].IsSerial = true;
        FormKVR->Displays[serial].SerialPort = "ttyS0";
        FormKVR->Displays[serial].Baud = "9600";
        const int ethernet = AddDisplay(0, "1C", 700, 300);
        FormKVR->Displays[ethernet].Name = "Gate\xA0North";  // a Latin-1 byte above 127
        FormKVR->Displays[ethernet].Locked = true;
        FormKVR->Displays[ethernet].IPAddress = "10.0.0.9";
        FormKVR->Displays[ethernet].IPPort = "4001";
        FormKVR->LocationModified = true;
    }

    std::string LocationPath(const std::string& name) const {
        return folder->Path() + "locations/" + name;
    }

    // Every file of the locations folder, hidden ones included, by name.
    std::set<std::string> LocationFiles() const {
        std::set<std::string> names;
        for (const QString& name : QDir(PathQ(folder->Path() + "locations"))
                                       .entryList(QDir::Files | QDir::Hidden | QDir::System))
            names.insert(PathBytes(name));
        return names;
    }

    int DisplayCount() const {
        int n = 0;
        for (const display& d : FormKVR->Displays) n += d.Icon ? 1 : 0;
        return n;
    }
};
