// The simulated loader as the upload code meets it: frames built by the program's own loader
// units, modules read by its module reader, replies checked by its reply checks.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "sim/sim.h"
#include "sim/test_io.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"
#include "upload/recordtransfer.h"

namespace {

using namespace std::chrono_literals;
using sim::Clock;

const std::string Pcb630 = "91B000000042";
const std::string Pcb410 = "AAC000000077";

sim::SimDisplay Display(const std::string& address, const std::string& serial) {
    return {.address = address,
            .serialNumber = serial,
            .loader = {.bootDelayMs = 150, .runAppDelayMs = 150}};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string DataDir = std::string(KAVERA_SOURCE_DIR) + "/tests/data/";

// How the record transfer reads a reply's line.
transfer::LoaderLine ReadReply(const std::string& reply) {
    return transfer::ReadLoaderLine(reply.substr(0, reply.find_first_of("\r\n")));
}

// The program's end of a line: frames out with their NUL, replies in line by line.
class Port {
public:
    explicit Port(int fd) : fd_(fd) {}
    ~Port() {
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }

    // Writes all of bytes, waiting for room (false after timeoutMs without progress).
    bool Write(const std::string& bytes, int timeoutMs = 2000) {
        size_t done = 0;
        Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < bytes.size()) {
            ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (Clock::now() > giveUp) return false;
            pollfd out{fd_, POLLOUT, 0};
            poll(&out, 1, 10);
        }
        return true;
    }
    bool Send(const std::string& frame) { return Write(loader::OnWire(frame)); }

    // The next reply line (up to its LF), or "" after timeoutMs without one.
    std::string Reply(int timeoutMs = 1000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = Complete();
            if (end) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return "";
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, int(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n > 0) buffer_.append(chunk, size_t(n));
        }
    }
    // What arrived and was not taken as a line, after waiting waitMs.
    std::string Rest(int waitMs) {
        std::string line;
        while (!(line = Reply(waitMs)).empty()) buffer_ = line + buffer_;
        std::string rest;
        rest.swap(buffer_);
        return rest;
    }

private:
    // The length of the first whole reply in the buffer: a display reply (" [...") ends with "]"
    // or NUL, a loader reply with LF.
    size_t Complete() const {
        bool display = buffer_.rfind(" [", 0) == 0;
        size_t end = display ? buffer_.find_first_of(std::string("]\0", 2)) : buffer_.find('\n');
        return end == std::string::npos ? 0 : end + 1;
    }

    int fd_;
    std::string buffer_;
};

std::unique_ptr<Port> Open(sim::Line& line, int* fdOut = nullptr) {
    int fd = -1;
    if (auto* serial = dynamic_cast<sim::SerialLine*>(&line)) {
        fd = simtest::OpenPort(serial->SlavePath());
    } else if (auto* tcp = dynamic_cast<sim::TcpLine*>(&line)) {
        if (simtest::Connect(tcp->Port(), 1000, &fd) != 0) fd = -1;
    }
    if (fdOut) *fdOut = fd;
    return std::make_unique<Port>(fd);
}

// Display 0A in its loader with a load of "app" accepted, ready for records; null on failure.
std::unique_ptr<Port> ReadyForRecords(sim::Line& line) {
    line.AddDisplay(Display("0A", Pcb630));
    line.SetLoader("0A", {.bootDelayMs = 0, .runAppDelayMs = 0});
    auto port = Open(line);
    bool ready = port->fd() >= 0 && port->Send(loader::EnterFrame("0A")) &&
                 loader::EnterAcknowledged(port->Reply()) &&
                 line.WaitForMode("0A", sim::Mode::Loader, 1000) &&
                 port->Send(loader::LoadFrame(Pcb630, "app")) &&
                 loader::LoadReplyAccepted(1, port->Reply());
    return ready ? std::move(port) : nullptr;
}

// Sends every slot of a loaded module and collects one reply per record.
std::vector<std::string> SendModule(Port& port, const std::string& serial,
                                    const modulefile::LineBuffer& buffer) {
    std::vector<std::string> replies;
    for (int i = 0; i <= buffer.LastLineIndex; ++i) {
        EXPECT_TRUE(port.Send(loader::RecordFrame(serial, buffer.Slot(i))));
        replies.push_back(port.Reply());
    }
    return replies;
}

