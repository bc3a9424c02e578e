// The kavera-sim command line and the tool itself, run as a person would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/link_fixture.h"
#include "sim/sim_options.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"
#include "upload/recordtransfer.h"

namespace {

TEST(SimTool, ParsesDisplaysFaultsAndOptions) {
    sim::ToolOptions options;
    std::string error;
    ASSERT_TRUE(
        sim::ParseToolOptions({"0A,serial=91B000000001,size=128x32,colour,switches=a5",
                               "1C,boot=0,"
                               "runapp=20,loader=3.10,failrecord=7,hangat=9,refuseload,nozero",
                               "--baud", "19200", "--fault", "0A,!?z],delay=500,times=2", "--fault",
                               "1C,,silence", "--black-hole", "--no-serial"},
                              &options, &error))
        << error;
    ASSERT_EQ(options.displays.size(), 2u);
    EXPECT_EQ(options.displays[0].serialNumber, "91B000000001");
    EXPECT_EQ(options.displays[0].width, 128);
    EXPECT_EQ(options.displays[0].height, 32);
    EXPECT_EQ(options.displays[0].colourKind, 2);
    EXPECT_EQ(options.displays[0].switches, 0xA5);
    EXPECT_EQ(options.displays[1].address, "1C");
    const sim::LoaderSettings& loader = options.displays[1].loader;
    EXPECT_EQ(loader.bootDelayMs, 0);
    EXPECT_EQ(loader.runAppDelayMs, 20);
    EXPECT_EQ(loader.version, "3.10");
    EXPECT_EQ(loader.failRecord, 7);
    EXPECT_EQ(loader.silentFromRecord, 9);
    EXPECT_TRUE(loader.refuseLoad && loader.dropLeadingZero);
    EXPECT_FALSE(loader.refuseEnter || loader.silent || loader.failBurn);
    EXPECT_EQ(options.displays[0].loader.bootDelayMs, 500);
    EXPECT_EQ(options.baud, 19200);
    ASSERT_EQ(options.faults.size(), 2u);
    EXPECT_EQ(options.faults[0].body, "!?z]");
    EXPECT_EQ(options.faults[0].fault.delayMs, 500);
    EXPECT_EQ(options.faults[0].fault.times, 2);
    EXPECT_EQ(options.faults[1].body, "");
    EXPECT_TRUE(options.faults[1].fault.silent);
    EXPECT_EQ(options.tcpMode, sim::TcpMode::BlackHole);
    EXPECT_FALSE(options.serial);
    EXPECT_TRUE(options.tcp);
}

TEST(SimTool, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                   // no display
        {"0"},                                // address of one character
        {"0A", "0A"},                         // the same address twice
        {"0A,size=96"},                       // size without a height
        {"0A,serial=91B]00"},                 // a "]" would end the reply early
        {"0A,speed=9"},                       // unknown setting
        {"0A,loader=2"},                      // a version without its minor number
        {"0A,failrecord=0"},                  // records count from 1
        {"0A,nozero=1"},                      // a flag takes no value
        {"0A", "--baud", "fast"},             // not a number
        {"0A", "--port"},                     // missing value
        {"0A", "--fault", "0A,!?z],wobble"},  // unknown fault
        {"0A", "--fault", "0A,!?z],delay"},   // delay without its time
        {"0A", "--no-serial", "--no-tcp"},    // nothing to serve
    };
    for (const auto& args : cases) {
        sim::ToolOptions options;
        std::string error;
        EXPECT_FALSE(sim::ParseToolOptions(args, &options, &error))
            << (args.empty() ? "" : args.back());
        EXPECT_FALSE(error.empty());
    }
}

// The tool as a child process, interrupted and reaped however the test ends.
struct Tool {
    pid_t pid = -1;
    std::string path;  // the pseudo-terminal's slave
    int port = 0;      // the TCP port on 127.0.0.1

