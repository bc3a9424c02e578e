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
#include <string>

#include "sim/sim.h"

namespace {

using namespace std::chrono_literals;
using sim::Clock;

struct Received {
    std::string text;
    int reads = 0;        // reads that brought bytes
    bool closed = false;  // end of file or a read error
    Clock::duration took{};
};

// Reads until the reply ends ("]" or NUL), the peer closes, or timeoutMs pass.
Received ReadReply(int fd, int timeoutMs = 1000) {
    Received got;
    Clock::time_point start = Clock::now();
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

int OpenPort(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B19200);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// Connects with a bound on the wait; the errno of a failure, 0 on success, ETIMEDOUT when the
// connect has not finished in waitMs.
int Connect(uint16_t port, int waitMs, int* fd) {
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd out{*fd, POLLOUT, 0};
    if (poll(&out, 1, waitMs) == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(*fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

const sim::SimDisplay kMono{.address = "0A", .serialNumber = "91B000000042"};
const sim::SimDisplay kColour{
    .address = "1C", .serialNumber = "AAC123456789", .width = 128, .height = 32, .colourKind = 2};

TEST(SimSerialLine, AnswersEachAddressAndRecordsEveryFrame) {
    sim::SerialLine line;
    line.AddDisplay(kMono);
    line.AddDisplay(kColour);
    int fd = OpenPort(line.SlavePath());
    ASSERT_GE(fd, 0);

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
    ASSERT_TRUE(line.WaitForFrames(2, 500));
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
    ASSERT_TRUE(line.WaitForFrames(2, 500));
    EXPECT_EQ(line.Frames()[1].connection, 2);
}

}  // namespace
