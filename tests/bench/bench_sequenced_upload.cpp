// The same eight displays, on four simulated serial lines paced at 19200 baud,
// uploaded with one queue and with four. The fixed pauses of the loader
// conversation run on the scaled clock; the records cross the lines at their
// real rate. Goal: four queues at least 3.6 times faster.
//
// Then one display behind a TCP link paced at 19200 baud (a serial converter),
// uploaded in acknowledged mode with the default IP read delay of 250 ms of
// real time: each record's round trip against the time its bytes and its
// acknowledgement need on the line. Goal: at most 1.5 times the line.
//
// Then one display on a serial line at 19200 baud, acknowledged, with the
// default serial read delay of 25 ms of real time, measured the same way.
// Goal: at most 1.15 times the line.
#include <QApplication>
#include <QElapsedTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "shell/unitsettings.h"
#include "sim/sim.h"
#include "support/bench_app.h"
#include "support/hex_files.h"
#include "upload/unitsequencedupload.h"

namespace {

constexpr int kBaud = 19200;
constexpr int kRecords = 60;  // per module; two modules per display

// Puts a display with its loader on the line and in the location's slot.
display& AddDisplay(sim::Line& line, int slot, const std::string& address) {
    sim::SimDisplay simDisplay{.address = address,
                               .serialNumber = "91B00000000" + std::to_string(slot + 1)};
    simDisplay.loader.bootDelayMs = 5;
    simDisplay.loader.runAppDelayMs = 5;
    line.AddDisplay(simDisplay);
    display& d = FormKVR->Displays[size_t(slot)];
    d.HasAddress = true;
    d.Address = address;
    d.TypeIndex = 0;
    FormKVR->HighestDisplay = slot;
    return d;
}

// Runs the window's upload to its end; answers its time in ms, negative when a
// module was not burnt.
double RunUpload(int queues) {
    FormSettings->ComboBoxMaxQueues->setCurrentText(QString::number(queues));
    FormSequencedUpload->show();
    QElapsedTimer clock;
    clock.start();
    FormSequencedUpload->BitBtnUploadClick();
    while (FormSequencedUpload->SequenceRunning && clock.elapsed() < 900000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    double ms = double(clock.elapsed());
    bool allBurnt = !FormSequencedUpload->SequenceRunning;
    const auto& grid = FormSequencedUpload->Grid;
    for (int r = 1; r <= grid.DisplayRows; ++r)
        for (int c : {6, 7}) allBurnt = allBurnt && grid.Cells[r][c] == "OK";
    FormSequencedUpload->close();
    return allBurnt ? ms : -ms;
}

// Runs one upload of the eight displays with at most `queues` queues; answers
// its time in ms, or a negative value when a module was not burnt.
double RunOnce(int queues) {
    std::array<std::unique_ptr<sim::SerialLine>, 4> lines;
    for (auto& line : lines) {
        line = std::make_unique<sim::SerialLine>();
        line->SetBaud(kBaud);
    }
    for (display& d : FormKVR->Displays) d = display();
    for (int i = 0; i < 8; ++i) {
        sim::SerialLine& line = *lines[size_t(i % 4)];
        display& d = AddDisplay(line, i, std::string(1, i < 4 ? '0' : '1') + char('A' + i % 4));
        d.IsSerial = true;
        d.SerialPort = line.SlavePath();
        d.Baud = std::to_string(kBaud);
    }
    return RunUpload(queues);
}

// The acknowledged upload of one display: the real time between consecutive
// records of a module over the time their bytes and the acknowledgement between
// them take on the line; negative when a module was not burnt.
double AcknowledgedRatio(bool serial, double& lineMs, double& upMs) {
    std::unique_ptr<sim::Line> line;
    for (display& d : FormKVR->Displays) d = display();
    if (serial) {
        auto port = std::make_unique<sim::SerialLine>();
        display& d = AddDisplay(*port, 0, "0A");
        d.IsSerial = true;
        d.SerialPort = port->SlavePath();
        d.Baud = std::to_string(kBaud);
        line = std::move(port);
        FormSettings->EditSerialReadAttempts->setText("32");
        // 25 ms of real time on the scaled clock.
        FormSettings->EditSerialReadDelay->setText(
            QString::number(int(25 / platform::TimeScale())));
    } else {
        auto tcp = std::make_unique<sim::TcpLine>();
        display& d = AddDisplay(*tcp, 0, "0A");
        d.IsSerial = false;
        d.IPAddress = "127.0.0.1";
        d.IPPort = std::to_string(tcp->Port());
        line = std::move(tcp);
        FormSettings->EditIPreadAttempts->setText("32");
        // 250 ms of real time on the scaled clock.
        FormSettings->EditIPreadDelay->setText(QString::number(int(250 / platform::TimeScale())));
    }
    line->SetBaud(kBaud);
    const bool allBurnt = RunUpload(1) > 0;

    const double byteMs = 10000.0 / kBaud;
    lineMs = upMs = 0;
    int record = 0;  // of the current module, from 1
    const std::vector<sim::Frame> frames = line->Frames();
    const sim::Frame* previous = nullptr;
    for (const sim::Frame& f : frames) {
        if (f.body.empty() || f.body[0] != ':') {
            record = 0;
            previous = nullptr;
            continue;
        }
        ++record;
        if (previous) {
            const std::string ack = "020 OK [" + std::to_string(record - 1) + "]\r\n";
            lineMs += double(ack.size() + f.raw.size() + 1) * byteMs;  // the frame's NUL too
            upMs += std::chrono::duration<double, std::milli>(f.at - previous->at).count();
        }
        previous = &f;
    }
    return allBurnt && lineMs > 0 ? upMs / lineMs : -1;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    platform::SetTimeScale(0.01);
    FormSettings->EditSerialReadAttempts->setText("200");
    FormSettings->EditSerialReadDelay->setText("25");
    FormSettings->CheckBoxFastLoad->setChecked(false);
    AvailableDisplayType& type = FormDefine->DisplayTypes[0];
    type.Name = "Bench sign";
    type.Width = 96;
    for (int row : {7, 8}) {  // PCB630 application and configuration
        std::string name = "bench" + std::to_string(row) + ".hex";
        bench.folder.WriteFile(name, HexFile(kRecords, row));
        type.ModulePath[size_t(row)] = bench.folder.Path() + name;
        type.ModuleFile[size_t(row)] = name;
    }

    double one = RunOnce(1);
    double four = RunOnce(4);
    if (one < 0 || four < 0) {
        std::printf("a module was not burnt (one queue %.0f ms, four queues %.0f ms)\n", one, four);
        return 1;
    }
    double ratio = one / four;
    std::printf("8 displays x 2 modules x %d records at %d baud on 4 serial lines\n", kRecords + 1,
                kBaud);
    std::printf("one queue: %.1f s; four queues: %.1f s; ratio %.2f; goal >= 3.6: %s\n", one / 1000,
                four / 1000, ratio, ratio >= 3.6 ? "met" : "NOT met");

    double lineMs = 0, upMs = 0;
    double tcp = AcknowledgedRatio(false, lineMs, upMs);
    if (tcp < 0) {
        std::printf("the acknowledged TCP upload did not burn its modules\n");
        return 1;
    }
    std::printf(
        "acknowledged upload over TCP at %d baud, IP read delay 250 ms: %.1f s for %.1f s "
        "of line time; %.2f x the line; goal <= 1.5: %s\n",
        kBaud, upMs / 1000, lineMs / 1000, tcp, tcp <= 1.5 ? "met" : "NOT met");

    double serial = AcknowledgedRatio(true, lineMs, upMs);
    if (serial < 0) {
        std::printf("the acknowledged serial upload did not burn its modules\n");
        return 1;
    }
    std::printf(
        "acknowledged upload on a serial line at %d baud, serial read delay 25 ms: %.1f s for "
        "%.1f s of line time; %.2f x the line; goal <= 1.15: %s\n",
        kBaud, upMs / 1000, lineMs / 1000, serial, serial <= 1.15 ? "met" : "NOT met");
    platform::SetTimeScale(1.0);
    bench.Finish();
    return 0;
}
