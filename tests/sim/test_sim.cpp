// The simulator seen from the program's side: plain POSIX calls on the pty slave and on TCP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "sim/sim.h"
#include "sim/test_io.h"

namespace {

using namespace std::chrono_literals;
using sim::Clock;

struct Received {
    std::string text;
    int reads = 0;        // reads that brought bytes
    bool closed = false;  // end of file or a read error
    Clock::duration took{};
};

// Reads until the reply ends ("]" or NUL), the peer closes, or timeoutMs pass. The time taken
// counts from `since`, by default from now: a test that times the reply names the moment before
// its question went out, as the display's own pause may begin before this read does.
Received ReadReply(int fd, int timeoutMs = 1000, std::optional<Clock::time_point> since = {}) {
    Received got;
    Clock::time_point start = since.value_or(Clock::now());
    Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd in{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&in, 1, std::max(left, 0)) <= 0) break;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            got.closed = true;
            break;
        }
        got.text.append(buffer, static_cast<size_t>(n));
        ++got.reads;
        if (got.text.back() == ']' || got.text.back() == '\0') break;
    }
    got.took = Clock::now() - start;
    return got;
}

void SendFrame(int fd, const std::string& address, const std::string& body) {
    std::string frame = " [" + address + body;
    frame.push_back('\0');
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
}

std::string Query(int fd, const std::string& address, const std::string& body) {
    SendFrame(fd, address, body);
    return ReadReply(fd).text;
}

using simtest::Connect;
using simtest::OpenPort;

const sim::SimDisplay kMono{.address = "0A", .serialNumber = "91B000000042"};
const sim::SimDisplay kColour{
    .address = "1C", .serialNumber = "AAC123456789", .width = 128, .height = 32, .colourKind = 2};

TEST(SimSerialLine, AnswersEachAddressAndRecordsEveryFrame) {
    sim::SerialLine line;
    line.AddDisplay(kMono);
    line.AddDisplay(kColour);
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);

    EXPECT_EQ(line.ProgramBaud(), 19200);  // the speed the program set on its port

    std::string identify = Query(fd, "0A", "!up00!?n]");
    EXPECT_EQ(identify.substr(9, 12), "91B000000042");
    EXPECT_EQ(identify.back(), ']');

    std::string size = Query(fd, "1C", "!?z]");
    EXPECT_EQ(size.substr(9, 4), "0128");
    EXPECT_EQ(size.substr(14, 4), "0032");
    EXPECT_EQ(size.substr(19, 1), "C");
    EXPECT_EQ(Query(fd, "0A", "!?z]").substr(19, 1), "M");

    // Nobody answers to 0B; the frame is recorded all the same.
    SendFrame(fd, "0B", "!?z]");
    EXPECT_EQ(ReadReply(fd, 150).text, "");

    // The port survives the program closing and reopening it.
    close(fd);
    fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Query(fd, "1C", "!?n]").substr(9, 12), "AAC123456789");
    close(fd);

    std::vector<sim::Frame> frames = line.Frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].raw, " [0A!up00!?n]");
    EXPECT_EQ(frames[0].address, "0A");
    EXPECT_EQ(frames[0].body, "!up00!?n]");
    EXPECT_EQ(frames[3].address, "0B");
    EXPECT_EQ(frames[4].body, "!?n]");
}

TEST(SimSerialLine, SplitsFramesAtTheNulAcrossWrites) {
    sim::SerialLine line;
    line.AddDisplay(kMono);
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);
    // Two frames in one write, the second cut in two, as a byte-per-call sender may deliver.
    std::string first(" [0A!?b]\0 [0A!?", 15);
    ASSERT_EQ(write(fd, first.data(), first.size()), 15);
    EXPECT_EQ(ReadReply(fd).text.substr(9, 3), "100");
    ASSERT_EQ(write(fd, "j]", 3), 3);  // with its NUL
    EXPECT_EQ(ReadReply(fd).text.substr(9, 2), "00");
    ASSERT_TRUE(line.WaitForFrames(2, 5000));
    EXPECT_EQ(line.Frames()[1].body, "!?j]");
    close(fd);
}

TEST(SimTcpLine, ConnectOutcomeFollowsTheMode) {
    struct Case {
        sim::TcpMode mode;
        int error;
    } cases[] = {
        {sim::TcpMode::Accept, 0},
        {sim::TcpMode::Refuse, ECONNREFUSED},
        {sim::TcpMode::BlackHole, ETIMEDOUT},
    };
    // One line through every mode and back: the port stays the same.
    sim::TcpLine line(sim::TcpMode::Refuse);
    line.AddDisplay(kColour);
    uint16_t port = line.Port();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        line.SetMode(c.mode);
        EXPECT_EQ(line.Port(), port);
        int fd = -1;
        EXPECT_EQ(Connect(port, 400, &fd), c.error);
        if (c.error == 0) {
            EXPECT_EQ(Query(fd, "1C", "!up00!?n]").substr(9, 12), "AAC123456789");
        }
        close(fd);
    }
    line.SetMode(sim::TcpMode::Accept);
    int fd = -1;
    ASSERT_EQ(Connect(port, 400, &fd), 0);
    EXPECT_EQ(Query(fd, "1C", "!?z]").substr(9, 4), "0128");
    close(fd);
    EXPECT_EQ(line.AcceptedCount(), 2);
    ASSERT_TRUE(line.WaitForFrames(2, 5000));
    EXPECT_EQ(line.Frames()[1].connection, 2);
}

