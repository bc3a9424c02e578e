// How long the sequenced upload's window stops answering while one queue's display does not
// answer its connect (a TCP port whose connects are never completed) and another queue uploads
// to a simulated serial display. A 1 ms timer runs beside the window's own; the longest gap
// between its firings is the longest stall of the event loop. The connect waits the default
// Ethernet time-out (3 s, real time); the loader's fixed pauses run on the scaled clock.
// Goal: the longest stall under 100 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "shell/unitsettings.h"
#include "sim/sim.h"
#include "support/bench_app.h"
#include "support/black_hole.h"
#include "support/hex_files.h"
#include "upload/unitsequencedupload.h"

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    platform::SetTimeScale(0.01);
    FormSettings->EditSerialReadAttempts->setText("200");
    FormSettings->EditSerialReadDelay->setText("25");
    FormSettings->EditIPtimeoutSecs->setText("3");
    AvailableDisplayType& type = FormDefine->DisplayTypes[0];
    type.Name = "Bench sign";
    type.Width = 96;
    for (int row : {7, 8}) {  // PCB630 application and configuration
        std::string name = "bench" + std::to_string(row) + ".hex";
        bench.folder.WriteFile(name, HexFile(40, row));
        type.ModulePath[size_t(row)] = bench.folder.Path() + name;
        type.ModuleFile[size_t(row)] = name;
    }

    BlackHolePort hole;
    sim::SerialLine line;
    sim::SimDisplay simDisplay{.address = "0B", .serialNumber = "91B000000002"};
    simDisplay.loader.bootDelayMs = 5;
    simDisplay.loader.runAppDelayMs = 5;
    line.AddDisplay(simDisplay);
    for (int i = 0; i < 2; ++i) {
        display& d = FormKVR->Displays[size_t(i)];
        d.HasAddress = true;
        d.TypeIndex = 0;
        d.Address = i == 0 ? "0A" : "0B";
        d.IsSerial = i == 1;
        if (d.IsSerial) {
            d.SerialPort = line.SlavePath();
            d.Baud = "19200";
        } else {
            d.IPAddress = "127.0.0.1";
            d.IPPort = std::to_string(hole.Port());
        }
    }
    FormKVR->HighestDisplay = 1;

    FormSequencedUpload->show();
    QApplication::processEvents();
    QEventLoop loop;
    QElapsedTimer run, sinceBeat;
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceBeat.restart());
        if (!FormSequencedUpload->SequenceRunning || run.elapsed() > 120000) loop.quit();
    });
    run.start();
    sinceBeat.start();
    beat.start(1);
    FormSequencedUpload->BitBtnUploadClick();
    loop.exec();
    const bool ended = !FormSequencedUpload->SequenceRunning;
    const auto& grid = FormSequencedUpload->Grid;
    const bool failedAlone = grid.Cells[1][6] == "NAK" && grid.Cells[2][6] == "OK";
    std::printf(
        "one queue's display behind a port that never completes a connect (3 s time-out),"
        " one serial display uploading beside it: run %.1f s\n",
        double(run.elapsed()) / 1000);
    std::printf("longest stall of the window's event loop: %lld ms; goal < 100 ms: %s\n",
                static_cast<long long>(longest), longest < 100 ? "met" : "NOT met");
    FormSequencedUpload->SequenceRunning = false;
    FormSequencedUpload->close();
    platform::SetTimeScale(1.0);
    bench.Finish();
    if (!ended || !failedAlone) {
        std::printf("the run did not end as expected\n");
        return 1;
    }
    return 0;
}
