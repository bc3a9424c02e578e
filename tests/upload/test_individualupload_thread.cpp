// The transfer thread over a real pseudo-terminal and a real socket, against a small loader made
// here: what reaches the loader, and the order in which the thread leaves its result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serialport.h"
#include "platform/sockets.h"
#include "upload/threadindividualupload.h"

namespace {

const std::string Serial = "91B000000001";

std::shared_ptr<modulefile::LineBuffer> Module(int records) {
    auto b = std::make_shared<modulefile::LineBuffer>();
    for (int i = 0; i < records; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, ":10%04X0000112233445566778899AABBCCDDEEFF%02X\r\n",
                      (i * 16) & 0xFFFF, i & 0xFF);
        std::memcpy(b->Slot(i), text, std::strlen(text));
    }
    b->LastLineIndex = records - 1;
    return b;
}

// Reads NUL-ended frames from fd and answers each record frame: its acknowledgement, or the
// completion line for the last; `answer` may say otherwise.
struct TinyLoader {
    TinyLoader(int f, int r, std::function<std::string(int number)> a)
        : fd(f), records(r), answer(std::move(a)) {}
    int fd;
    int records;
    std::function<std::string(int number)> answer;
    std::vector<std::string> frames;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run() {
        thread = std::thread([this] {
            std::string pending;
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                char buf[512];
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) continue;
                pending.append(buf, size_t(n));
                size_t end;
                while ((end = pending.find('\0')) != std::string::npos) {
                    frames.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                    const int number = int(frames.size());
                    std::string a = answer ? answer(number) : std::string();
                    if (!answer)
                        a = number == records ? "021 OK Upload complete\r\n"
                                              : "020 OK [" + std::to_string(number) + "]\r\n";
                    if (!a.empty() && write(fd, a.data(), a.size()) < 0) return;
                }
            }
        });
    }
    ~TinyLoader() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

struct Outcome {
    std::atomic<bool> succeeded{true}, active{false}, running{true};
    std::atomic<int> position{-1};
    std::mutex m;
    std::vector<std::string> posts;

    IndividualUploadFlags Flags() { return {succeeded, active, position, running}; }
};

void Wait(Outcome& o) {
    for (int i = 0; i < 2000 && o.running; ++i) usleep(5000);
}

IndividualUploadInputs Inputs(Outcome& o, std::shared_ptr<modulefile::LineBuffer> records) {
    IndividualUploadInputs in;
    in.SerialNumber = Serial;
    in.Records = std::move(records);
    in.ReadAttemptsText = "10";
    in.IPReadDelayText = "20";
    in.EthernetSendPauseMs = 0;
    in.Post = [&o](const std::string& t) {
        std::lock_guard<std::mutex> l(o.m);
        o.posts.push_back(t);
    };
    return in;
}

// A transfer over `socket` to a loader that never answers: it waits for long.
IndividualUploadInputs SilentLoaderInputs(Outcome& o, int socket) {
    IndividualUploadInputs in = Inputs(o, Module(50));
    in.IsSerial = false;
    in.Socket = platform::SocketDuplicate(socket);
    in.ReadAttemptsText = "100000";
    return in;
}

// Runs the thread over one end of a socket pair until it has ended.
void RunOverSocket(Outcome& o, int socket, const std::string& ip, int records) {
    IndividualUploadInputs in = Inputs(o, Module(records));
    in.IsSerial = false;
    in.Socket = platform::SocketDuplicate(socket);
    in.SocketNumber = socket;
    in.IPText = ip;
    in.PortText = "2001";
    IndividualUpload thread(std::move(in), o.Flags());
    Wait(o);
}

}  // namespace