template <class LineType>
class SimLoaderLines : public ::testing::Test {};
using LineTypes = ::testing::Types<sim::SerialLine, sim::TcpLine>;
TYPED_TEST_SUITE(SimLoaderLines, LineTypes);

// Enter, version, load, records with their acknowledgements, completion, burn, abort, run app.
TYPED_TEST(SimLoaderLines, ConversationEndToEndKeepsTheBurntImage) {
    TypeParam line;
    line.AddDisplay(Display("0A", Pcb630));
    line.AddDisplay(Display("0B", "91B000000099"));  // a neighbour on the same line
    auto port = Open(line);
    ASSERT_GE(port->fd(), 0);

    ASSERT_TRUE(port->Send(loader::EnterFrame("0A")));
    std::string reply = port->Reply();
    EXPECT_TRUE(loader::EnterAcknowledged(reply)) << reply;
    EXPECT_EQ(line.DisplayMode("0A"), sim::Mode::Loader);
    // Restarting: the loader does not hear yet, and the application no longer answers.
    ASSERT_TRUE(port->Send(loader::VersionFrame(Pcb630)));
    ASSERT_TRUE(port->Send(" [0A!?n]"));
    EXPECT_EQ(port->Reply(100), "");
    ASSERT_TRUE(line.WaitForMode("0A", sim::Mode::Loader, 2000));

    ASSERT_TRUE(port->Send(loader::VersionFrame(Pcb630)));
    reply = port->Reply();
    EXPECT_EQ(reply, "000 Legacy Loader Version 2.01\r\n");
    EXPECT_TRUE(loader::MainVersionPasses(1, reply));
    EXPECT_TRUE(loader::VersionRulePasses(reply));
    EXPECT_EQ(port->Send(" [0A!?n]") ? port->Reply(100) : "x", "");  // the loader ignores it
    // The neighbour still runs its application.
    ASSERT_TRUE(port->Send(" [0B!?n]"));
    EXPECT_EQ(port->Reply().substr(9, 12), "91B000000099");

    modulefile::LineBuffer buffer;
    modulefile::Notes notes;
    const std::string path = DataDir + "srec_cat_16.hex";
    ASSERT_TRUE(
        modulefile::LoadModule(path, "", loader::MainApplication, {.boardFamily = 1}, buffer, notes)
            .loaded);
    const std::string area =
        loader::AreaName(loader::MainApplication, loader::Numbering::Main, false);
    ASSERT_TRUE(port->Send(loader::LoadFrame(Pcb630, area)));
    reply = port->Reply();
    EXPECT_TRUE(loader::LoadReplyAccepted(1, reply)) << reply;

    std::vector<std::string> acks = SendModule(*port, Pcb630, buffer);
    ASSERT_EQ(acks.size(), 8u);
    for (size_t i = 0; i + 1 < acks.size(); ++i) {
        EXPECT_EQ(acks[i], "020 OK [" + std::to_string(i + 1) + "]\r\n");
        EXPECT_EQ(ReadReply(acks[i]).number, static_cast<long long>(i + 1));
    }
    EXPECT_EQ(acks.back(), "021 OK Upload complete\r\n");
    EXPECT_EQ(ReadReply(acks.back()).kind, transfer::LoaderLine::UploadComplete);

    ASSERT_TRUE(port->Send(loader::BurnFrame(Pcb630, area)));
    reply = port->Reply();
    EXPECT_TRUE(loader::BurnReplyAccepted(1, reply)) << reply;
    ASSERT_TRUE(port->Send(loader::AbortFrame(Pcb630)));
    EXPECT_EQ(port->Reply(), "040 OK Aborted\r\n");

    sim::LoaderSession session;
    ASSERT_TRUE(line.GetLoader("0A", &session));
    ASSERT_EQ(session.burnt.count("app"), 1u);
    const std::string file = ReadFile(path);
    EXPECT_EQ(session.burnt["app"].records, sim::HexRecords(file));
    const auto image = sim::HexImage(sim::HexRecords(file));
    EXPECT_EQ(session.burnt["app"].bytes, image);
    ASSERT_EQ(image.size(), 96u);
    EXPECT_EQ(image.begin()->first, 0x08000000u);  // the extended address applied
    EXPECT_EQ(session.burns, 1);
    EXPECT_EQ(session.aborts, 1);

    // Run app: no reply; the application is back after its delay.
    const size_t before = line.Frames().size();
    ASSERT_TRUE(port->Send(loader::RunAppFrame(Pcb630)));
    ASSERT_TRUE(line.WaitForFrames(before + 1, 1000));
    EXPECT_EQ(line.DisplayMode("0A"), sim::Mode::Application);
    ASSERT_TRUE(port->Send(" [0A!?n]"));
    EXPECT_EQ(port->Reply(100), "");
    ASSERT_TRUE(line.WaitForMode("0A", sim::Mode::Application, 2000));
    ASSERT_TRUE(port->Send(" [0A!?n]"));
    EXPECT_EQ(port->Reply().substr(9, 12), Pcb630);

    // Every frame was recorded, loader frames under the address of their display.
    std::vector<sim::Frame> frames = line.Frames();
    int loaderFrames = 0;
    for (const sim::Frame& frame : frames) {
        if (frame.serial.empty()) continue;
        ++loaderFrames;
        EXPECT_EQ(frame.address, "0A");
        EXPECT_EQ(frame.serial, Pcb630);
    }
    EXPECT_EQ(loaderFrames, 2 + 1 + 8 + 1 + 1 + 1);
}