// The positions the program reads are the contract; the header before them is ours.
TEST(SimReplies, DataSitAtTheirPositions) {
    sim::SimDisplay display{.address = "0D",
                            .serialNumber = "91B000000007",
                            .width = 160,
                            .height = 8,
                            .switches = 0xA5,
                            .brightness = 40,
                            .failedLeds = 7,
                            .date = "3241218",
                            .time = "235960",
                            .replies = {{"!?o]", "custom"}}};
    struct Case {
        const char* body;
        size_t position;  // 1-based
        const char* expected;
    } cases[] = {
        {"!up00!?n]", 10, "91B000000007]"},
        {"!?n]", 10, "91B000000007]"},
        {"!?z]", 10, "0160 0008 M]"},
        {"!?d]", 10, "3241218]"},
        {"!?t]", 10, "235960]"},
        {"!?e]", 10, "00007]"},
        {"!?j]", 10, "A5]"},
        {"!?b]", 10, "040]"},
        {"!?v]", 10, "4.12,0419/A]"},
        {"!?o]", 10, "custom]"},
        {"!m01Hello]", 10, "OK]"},
        {"!zz]", 3, "Y"},  // the request to enter the loader is acknowledged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string reply = sim::BuildReply(display, c.body);
        EXPECT_EQ(reply.substr(c.position - 1, std::string(c.expected).size()), c.expected);
        EXPECT_EQ(reply.find(']'), reply.size() - 1) << reply;
    }
    // The configuration of a PCB630/631 display carries what the query looks up, line by line.
    std::string config = sim::BuildReply(display, "!??]");
    EXPECT_NE(config.find("\r\nFontId02,Ver=0043.0002:\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("MaxBr=100:"), std::string::npos);
    display.replyEnd = std::string(1, '\0');
    EXPECT_EQ(sim::BuildReply(display, "!?b]").back(), '\0');
}

// Each fault as the program meets it on the wire.
TEST(SimFaults, ShapeTheReplyOnTheWire) {
    const std::string normal = sim::BuildReply(kMono, "!?b]");
    struct Case {
        const char* name;
        sim::Fault fault;
        std::function<void(const Received&)> check;
        std::string rest = "";  // what follows after a pause
    } cases[] = {
        {"silence", sim::Fault::Silence(), [](const Received& got) { EXPECT_EQ(got.text, ""); }},
        {"delay", sim::Fault::Delay(150),
         [&](const Received& got) {
             EXPECT_EQ(got.text, normal);
             EXPECT_GE(got.took, 150ms);
         }},
        // The pauses are long enough that a reader held up by a loaded machine still sees the
        // reply in more than one read; how many pieces it meets depends on when it is scheduled.
        {"pieces", sim::Fault::Pieces(3, 150),
         [&](const Received& got) {
             EXPECT_EQ(got.text, normal);
             EXPECT_GE(got.reads, 2);
             EXPECT_GE(got.took, 300ms);
         }},
        {"byte by byte", sim::Fault::ByteByByte(15),
         [&](const Received& got) {
             EXPECT_EQ(got.text, normal);
             EXPECT_GT(got.reads, 3);
             EXPECT_GE(got.took, 15ms * (normal.size() - 1));
         }},
        {"no terminator", sim::Fault::NoTerminator(),
         [&](const Received& got) { EXPECT_EQ(got.text + "]", normal); }},
        {"stale bytes first", sim::Fault::Stale("old]"),
         [&](const Received& got) { EXPECT_EQ(got.text, "old]"); }, normal},
        {"garbage", sim::Fault::Garbage("#?x]"),
         [](const Received& got) { EXPECT_EQ(got.text, "#?x]"); }},
    };
    sim::SerialLine line;
    line.AddDisplay(kMono);
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetFault("0A", "!?b]", c.fault.Times(1));
        const Clock::time_point asked = Clock::now();
        SendFrame(fd, "0A", "!?b]");
        // Generous windows: a reply ends the read early, and a loaded machine may be slow.
        c.check(ReadReply(fd, 2000, asked));
        EXPECT_EQ(ReadReply(fd, 500).text, c.rest);
        // Times(1): the next frame is answered normally.
        EXPECT_EQ(Query(fd, "0A", "!?b]"), normal);
    }
    close(fd);
}

TEST(SimFaults, ExactCommandWinsOverTheDisplayWideFault) {
    sim::SerialLine line;
    line.AddDisplay(kMono);
    line.AddDisplay(kColour);
    line.SetFault("0A", "", sim::Fault::Silence());
    line.SetFault("0A", "!?n]", sim::Fault::Garbage("G]"));
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Query(fd, "0A", "!?n]"), "G]");
    SendFrame(fd, "0A", "!?z]");
    EXPECT_EQ(ReadReply(fd, 150).text, "");
    EXPECT_EQ(Query(fd, "1C", "!?z]").substr(9, 4), "0128");  // other displays unaffected
    line.ClearFaults();
    EXPECT_EQ(Query(fd, "0A", "!?z]").substr(9, 4), "0096");
    close(fd);
}

