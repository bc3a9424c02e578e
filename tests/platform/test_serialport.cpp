// The serial layer over a real pseudo-terminal: the test holds the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/serialport.h"

namespace {

using Ms = std::chrono::milliseconds;

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty() {
        char name[128];
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    std::string ReadMaster(int wantBytes) {
        std::string got;
        for (int i = 0; i < 100 && int(got.size()) < wantBytes; ++i) {
            char buf[64];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, size_t(n));
            else
                usleep(5000);
        }
        return got;
    }
};

TEST(SerialPort, DevicePathOfAName) {
    EXPECT_EQ(platform::SerialDevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(platform::SerialDevicePath("/dev/pts/4"), "/dev/pts/4");
}

TEST(SerialPort, ReadsBoundedTransmitsAndIsExclusive) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    fcntl(pty.master, F_SETFL, O_NONBLOCK);
    platform::SerialPort port;
    ASSERT_TRUE(port.Open(pty.path)) << port.LastError();
    ASSERT_TRUE(port.Configure("19200"));
    EXPECT_NE(port.Handle(), 0);

    // Nothing waiting: the read comes back empty after about the bound, not at once nor never.
    char buf[32];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, Ms(40));
    EXPECT_LT(took, Ms(1000));

    // Never more than asked for, the rest stays for the next read.
    ASSERT_EQ(write(pty.master, "abcdef", 6), 6);
    EXPECT_EQ(port.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(port.Read(buf, sizeof buf), 2);

    for (char c : std::string(" [0A!?z]\0", 9)) ASSERT_TRUE(port.TransmitByte(c));
    EXPECT_EQ(pty.ReadMaster(9), std::string(" [0A!?z]\0", 9));

    // Locked and in exclusive mode, so a program that takes no lock stays out as well (only
    // the superuser gets past exclusive mode, and then meets the lock).
    int exclusive = 0;
    ASSERT_EQ(ioctl(port.Handle(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    platform::SerialPort second;
    EXPECT_FALSE(second.Open(pty.path));
    EXPECT_TRUE(second.LastError() == EWOULDBLOCK || second.LastError() == EBUSY)
        << second.LastError();
    port.Close();
    EXPECT_EQ(port.Handle(), 0);
    // Exclusive mode ends with the port, though the line itself stays open elsewhere.
    ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(second.Open(pty.path));
}

TEST(SerialPort, FailuresCarryTheOsError) {
    platform::SerialPort port;
    EXPECT_FALSE(port.Open("/nonexistent/ttyS99"));
    EXPECT_EQ(port.LastError(), ENOENT);
    Pty pty;
    ASSERT_TRUE(port.Open(pty.path));
    EXPECT_FALSE(port.Configure("12345"));
    EXPECT_EQ(port.LastError(), EINVAL);
}

}  // namespace
