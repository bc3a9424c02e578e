// kavera-sim: serves simulated displays on a pseudo-terminal and on a TCP port, so that the
// program can be tried by hand without hardware. See sim_options.h for the command line.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include "sim/sim.h"
#include "sim/sim_options.h"

namespace {

// Prints the frames a line recorded since the last call; the record is emptied so that a long
// session does not grow it.
void PrintNewFrames(const char* name, sim::Line& line) {
    for (const sim::Frame& frame : line.TakeFrames()) {
        std::printf("%-6s %s\n", name, sim::Printable(frame.raw).c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(sim::ToolUsage().c_str(), stdout);
        return 0;
    }
    sim::ToolOptions options;
    std::string error;
    if (!sim::ParseToolOptions(args, &options, &error)) {
        std::fprintf(stderr, "kavera-sim: %s\n%s", error.c_str(), sim::ToolUsage().c_str());
        return 2;
    }

    // Signals are taken synchronously below, so the lines' threads never see them. A shell starts
    // a background job with SIGINT ignored, which would discard it before sigtimedwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::unique_ptr<sim::SerialLine> serial;
    std::unique_ptr<sim::TcpLine> tcp;
    try {
        if (options.serial) serial = std::make_unique<sim::SerialLine>();
        if (options.tcp) tcp = std::make_unique<sim::TcpLine>(options.tcpMode, options.tcpPort);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kavera-sim: %s\n", failure.what());
        return 1;
    }
    for (sim::Line* line :
         {static_cast<sim::Line*>(serial.get()), static_cast<sim::Line*>(tcp.get())}) {
        if (!line) continue;
        line->SetBaud(options.baud);
        for (const sim::SimDisplay& display : options.displays) line->AddDisplay(display);
        for (const sim::ScriptedFault& f : options.faults)
            line->SetFault(f.address, f.body, f.fault);
    }

    for (const sim::SimDisplay& display : options.displays) {
        std::printf("display %s serial %s size %dx%d %s\n", display.address.c_str(),
                    display.serialNumber.c_str(), display.width, display.height,
                    display.colourKind == 2 ? "colour" : "mono");
    }
    if (serial) std::printf("serial port: %s\n", serial->SlavePath().c_str());
    // A link under a name the program's port list looks for, such as /dev/ttyUSB90.
    if (serial && !options.link.empty()) {
        if (serial->OfferAs(options.link)) {
            std::printf("serial port also as: %s\n", options.link.c_str());
        } else {
            std::fprintf(stderr, "kavera-sim: cannot create %s: %s\n", options.link.c_str(),
                         std::strerror(errno));
        }
    }
    if (tcp) std::printf("tcp: %s port %u\n", sim::TcpLine::Address().c_str(), tcp->Port());
    std::fflush(stdout);

    timespec tick{0, 100'000'000};
    for (;;) {
        int signal = sigtimedwait(&stop, nullptr, &tick);
        if (!options.quiet) {
            if (serial) PrintNewFrames("serial", *serial);
            if (tcp) PrintNewFrames("tcp", *tcp);
        }
        if (signal == SIGINT || signal == SIGTERM) break;
    }
    return 0;
}