TEST(SimLoader, RepliesPerBoardFamilyAndVersion) {
    struct Row {
        std::string serial;
        std::string version;
        bool mainPasses;
        bool rulePasses;
    };
    const Row rows[] = {
        {Pcb630, "2.01", true, true}, {Pcb630, "2.00", false, false},
        {Pcb630, "3.00", true, true}, {Pcb630, "1.07", false, false},
        {Pcb410, "2.01", true, true}, {Pcb410, "2.00", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serial + " " + row.version);
        sim::LoaderSession session;
        sim::LoaderSettings settings{.version = row.version};
        const int kind = loader::LoaderKindOfSerial(row.serial);
        std::string version = sim::AnswerLoader(settings, row.serial, session, "ver\r\n").reply;
        EXPECT_EQ(loader::MainVersionPasses(kind, version), row.mainPasses) << version;
        EXPECT_EQ(loader::VersionRulePasses(version), row.rulePasses) << version;
        EXPECT_FALSE(loader::QueueLoaderNameText(kind, version).empty());
        std::string load = sim::AnswerLoader(settings, row.serial, session, "load usr1\r\n").reply;
        EXPECT_TRUE(loader::LoadReplyAccepted(kind, load)) << load;
        EXPECT_FALSE(loader::LoadReplyAccepted(1 - kind, load)) << load;
        sim::AnswerLoader(settings, row.serial, session, ":00000001FF\r\n");
        std::string burn = sim::AnswerLoader(settings, row.serial, session, "burn usr1\r\n").reply;
        EXPECT_TRUE(loader::BurnReplyAccepted(kind, burn)) << burn;
        EXPECT_FALSE(loader::BurnReplyAccepted(1 - kind, burn)) << burn;
    }
}

