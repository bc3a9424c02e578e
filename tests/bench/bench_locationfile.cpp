// Opens a location of 16 types and 256 displays and saves it again, through the File menu
// commands; prints both times. Goal: each under 200 ms.
#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/startup.h"
#include "shell/timage.h"
#include "shell/unitiolog.h"
#include "support/bench_app.h"
#include "support/scripted_prompter.h"

namespace {

// Wall time of work in milliseconds on the steady clock.
double MillisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Fills every type slot and places MaxDisplays displays through the same calls the windows use, so
// the saved file has a full location.
void BuildLargeLocation() {
    FormKVR->EditLocation->setText("Benchmark");
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
        AvailableDisplayType& type = FormDefine->DisplayTypes[slot];
        type.Name = "Type " + std::to_string(slot);
        // Sizes differ per slot: slot 5 gives 104 x 24 with 3 lines.
        type.Width = 64 + 8 * slot;
        type.Height = 16 + 8 * (slot % 4);
        type.Lines = type.Height / 8;
        for (int m = 0; m < ModuleCount; ++m) {
            type.ModuleFile[m] = "module" + std::to_string(m) + ".hex";
            type.ModulePath[m] = "/opt/hex/" + type.ModuleFile[m];
        }
        FormDefine->CreateTypePages(slot, type.Name);
    }
    for (int i = 0; i < MaxDisplays; ++i) {
        // The palette type is set before each placement, cycling through all the types.
        FormDefine->SelectedPaletteType = i % MaxDisplayTypes;
        const int slot = FormKVR->AddDisplay(FormDefine->PaletteImages[i % MaxDisplayTypes]);
        // A placement that gets no slot is skipped; the icon count after the open shows the
        // shortfall.
        if (slot < 0) continue;
        display& d = FormKVR->Displays[slot];
        // Addresses run 0A to 0Z, then 1A to 1Z, and repeat every 52 displays: i = 26 gives 1A, i
        // = 52 gives 0A again.
        d.Address = std::string(1, char('0' + i / 26 % 2)) + char('A' + i % 26);
        d.Name = "Display " + std::to_string(i);
        d.HasAddress = true;
        // Even-numbered displays are serial on one of four ports; odd ones are Ethernet.
        d.IsSerial = i % 2 == 0;
        if (d.IsSerial) {
            d.SerialPort = "ttyUSB" + std::to_string(i % 4);
            d.Baud = "9600";
        } else {
            d.IPAddress = "10.0.0." + std::to_string(i);
            d.IPPort = "4001";
        }
        // Icons sit 16 to a row, 60 apart across and 40 down, from x 320.
        d.Icon->move(320 + (i % 16) * 60, (i / 16) * 40);
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    ProgramFolder& folder = bench.folder;
    ScriptedPrompter& prompter = bench.prompter;

    BuildLargeLocation();
    const std::string path = folder.Path() + "locations/large.loc";
    prompter.fileAnswers = {path};
    // The save writes the file that the timed open then reads; the prompter answers the file
    // dialog with path.
    if (!FormKVR->FileSaveClick(nullptr)) {
        std::fprintf(stderr, "could not write the location\n");
        return 1;
    }
    FormKVR->LocationModified = false;

    prompter.fileAnswers = {path};
    const double openMs = MillisecondsOf([] { FormKVR->FileOpenClick(); });
    int displays = 0;
    // Only slots with an icon count as opened displays.
    for (const display& d : FormKVR->Displays) displays += d.Icon ? 1 : 0;

    prompter.fileAnswers = {folder.Path() + "locations/again.loc"};
    bool saved = false;
    const double saveMs = MillisecondsOf([&] { saved = FormKVR->FileSaveClick(nullptr); });

    std::printf("open 16 types, %d displays: %.1f ms\n", displays, openMs);
    std::printf("save: %.1f ms%s\n", saveMs, saved ? "" : " (failed)");
    // Byte equality of the two files checks that an open followed by a save gives back the same
    // location.
    std::printf("same bytes after open and save: %s\n",
                folder.ReadFile("locations/large.loc") == folder.ReadFile("locations/again.loc")
                    ? "yes"
                    : "no");
    bench.Finish();
    // The exit status rests on the display count and the save alone; neither the times nor the
    // byte match change it.
    return displays == MaxDisplays && saved ? 0 : 1;
}
