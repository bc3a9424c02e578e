// The transfer phase of an individual upload: a 4,096-record module streamed by the transfer
// thread to a simulated display's loader on a serial line paced at 19200 baud, in fast mode and
// in acknowledged mode, beside what the line itself allows:
//   fast:          every byte sent, 10 bits each, at the line's rate (the loader's answers travel
//                  the other way at the same time);
//   acknowledged:  per record, its frame one way and its acknowledgement the other.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/serialport.h"
#include "sim/sim.h"
#include "support/bench_app.h"
#include "support/hexmodule.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"
#include "upload/threadindividualupload.h"

namespace {

constexpr int Baud = 19200;
const std::string Serial = "91B000000001";

// Sends a loader command on the port and reads its one-line reply.
bool Ask(platform::SerialPort& port, const std::string& frame, std::string& reply) {
    // A byte the port refuses fails the question at once.
    for (char c : loader::OnWire(frame))
        if (!port.TransmitByte(c)) return false;
    reply.clear();
    // Only reads that bring nothing count towards the limit of 100, so a reply that arrives in
    // pieces is not cut short; it ends when the text read so far ends in a newline.
    for (int empty = 0; empty < 100;) {
        char buf[256];
        const int n = port.Read(buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) {
            ++empty;
            continue;
        }
        reply.append(buf, size_t(n));
        // n is above 0 here, so reply is not empty when back() is read.
        if (reply.back() == '\n') return true;
    }
    return false;
}

struct Run {
    bool ok = false;
    double ms = 0;
    size_t bytesSent = 0;
    size_t ackBytes = 0;
};

// Each run builds a fresh simulated line with one display, brings it into its loader and gets the
// load accepted before the clock starts, so only the transfer thread's work is timed.
Run Transfer(bool fast, const std::shared_ptr<modulefile::LineBuffer>& records) {
    Run run;
    sim::SerialLine line;
    line.AddDisplay({.address = "0A",
                     .serialNumber = Serial,
                     .loader = {.bootDelayMs = 10, .runAppDelayMs = 10}});
    line.SetBaud(Baud);
    platform::SerialPort port;
    if (!port.Open(line.SlavePath()) || !port.Configure(std::to_string(Baud))) return run;
    std::string reply;
    // The reply to the enter frame is not checked; the display reaching Loader mode within 5000 ms
    // is what confirms it.
    Ask(port, loader::EnterFrame("0A"), reply);
    if (!line.WaitForMode("0A", sim::Mode::Loader, 5000)) return run;
    if (!Ask(port, loader::LoadFrame(Serial, "app"), reply) ||
        !loader::LoadReplyAccepted(loader::BoardPcb630, reply))
        return run;
    line.ClearFrames();

    // The thread reports through these atomics; running is polled every 5 ms, and the thread
    // object's life ends with the block before the time is read.
    std::atomic<bool> succeeded{false}, active{false}, running{true};
    std::atomic<int> position{0};
    IndividualUploadInputs in;
    in.IsSerial = true;
    in.SerialNumber = Serial;
    in.PortName = line.SlavePath();
    in.Port = std::make_unique<platform::SerialPort>();
    // The thread works on a duplicate of the port opened for the setup, on the same line.
    if (!in.Port->Duplicate(port)) return run;
    in.ReadAttemptsText = "32";
    in.FastUpload = fast;
    in.Records = records;
    const auto start = std::chrono::steady_clock::now();
    {
        IndividualUpload thread(std::move(in), {succeeded, active, position, running});
        while (running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.ms = MsSince(start);
    run.ok = succeeded;
    // The line-time figures are rebuilt from the same records: each record's frame as sent, and
    // the answer expected for it, 020 OK [n] with n counting from 1, except the last record, which
    // gets 021 OK Upload complete. Record 0's answer, 020 OK [1] with CR LF, is 12 bytes.
    for (int i = 0; i <= records->LastLineIndex; ++i) {
        run.bytesSent += loader::OnWire(loader::RecordFrame(Serial, records->Slot(i))).size();
        run.ackBytes += i == records->LastLineIndex
                            ? std::string("021 OK Upload complete\r\n").size()
                            : ("020 OK [" + std::to_string(i + 1) + "]\r\n").size();
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    const std::string text = HexModule("ARM-CODE", 4095);
    const std::string path = bench.folder.Path() + "bench.hex";
    bench.folder.WriteFile("bench.hex", text);
    auto records = std::make_shared<modulefile::LineBuffer>();
    modulefile::Notes notes;
    if (!modulefile::LoadModule(path, "", loader::MainApplication, {.boardFamily = 1}, *records,
                                notes)
             .loaded) {
        std::printf("module not loaded\n");
        return 1;
    }
    std::printf("module: %d records, serial line paced at %d baud\n", records->Records(), Baud);
    int status = 0;
    for (bool fast : {true, false}) {
        const Run r = Transfer(fast, records);
        // A failed mode sets exit status 1, but the other mode still runs.
        if (!r.ok) {
            std::printf("%s: transfer failed\n", fast ? "fast" : "acknowledged");
            status = 1;
            continue;
        }
        // At 10 bits per byte, fast counts only the frames, because answers travel the other way
        // at the same time; acknowledged adds the answers. E.g. 100,000 bytes take 100,000 x 10 x
        // 1000 / 19200, about 52,083 ms.
        const double ideal = fast ? r.bytesSent * 10 * 1000.0 / Baud
                                  : (r.bytesSent + r.ackBytes) * 10 * 1000.0 / Baud;
        // Measured time may exceed the line-rate ideal by 15% in fast mode and by 50% in
        // acknowledged mode.
        const double goal = fast ? 1.15 : 1.5;
        const double ratio = r.ms / ideal;
        std::printf(
            "%-13s transfer %8.0f ms   line-rate ideal %8.0f ms   ratio %.3f (goal <= %.2f) %s\n",
            fast ? "fast:" : "acknowledged:", r.ms, ideal, ratio, goal,
            ratio <= goal ? "met" : "NOT MET");
    }
    bench.Finish();
    return status;
}