TEST(SimFaults, CloseLinkMidReply) {
    // TCP: the first bytes arrive, then the peer closes; the next connection is served.
    sim::TcpLine tcp;
    tcp.AddDisplay(kMono);
    tcp.SetFault("0A", "!?n]", sim::Fault::CloseLink(5).Times(1));
    int fd = -1;
    ASSERT_EQ(Connect(tcp.Port(), 400, &fd), 0);
    SendFrame(fd, "0A", "!?n]");
    Received got = ReadReply(fd);
    EXPECT_EQ(got.text, " [R0A");
    EXPECT_TRUE(got.closed);
    close(fd);
    ASSERT_EQ(Connect(tcp.Port(), 400, &fd), 0);
    EXPECT_EQ(Query(fd, "0A", "!?n]").substr(9, 12), "91B000000042");
    close(fd);

    // Serial: the line hangs up, as a pulled adapter would.
    sim::SerialLine serial;
    serial.AddDisplay(kMono);
    serial.SetFault("0A", "!?n]", sim::Fault::CloseLink());
    fd = OpenPort(serial.SlavePath());
    ASSERT_GE(fd, 0);
    SendFrame(fd, "0A", "!?n]");
    EXPECT_TRUE(ReadReply(fd).closed);
    EXPECT_TRUE(serial.HungUp());
    close(fd);
}

TEST(SimLines, StopPromptlyWhileADisplayDelays) {
    Clock::time_point start;
    {
        sim::SerialLine line;
        line.AddDisplay(kMono);
        line.SetFault("0A", "", sim::Fault::Delay(10000));
        int fd = OpenPort(line.SlavePath());
        ASSERT_GE(fd, 0);
        SendFrame(fd, "0A", "!?b]");
        ASSERT_TRUE(line.WaitForFrames(1, 5000));
        close(fd);
        start = Clock::now();
    }
    EXPECT_LT(Clock::now() - start, 1500ms);  // far below the display's delay
}

TEST(SimLines, ServeRequestsWhileADisplayPauses) {
    sim::TcpLine line;
    line.AddDisplay(kMono);
    line.SetFault("0A", "", sim::Fault::Delay(3000));
    int fd = -1;
    ASSERT_EQ(Connect(line.Port(), 400, &fd), 0);
    SendFrame(fd, "0A", "!?b]");
    ASSERT_TRUE(line.WaitForFrames(1, 5000));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(line.OpenCount(), 1);
    line.CloseConnections();
    EXPECT_LT(Clock::now() - start, 1500ms);  // far below the display's delay
    // The program sees the peer close, and no late reply.
    Received got = ReadReply(fd, 1000);
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.text, "");
    close(fd);
}

TEST(SimPacing, FrameAndReplyTakeTheirLineTime) {
    sim::SerialLine line;
    line.AddDisplay(kMono);
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);
    const std::string reply = sim::BuildReply(kMono, "!up00!?n]");
    const size_t frameBytes = std::string(" [0A!up00!?n]").size() + 1;
    for (int baud : {0, 2400}) {
        SCOPED_TRACE(baud);
        line.SetBaud(baud);
        line.ClearFrames();
        Clock::time_point sent = Clock::now();
        SendFrame(fd, "0A", "!up00!?n]");
        Received got = ReadReply(fd, 2000);
        // From before the frame went out: the line may take it before the reading starts.
        const Clock::duration took = Clock::now() - sent;
        ASSERT_EQ(got.text, reply);
        ASSERT_TRUE(line.WaitForFrames(1, 5000));
        auto lineTime = [&](size_t bytes) { return 10 * bytes * 1000ms / (baud ? baud : 1); };
        if (baud == 0) {
            EXPECT_LT(got.took, 500ms);
            continue;
        }
        EXPECT_GE(line.Frames()[0].at - sent, lineTime(frameBytes));
        EXPECT_GE(took, lineTime(frameBytes + reply.size()));
        // A loaded machine may hold the reader back: the upper bound only catches a line that is
        // far slower than its baud rate, and trickling shows only when the reader kept up.
        const auto ideal = lineTime(frameBytes + reply.size());
        EXPECT_LT(took, ideal + 2000ms);
        if (took < ideal + 50ms) {
            EXPECT_GT(got.reads, 1);  // the reply trickles in
        }
    }
    close(fd);
}

}  // namespace