// The scripted faults and the loader's own refusals, as the upload code reads them.
TEST(SimLoader, ScriptedFaultsAndRefusals) {
    const std::string rec1 = ":0400000041524D2DEF\r\n";
    const std::string rec2 = ":0400040001020304EE\r\n";
    const std::string eof = ":00000001FF\r\n";
    auto run = [&](const sim::LoaderSettings& settings, std::vector<std::string> bodies) {
        sim::LoaderSession session;
        std::vector<std::string> replies;
        for (const std::string& body : bodies)
            replies.push_back(sim::AnswerLoader(settings, Pcb630, session, body).reply);
        return std::make_pair(replies, session);
    };
    using Replies = std::vector<std::string>;
    const std::vector<std::string> module = {"load app\r\n", rec1, rec2, eof, "burn app\r\n"};

    auto [normal, session] = run({}, module);
    EXPECT_EQ(normal, (Replies{"001 OK Expecting Hex\r\n", "020 OK [1]\r\n", "020 OK [2]\r\n",
                               "021 OK Upload complete\r\n", "000 OK Flash programmed\r\n"}));
    EXPECT_EQ(session.burnt["app"].records.size(), 3u);

    EXPECT_EQ(run({.silent = true}, module).first, Replies(5, ""));
    auto refused = run({.refuseLoad = true}, module).first;
    EXPECT_FALSE(loader::LoadReplyAccepted(1, refused[0]));
    EXPECT_EQ(refused[1], "023 ERR Not expecting hex\r\n");
    EXPECT_EQ(refused[4], "032 ERR Nothing to burn\r\n");

    auto [failing, failed] = run({.failRecord = 2}, module);
    EXPECT_EQ(failing[2], "022 ERR Record refused [2]\r\n");
    EXPECT_EQ(ReadReply(failing[2]).kind, transfer::LoaderLine::Other);
    EXPECT_EQ(failing[4], "032 ERR Nothing to burn\r\n");
    EXPECT_TRUE(failed.burnt.empty());

    auto [hanging, hung] =
        run({.silentFromRecord = 2}, {"load app\r\n", rec1, rec2, eof, "A\r\n", "run app\r\n"});
    EXPECT_EQ(hanging, (Replies{"001 OK Expecting Hex\r\n", "020 OK [1]\r\n", "", "", "", ""}));
    EXPECT_TRUE(hung.hung);

    auto dropped = run({.dropLeadingZero = true}, module).first;
    EXPECT_EQ(dropped[1], "20 OK [1]\r\n");
    EXPECT_EQ(dropped[3], "21 OK Upload complete\r\n");
    EXPECT_EQ(ReadReply(dropped[1]).number, 1);
    EXPECT_EQ(ReadReply(dropped[3]).kind, transfer::LoaderLine::UploadComplete);

    auto burnFails = run({.failBurn = true}, module).first;
    EXPECT_FALSE(loader::BurnReplyAccepted(1, burnFails[4]));

    // The loader checks every record: a wrong checksum drops the module.
    auto corrupt = run({}, {"load app\r\n", ":0400000041524D2DEE\r\n", eof, "burn app\r\n"}).first;
    EXPECT_EQ(corrupt[1], "024 ERR Checksum [1]\r\n");
    EXPECT_EQ(corrupt[3], "032 ERR Nothing to burn\r\n");
    // A burn of another area than the one loaded, an abort, an unknown command.
    auto other = run({}, {"load app\r\n", rec1, eof, "burn cfg\r\n", "A\r\n", "burn app\r\n",
                          "jump\r\n", "load\r\n"})
                     .first;
    EXPECT_EQ(other[3], "032 ERR Nothing to burn\r\n");
    EXPECT_EQ(other[4], "040 OK Aborted\r\n");
    EXPECT_EQ(other[5], "032 ERR Nothing to burn\r\n");
    EXPECT_EQ(other[6], "099 ERR Unknown command\r\n");
    EXPECT_EQ(other[7], "002 ERR Load refused\r\n");
}