TEST(IndividualUploadThread, SerialLineCarriesEveryRecordWhole) {
    for (bool fast : {false, true}) {
        int master, slave;
        char name[128];
        termios raw{};
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
        platform::SerialPort port;
        ASSERT_TRUE(port.Open(name));
        ASSERT_TRUE(port.Configure("19200"));
        TinyLoader loader(master, 200, nullptr);
        loader.Run();
        Outcome o;
        auto records = Module(200);
        IndividualUploadInputs in = Inputs(o, records);
        in.Port = std::make_unique<platform::SerialPort>();
        ASSERT_TRUE(in.Port->Duplicate(port));
        in.PortName = name;
        in.FastUpload = fast;
        o.running = true;
        {
            IndividualUpload thread(std::move(in), o.Flags());
            Wait(o);
        }
        EXPECT_FALSE(o.running);
        EXPECT_TRUE(o.active);
        EXPECT_TRUE(o.succeeded) << fast;
        EXPECT_EQ(o.position, 200);
        loader.stop = true;
        loader.thread.join();
        ASSERT_EQ(loader.frames.size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(loader.frames[size_t(i)], " %%" + Serial + " " + records->Record(i));
        EXPECT_EQ(o.posts.back(), "Hex transfer successful.");
        close(slave);
        close(master);
    }
}

TEST(IndividualUploadThread, SocketCarriesRecordsAndReportsAFailedRecord) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    TinyLoader loader(sv[1], 50, [](int n) {
        return n == 7 ? std::string("044 ERR Bad record\r\n")
                      : "020 OK [" + std::to_string(n) + "]\r\n";
    });
    loader.Run();
    Outcome o;
    RunOverSocket(o, sv[0], "127.0.0.1", 50);
    EXPECT_FALSE(o.running);
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.position, 7);
    loader.stop = true;
    loader.thread.join();
    EXPECT_EQ(loader.frames.size(), 7u);
    EXPECT_EQ(o.posts.back(), "Hex transfer unsuccessful.");
    close(sv[0]);
    close(sv[1]);
}

TEST(IndividualUploadThread, LinkFaultsFailTheTransfer) {
    // A closed serial port: nothing can be written.
    {
        Outcome o;
        IndividualUploadInputs in = Inputs(o, Module(5));
        in.Port = std::make_unique<platform::SerialPort>();
        in.PortName = "ttyGone";
        {
            IndividualUpload thread(std::move(in), o.Flags());
            Wait(o);
        }
        EXPECT_FALSE(o.succeeded);
        EXPECT_TRUE(o.active);
        EXPECT_EQ(o.position, 0);
        EXPECT_EQ(o.posts.front(), "Serial Transmission Error: ttyGone");
    }
    // The display closes its connection after the second record.
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        TinyLoader loader(sv[1], 50, [&](int n) {
            if (n == 2) shutdown(sv[1], SHUT_RDWR);
            return n == 2 ? std::string() : "020 OK [" + std::to_string(n) + "]\r\n";
        });
        loader.Run();
        Outcome o;
        RunOverSocket(o, sv[0], "10.0.0.9", 50);
        EXPECT_FALSE(o.succeeded);
        EXPECT_FALSE(o.running);
        bool reported = false;
        for (const auto& p : o.posts)
            reported |= p.rfind("Socket:" + std::to_string(sv[0]) + "/10.0.0.9/2001 Receive failed",
                                0) == 0 ||
                        p.rfind("Socket:" + std::to_string(sv[0]) + "/10.0.0.9/2001 Send", 0) == 0;
        EXPECT_TRUE(reported);
        close(sv[0]);
        close(sv[1]);
    }
    // The display stops taking data after the second record yet still answers: the refused
    // write alone must end the transfer, before anything else is sent or awaited.
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        TinyLoader loader(sv[1], 50, [&](int n) {
            if (n == 2) shutdown(sv[1], SHUT_RD);
            return "020 OK [" + std::to_string(n) + "]\r\n";
        });
        loader.Run();
        Outcome o;
        RunOverSocket(o, sv[0], "10.0.0.9", 50);
        EXPECT_FALSE(o.succeeded);
        EXPECT_FALSE(o.running);
        EXPECT_EQ(o.position, 2);
        bool refused = false;
        for (const auto& p : o.posts)
            refused |=
                p.rfind("Socket:" + std::to_string(sv[0]) + "/10.0.0.9/2001 Send failed", 0) == 0;
        EXPECT_TRUE(refused);
        close(sv[0]);
        close(sv[1]);
    }
}