    // Starts kavera-sim and reads the pty path and TCP port it prints.
    void Start(const std::vector<std::string>& args) {
        // Built before the fork: the child of a threaded process only execs.
        std::vector<char*> argv{const_cast<char*>("kavera-sim")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execv(KAVERA_SIM_TOOL, argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* printed = fdopen(out[0], "r");
        char line[256];
        while ((path.empty() || port == 0) && std::fgets(line, sizeof line, printed)) {
            char text[200];
            if (std::sscanf(line, "serial port: %199s", text) == 1) path = text;
            std::sscanf(line, "tcp: 127.0.0.1 port %d", &port);
        }
        std::fclose(printed);
        ASSERT_FALSE(path.empty());
        ASSERT_GT(port, 0);
    }
    ~Tool() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(SimTool, ServesUntilInterrupted) {
    char folder[] = "/tmp/kavera-sim-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/ttyUSB90";
    Tool tool;
    ASSERT_NO_FATAL_FAILURE(tool.Start({"0A,serial=AAC000000077", "--quiet", "--link", link}));
    const std::string path = tool.path;
    // The line is offered under the link's name too, for the program's port list.
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), path);

    // The pty answers as a display would.
    int pty = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(pty, 0) << path;
    ASSERT_EQ(write(pty, " [0A!?n]", 9), 9);  // with its NUL
    std::string reply;
    pollfd in{pty, POLLIN, 0};
    char buffer[64];
    while (reply.size() < 22 && poll(&in, 1, 1000) > 0) {
        ssize_t n = read(pty, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(pty);
    EXPECT_EQ(reply.substr(9, 12), "AAC000000077") << reply;

    kill(tool.pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(tool.pid, &status, 0), tool.pid);
    tool.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(access(link.c_str(), F_OK), 0);  // removed at exit
    rmdir(folder);
}

// The program's own transaction against the tool, over its pseudo-terminal and its TCP port.
class SimToolLink : public LinkFixture {};

TEST_F(SimToolLink, TheProgramTalksToTheToolOverBothLines) {
    Tool tool;
    // The TCP display answers in pieces; the serial one stays silent to its size query.
    ASSERT_NO_FATAL_FAILURE(
        tool.Start({"0A,serial=AAC000000077", "1C,serial=91B000000001", "--fault", "1C,,pieces=3",
                    "--fault", "0A,!?z],silence", "--quiet"}));
    const std::string port = std::to_string(tool.port);

    display& serial = SerialDisplay(0, "0A", tool.path, "19200");
    Select(0);
    ASSERT_TRUE(FormComms->OpenSerial(serial.SerialPort, serial.Baud));
    serial.Connected = true;
    std::string reply;
    ASSERT_TRUE(FormComms->SendCommand(true, nullptr, " [0A!up00!?n]", &reply));
    EXPECT_EQ(reply.substr(9, 12), "AAC000000077") << reply;
    EXPECT_NE(Status().find(" bytes received from " + tool.path), std::string::npos) << Status();
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from " + tool.path);
    EXPECT_FALSE(serial.Connected);

    // Room for the pauses between the pieces on a loaded machine, where the tool, a process of
    // its own, may wait long for a core: only empty reads count, each about 10 ms here.
    SetText(FormSettings->EditIPreadAttempts, "400");
    display& tcp = EthernetDisplay(1, "1C", "127.0.0.1", port);
    Select(1);
    prompter->modalAnswers.push_back([](QDialog* d) { return d->exec(); });  // the countdown
    ASSERT_TRUE(FormComms->OpenEthernet(tcp.IPAddress, tcp.IPPort));
    tcp.Connected = true;
    ASSERT_TRUE(FormComms->SendCommand(true, nullptr, " [1C!up00!?n]", &reply));
    EXPECT_EQ(reply.substr(9, 12), "91B000000001") << reply;
    FormComms->ReleaseDisplayLink(1);
    EXPECT_EQ(Status(), "Successfully disconnected from the Display on 127.0.0.1/" + port + ".");
}

}  // namespace

namespace {

// The program's own transaction speaks the whole loader conversation with the tool's display.
TEST_F(SimToolLink, TheProgramRunsTheToolsLoader) {
    Tool tool;
    ASSERT_NO_FATAL_FAILURE(
        tool.Start({"0A,serial=91B000000001,boot=0,runapp=0,loader=2.02", "--quiet"}));
    display& d = SerialDisplay(0, "0A", tool.path, "19200");
    Select(0);
    ASSERT_TRUE(FormComms->OpenSerial(d.SerialPort, d.Baud));
    d.Connected = true;
    const std::string serial = "91B000000001";
    std::string reply;
    ASSERT_TRUE(FormComms->SendCommand(true, nullptr, loader::EnterFrame("0A").c_str(), &reply));
    EXPECT_TRUE(loader::EnterAcknowledged(reply)) << reply;

    FormKVR->LoaderModeActive = true;
    ASSERT_TRUE(
        FormComms->SendCommand(true, nullptr, loader::VersionFrame(serial).c_str(), &reply));
    EXPECT_TRUE(loader::MainVersionPasses(1, reply)) << reply;
    ASSERT_TRUE(
        FormComms->SendCommand(true, nullptr, loader::LoadFrame(serial, "app").c_str(), &reply));
    EXPECT_TRUE(loader::LoadReplyAccepted(1, reply)) << reply;
    modulefile::LineBuffer buffer;
    modulefile::Notes notes;
    ASSERT_TRUE(
        modulefile::LoadModule(std::string(KAVERA_SOURCE_DIR) + "/tests/data/srec_cat_16.hex", "",
                               loader::MainApplication, {.boardFamily = 1}, buffer, notes)
            .loaded);
    transfer::LoaderLine last;
    for (int i = 0; i <= buffer.LastLineIndex; ++i) {
        ASSERT_TRUE(FormComms->SendCommand(
            true, nullptr, loader::RecordFrame(serial, buffer.Slot(i)).c_str(), &reply));
        last = transfer::ReadLoaderLine(reply.substr(0, reply.find_first_of("\r\n")));
        ASSERT_NE(last.kind, transfer::LoaderLine::Other) << reply;
    }
    EXPECT_EQ(last.kind, transfer::LoaderLine::UploadComplete);
    ASSERT_TRUE(
        FormComms->SendCommand(true, nullptr, loader::BurnFrame(serial, "app").c_str(), &reply));
    EXPECT_TRUE(loader::BurnReplyAccepted(1, reply)) << reply;
    EXPECT_TRUE(
        FormComms->SendCommand(false, nullptr, loader::RunAppFrame(serial).c_str(), nullptr));
    FormKVR->LoaderModeActive = false;
    // Back in its application.
    for (int tries = 0; tries < 20 && reply.substr(9, 12) != serial; ++tries)
        FormComms->SendCommand(true, nullptr, " [0A!up00!?n]", &reply);
    EXPECT_EQ(reply.substr(9, 12), serial) << reply;
}

}  // namespace