TEST(SimLoader, FaultsThroughTheLine) {
    sim::SerialLine line;
    line.AddDisplay(Display("0A", Pcb630));
    auto port = Open(line);
    ASSERT_GE(port->fd(), 0);
    // A display that refuses the loader stays in its application.
    line.SetLoader("0A", {.refuseEnter = true});
    ASSERT_TRUE(port->Send(loader::EnterFrame("0A")));
    EXPECT_FALSE(loader::EnterAcknowledged(port->Reply()));
    EXPECT_EQ(line.DisplayMode("0A"), sim::Mode::Application);

    // A loader that hangs mid-module ignores even "run app" until it is set again.
    line.SetLoader("0A", {.bootDelayMs = 0, .runAppDelayMs = 0, .silentFromRecord = 2});
    ASSERT_TRUE(port->Send(loader::EnterFrame("0A")));
    ASSERT_TRUE(loader::EnterAcknowledged(port->Reply()));
    ASSERT_TRUE(line.WaitForMode("0A", sim::Mode::Loader, 1000));
    ASSERT_TRUE(port->Send(loader::LoadFrame(Pcb630, "app")));
    EXPECT_TRUE(loader::LoadReplyAccepted(1, port->Reply()));
    ASSERT_TRUE(port->Send(" %%" + Pcb630 + " :0000000000\r\n"));
    EXPECT_EQ(port->Reply(), "020 OK [1]\r\n");
    ASSERT_TRUE(port->Send(" %%" + Pcb630 + " :00000001FF\r\n"));
    EXPECT_EQ(port->Reply(150), "");
    ASSERT_TRUE(port->Send(loader::RunAppFrame(Pcb630)));
    EXPECT_FALSE(line.WaitForMode("0A", sim::Mode::Application, 150));
    line.SetLoader("0A", {.bootDelayMs = 0, .runAppDelayMs = 0});
    ASSERT_TRUE(port->Send(loader::RunAppFrame(Pcb630)));
    EXPECT_TRUE(line.WaitForMode("0A", sim::Mode::Application, 1000));

    // A line fault on a loader command, keyed by its body.
    line.SetFault("0A", "ver\r\n", sim::Fault::Delay(200).Times(1));
    ASSERT_TRUE(port->Send(loader::EnterFrame("0A")));
    ASSERT_TRUE(loader::EnterAcknowledged(port->Reply()));
    ASSERT_TRUE(line.WaitForMode("0A", sim::Mode::Loader, 1000));
    Clock::time_point sent = Clock::now();
    ASSERT_TRUE(port->Send(loader::VersionFrame(Pcb630)));
    EXPECT_TRUE(loader::MainVersionPasses(1, port->Reply()));
    EXPECT_GE(Clock::now() - sent, 200ms);
}

// A fast upload writes many records before it reads their acknowledgements: the line must keep
// taking frames while its replies wait for the reader.
TYPED_TEST(SimLoaderLines, TakesFramesWhileAcknowledgementsWait) {
    TypeParam line;
    auto port = ReadyForRecords(line);
    ASSERT_TRUE(port);

    // 12,000 records of 16 bytes: some 700 kB of frames and 190 kB of acknowledgements, far more
    // than the pseudo-terminal holds either way.
    const int records = 12000;
    std::string frames;
    const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    ASSERT_TRUE(sim::HexRecordValid(record.substr(0, 43)));
    for (int i = 0; i < records; ++i) frames += loader::OnWire(" %%" + Pcb630 + " " + record);
    ASSERT_TRUE(port->Write(frames, 5000)) << "the simulator stopped reading";
    ASSERT_TRUE(line.WaitForFrames(size_t(records) + 2, 10000));
    for (int i = 1; i <= records; ++i) {
        std::string ack = port->Reply(2000);
        ASSERT_EQ(ack, "020 OK [" + std::to_string(i) + "]\r\n");
    }
}

TEST(SimLoader, PacedRepliesLeaveAtLineSpeedAndInOrder) {
    sim::SerialLine line;
    auto port = ReadyForRecords(line);
    ASSERT_TRUE(port);

    const int baud = 9600;
    line.SetBaud(baud);
    const std::string frame = loader::OnWire(" %%" + Pcb630 + " :0000000000\r\n");
    const int count = 10;
    std::string all;
    for (int i = 0; i < count; ++i) all += frame;
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(port->Write(all));
    // The first acknowledgement leaves only after its frame has crossed and it has itself.
    std::string first = port->Reply(3000);
    Clock::duration firstAt = Clock::now() - start;
    ASSERT_EQ(first, "020 OK [1]\r\n");
    auto lineTime = [&](size_t bytes) { return 10 * bytes * 1000ms / baud; };
    EXPECT_GE(firstAt, lineTime(frame.size() + first.size()));
    for (int i = 2; i <= count; ++i)
        ASSERT_EQ(port->Reply(3000), "020 OK [" + std::to_string(i) + "]\r\n");
    Clock::duration took = Clock::now() - start;
    // Frames and replies overlap on the line: the last reply follows the last frame.
    EXPECT_GE(took, lineTime(all.size() + first.size()));
    EXPECT_LT(took, lineTime(all.size() + first.size() * count) + 700ms);
}

}  // namespace