// A thread handed no module still ends: a failed result, and the running flag dropped.
TEST(IndividualUploadThread, NoModuleEndsFailed) {
    Outcome o;
    {
        IndividualUpload thread(Inputs(o, nullptr), o.Flags());
        Wait(o);
    }
    EXPECT_FALSE(o.running);
    EXPECT_FALSE(o.succeeded);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.posts, std::vector<std::string>{"Unable to access shared memory variables"});
}

// A window that closes while the thread runs stops it quickly.
TEST(IndividualUploadThread, StopsWhenTold) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Outcome o;
    IndividualUploadInputs in = SilentLoaderInputs(o, sv[0]);
    const auto start = std::chrono::steady_clock::now();
    {
        IndividualUpload thread(std::move(in), o.Flags());
        usleep(100000);
        thread.Terminate();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(o.running);
    EXPECT_FALSE(o.succeeded);
    close(sv[0]);
    close(sv[1]);
}

namespace {

// The names of this process's threads.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

}  // namespace

// The thread can be told apart in a debugger or in top.
TEST(IndividualUploadThread, NamesItselfWhileItRuns) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Outcome o;
    IndividualUploadInputs in = SilentLoaderInputs(o, sv[0]);
    bool named = false;
    {
        IndividualUpload thread(std::move(in), o.Flags());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!named && std::chrono::steady_clock::now() < until) {
            for (const std::string& name : ThreadNames()) named |= name == "IndivUpload";
            if (!named) usleep(10000);
        }
        EXPECT_TRUE(o.running);
        thread.Terminate();
    }
    EXPECT_TRUE(named);
    close(sv[0]);
    close(sv[1]);
}

// A loader that keeps repeating an old acknowledgement without answering the awaited record
// ends the transfer after the read attempts, not never.
TEST(IndividualUploadThread, ChatteringLoaderEndsTheTransfer) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::atomic<bool> chattering{false}, stop{false};
    TinyLoader loader(sv[1], 50, [&](int n) {
        if (n == 3) chattering = true;
        return n < 3 ? "020 OK [" + std::to_string(n) + "]\r\n" : std::string();
    });
    loader.Run();
    std::thread chatter([&] {
        const std::string stale = "020 OK [1]\r\n";
        while (!stop) {
            if (chattering && write(sv[1], stale.data(), stale.size()) < 0) break;
            usleep(2000);
        }
    });
    Outcome o;
    IndividualUploadInputs in = Inputs(o, Module(50));
    in.IsSerial = false;
    in.Socket = platform::SocketDuplicate(sv[0]);
    {
        IndividualUpload thread(std::move(in), o.Flags());
        Wait(o);
        thread.Terminate();  // only when it never ended on its own
    }
    stop = true;
    chatter.join();
    loader.stop = true;
    loader.thread.join();
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.position, 3);
    EXPECT_NE(std::find(o.posts.begin(), o.posts.end(), "GetData timed-out."), o.posts.end());
    close(sv[0]);
    close(sv[1]);
}

