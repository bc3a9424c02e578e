// Places 256 displays of mixed sizes one after another, then redraws them all, and prints the
// time of the last placement and of one full redraw.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/startup.h"
#include "shell/timage.h"
#include "shell/unitiolog.h"
#include "support/bench_app.h"
#include "support/scripted_prompter.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);

    // Six width-by-height pairs; each is drawn once by DrawDisplayPicture and copied into its own
    // TImage, and the placements below cycle through these six pictures.
    const int sizes[][2] = {{48, 8}, {96, 16}, {128, 16}, {64, 24}, {192, 32}, {120, 8}};
    std::vector<TImage*> pictures;
    for (auto [w, h] : sizes) {
        FormKVR->DrawDisplayPicture(w, h);
        auto* picture = new TImage(FormDefine);
        picture->SetPicture(FormComponents->ImageTheDisplay->Picture);
        pictures.push_back(picture);
    }

    double last = 0, slowest = 0;
    // Placement i must land in slot i; any other slot ends the bench with status 1, so the times
    // are only printed for an in-order fill.
    for (int i = 0; i < MaxDisplays; ++i) {
        auto start = std::chrono::steady_clock::now();
        const int slot = FormKVR->AddDisplay(pictures[i % pictures.size()]);
        const double ms = MsSince(start);
        if (slot != i) {
            std::fprintf(stderr, "placement %d gave slot %d\n", i, slot);
            return 1;
        }
        // last ends up holding the final placement's time, the one printed as the 256th.
        last = ms;
        slowest = std::max(slowest, ms);
    }
    auto start = std::chrono::steady_clock::now();
    // Timed once, only after every display has been placed.
    FormKVR->RedrawAllDisplays();
    const double redraw = MsSince(start);

    std::printf("256th placement: %.3f ms (slowest %.3f ms)\n", last, slowest);
    std::printf("full redraw of 256 displays: %.3f ms\n", redraw);
    bench.Finish();
    return 0;
}