// A loader that drips an old acknowledgement out a byte at a time, so that nearly every read
// finds something, is given up on the real clock after what the read settings allow a silent
// display plus one line's time: 8 attempts of 50 ms (a serial read's bound, or the IP read
// delay), and one more read for the line. Counting attempts alone, a dripped line would cost
// two attempts (its CR and its LF each end a line) and the record would be held over 1.9 s.
TEST(IndividualUploadThread, DrippingLoaderIsGivenUpWithinTheReadSettings) {
    using Clock = std::chrono::steady_clock;
    const auto allowed = std::chrono::milliseconds(8 * 50 + 50);
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "socket");
        int threadEnd = -1, loaderEnd = -1;
        char name[128] = {};
        platform::SerialPort port;
        if (serial) {
            termios raw{};
            cfmakeraw(&raw);
            ASSERT_EQ(openpty(&loaderEnd, &threadEnd, name, &raw, nullptr), 0);
            ASSERT_TRUE(port.Open(name));
            ASSERT_TRUE(port.Configure("19200"));
        } else {
            int sv[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            threadEnd = sv[0];
            loaderEnd = sv[1];
        }
        std::atomic<bool> dripping{false}, stop{false};
        Clock::time_point awaited{}, givenUp{};
        TinyLoader loader(loaderEnd, 50, [&](int n) {
            if (n < 2) return "020 OK [" + std::to_string(n) + "]\r\n";
            awaited = Clock::now();  // record 2 has arrived: its acknowledgement never will
            dripping = true;
            return std::string();
        });
        loader.Run();
        std::thread drip([&] {
            const std::string stale = "020 OK [1]\r\n";
            for (size_t k = 0; !stop;) {
                if (dripping && write(loaderEnd, &stale[k++ % stale.size()], 1) < 0) break;
                usleep(40000);
            }
        });
        Outcome o;
        IndividualUploadInputs in = Inputs(o, Module(50));
        in.ReadAttemptsText = "8";
        in.IPReadDelayText = "50";
        in.Post = [&](const std::string& t) {
            if (t == "GetData timed-out.") givenUp = Clock::now();
            std::lock_guard<std::mutex> l(o.m);
            o.posts.push_back(t);
        };
        if (serial) {
            in.Port = std::make_unique<platform::SerialPort>();
            ASSERT_TRUE(in.Port->Duplicate(port));
            in.PortName = name;
        } else {
            in.IsSerial = false;
            in.Socket = platform::SocketDuplicate(threadEnd);
        }
        {
            IndividualUpload thread(std::move(in), o.Flags());
            Wait(o);
            thread.Terminate();  // only when it never ended on its own
        }
        stop = true;
        drip.join();
        loader.stop = true;
        loader.thread.join();
        EXPECT_FALSE(o.succeeded);
        EXPECT_EQ(o.position, 2);
        ASSERT_NE(givenUp, Clock::time_point{});
        // From the loader's receipt of the record (a little after the wait began) to the time-out.
        const auto held = givenUp - awaited;
        EXPECT_LE(held, allowed + std::chrono::milliseconds(400))
            << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms";
        EXPECT_GE(held, allowed - std::chrono::milliseconds(100))
            << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms";
        port.Close();
        close(threadEnd);
        close(loaderEnd);
    }
}

// Descriptor 0 is a socket like any other: the input a display left on it before the transfer
// is flushed, not taken for the first record's reply.
TEST(IndividualUploadThread, FlushesASocketOnDescriptorZero) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string stale = "044 ERR Left over\r\n";
    ASSERT_EQ(write(sv[1], stale.data(), stale.size()), ssize_t(stale.size()));
    TinyLoader loader(sv[1], 5, nullptr);
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(sv[0], 0), 0);
    Outcome o;
    IndividualUploadInputs in = Inputs(o, Module(5));
    in.IsSerial = false;
    in.Socket = 0;  // the thread's own descriptor: it closes it when it ends
    loader.Run();
    {
        IndividualUpload thread(std::move(in), o.Flags());
        Wait(o);
    }
    dup2(savedInput, 0);
    close(savedInput);
    loader.stop = true;
    loader.thread.join();
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(loader.frames.size(), 5u);
    EXPECT_EQ(o.posts.back(), "Hex transfer successful.");
    close(sv[0]);
    close(sv[1]);
}
