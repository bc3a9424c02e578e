// One command and its reply against simulated displays, over a pseudo-terminal and over TCP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "link/link_fixture.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "shell/unitiolog.h"
#include "sim/sim.h"

namespace {

using Ms = std::chrono::milliseconds;

// A device that never falls silent: writes to fd as fast as the other side takes it, until
// stopped or until limitMs have passed, so a flush that waits for silence ends only then.
class Chatter {
public:
    Chatter(int fd, int limitMs) : fd_(fd) {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this, limitMs] {
            const std::string noise(4096, '~');
            const auto end = std::chrono::steady_clock::now() + Ms(limitMs);
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                pollfd p{fd_, POLLOUT, 0};
                if (poll(&p, 1, 10) > 0 && write(fd_, noise.data(), noise.size()) < 0 &&
                    errno != EAGAIN)
                    break;
            }
        });
    }
    ~Chatter() {
        stop_ = true;
        thread_.join();
    }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A TCP peer on 127.0.0.1 that accepts one connection and hands its descriptor over.
class TcpPeer {
public:
    TcpPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TcpPeer() {
        if (accepted_ >= 0) close(accepted_);
        close(listener_);
    }
    int Port() const { return port_; }
    // The connection the program made, once it is there.
    int Accept() {
        pollfd p{listener_, POLLIN, 0};
        if (accepted_ < 0 && poll(&p, 1, 2000) > 0) accepted_ = accept(listener_, nullptr, nullptr);
        return accepted_;
    }

private:
    int listener_ = -1;
    int accepted_ = -1;
    int port_ = 0;
};

// A pseudo-terminal whose slave the program opens as its serial port; the test writes to the
// master.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0) close(master_);
    }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

class Transaction : public LinkFixture {
protected:
    // Display 0, address 0A, connected over the pseudo-terminal.
    display& OnSerial() {
        display& d = SerialDisplay(0, "0A", serial.SlavePath(), "19200");
        Select(0);
        EXPECT_TRUE(FormComms->OpenSerial(d.SerialPort, d.Baud));
        d.Connected = true;
        return d;
    }
    // Display 0, address 0A, connected over TCP.
    display& OnTcp() {
        display& d = EthernetDisplay(0, "0A", sim::TcpLine::Address(), std::to_string(tcp.Port()));
        Select(0);
        FormKVR->QuickValidateMode = true;
        EXPECT_TRUE(FormComms->OpenEthernet(d.IPAddress, d.IPPort));
        FormKVR->QuickValidateMode = false;
        d.Connected = true;
        return d;
    }

    sim::SerialLine serial;
    sim::TcpLine tcp;
};

TEST_F(Transaction, WithoutWaitingTheCommandIsSentAndNothingRead) {
    OnSerial();
    serial.AddDisplay({.address = "0A"});
    serial.SetFault("0A", "!?z]", sim::Fault::Silence());
    std::string reply = "untouched";
    EXPECT_TRUE(FormComms->SendCommand(false, nullptr, " [0A!?z]", &reply));
    ASSERT_TRUE(serial.WaitForFrames(1, 5000));
    EXPECT_EQ(serial.Frames()[0].raw, " [0A!?z]");
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(Logged("TRANSMITION", "[0A!?z]"), 1);
    EXPECT_EQ(Logged("SEND_INFORMATION", serial.SlavePath() + " Sent 9 bytes."), 1);
    EXPECT_TRUE(FormKVR->Displays[0].Connected);
}

TEST_F(Transaction, WithoutAnOpenLinkNothingIsSentNorLoggedAsSent) {
    // A display that never opened its link, and displays whose link a time-out released.
    serial.AddDisplay({.address = "0A"});
    tcp.AddDisplay({.address = "0A"});
    const struct {
        const char* name;
        std::function<display&()> place;
    } cases[] = {
        {"serial, never opened",
         [&]() -> display& { return SerialDisplay(0, "0A", serial.SlavePath(), "19200"); }},
        {"serial, released", [&]() -> display& { return OnSerial(); }},
        {"tcp, released", [&]() -> display& { return OnTcp(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display& d = c.place();
        Select(0);
        FormComms->ReleaseDisplayLink(0);
        serial.ClearFrames();
        tcp.ClearFrames();
        prompter->prompts.clear();
        const int errors = Logged("ERROR", "No open link to display 0A: command not sent.");
        for (bool wait : {false, true}) {
            std::string reply = "untouched";
            EXPECT_FALSE(FormComms->SendCommand(wait, nullptr, " [0A!?z]", &reply));
            EXPECT_FALSE(FormComms->CommandWritten());
            EXPECT_EQ(reply, "untouched");
        }
        EXPECT_EQ(Logged("ERROR", "No open link to display 0A: command not sent."), errors + 2);
        EXPECT_EQ(Status(), "No open link to display 0A: command not sent.");
        EXPECT_EQ(Logged("TRANSMITION", "[0A!?z]"), 0);
        EXPECT_EQ(Logged("SEND_INFORMATION", " Sent "), 0);
        EXPECT_TRUE(prompter->prompts.empty());  // a plain failure, not a time-out
        EXPECT_FALSE(d.IsSerial ? serial.WaitForFrames(1, 200) : tcp.WaitForFrames(1, 200));
    }
}

TEST_F(Transaction, ASerialDeviceGoneEndsTheExchangeAtOnce) {
    // Enough attempts that a dead line taken for a silent one would end in the time-out box.
    SetText(FormSettings->EditSerialReadAttempts, "100");
    const struct {
        const char* name;
        bool hangUpFirst;  // else the line dies once the command has arrived
        bool written;
    } cases[] = {
        {"gone before the command", true, false},
        {"gone while the reply is awaited", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SerialLine line;
        line.AddDisplay({.address = "0A"});
        if (!c.hangUpFirst) line.SetFault("0A", "!?z]", sim::Fault::CloseLink());
        display& d = SerialDisplay(0, "0A", line.SlavePath(), "19200");
        Select(0);
        ASSERT_TRUE(FormComms->OpenSerial(d.SerialPort, d.Baud));
        d.Connected = true;
        const int slot = d.SerialSlot;
        const std::string t =
            "Disconnecting from " + line.SlavePath() + " as its serial port has failed.";
        const int logged = Logged("ERROR", t), sent = Logged("TRANSMITION", "[0A!?z]");
        if (c.hangUpFirst) line.HangUp();
        prompter->prompts.clear();
        EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
        EXPECT_EQ(FormComms->CommandWritten(), c.written);
        EXPECT_EQ(Logged("TRANSMITION", "[0A!?z]") - sent, c.written ? 1 : 0);
        EXPECT_FALSE(d.Connected);
        EXPECT_FALSE(FormComms->HoldsLink(0));
        EXPECT_FALSE(FormComms->SerialSlots[size_t(slot)].Open);
        EXPECT_EQ(Logged("ERROR", t) - logged, 1);
        EXPECT_EQ(Status(), "Serial port " + line.SlavePath() + " has failed.");
        ASSERT_EQ(prompter->MessageTexts().size(), 1u);
        EXPECT_EQ(prompter->MessageTexts()[0].rfind(t + "\n", 0), 0u);
        EXPECT_EQ(Logged("INFORMATION", "(t2)"), 0);  // no empty reads waited out
    }
}

TEST_F(Transaction, CompletionRulesOverThePseudoTerminal) {
    display& d = OnSerial();
    const struct {
        const char* name;
        std::string replyEnd;
        bool loader;
        sim::Fault fault;
        bool ok;
        std::string leftover = {};  // bytes of a late answer to the command before
    } cases[] = {
        {"ends with ]", "]", false, {}, true},
        {"ends with NUL", std::string(1, '\0'), false, {}, true},
        {"CR LF outside the loader", "\r\n", false, {}, false},
        {"CR LF in the loader", "\r\n", true, {}, true},
        {"LF in the loader", "\n", true, {}, true},
        {"] in the loader", "]", true, {}, false},
        // Far more reads than the 8 attempts, but none of them empty.
        {"one byte at a time", "]", false, sim::Fault::ByteByByte(8), true},
        // The bytes of a late answer still arrive after the previous reply completed.
        {"late answer flushed first", "]", false, {}, true, "junk]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serial.AddDisplay({.address = "0A", .replyEnd = c.replyEnd});
        serial.ClearFaults();
        serial.SetFault("0A", "!?z]", c.fault);
        FormKVR->LoaderModeActive = c.loader;
        d.Connected = true;
        if (FormComms->SerialSlots[0].PortName.empty()) FormComms->OpenSerial(d.SerialPort, d.Baud);
        if (!c.leftover.empty()) {
            serial.SetFault("0A", "!?v]", sim::Fault::Late(c.leftover).Times(1));
            ASSERT_TRUE(FormComms->SendCommand(true, nullptr, " [0A!?v]", nullptr));
        }
        std::string reply;
        EXPECT_EQ(FormComms->SendCommand(true, nullptr, " [0A!?z]", &reply), c.ok);
        if (c.ok) {
            std::string want = sim::BuildReply({.address = "0A", .replyEnd = c.replyEnd}, "!?z]");
            EXPECT_EQ(reply, want.substr(0, want.find('\0')));
            EXPECT_EQ(Status(),
                      std::to_string(want.size()) + " bytes received from " + serial.SlavePath());
        }
        EXPECT_EQ(d.Connected, c.ok);
    }
    FormKVR->LoaderModeActive = false;
}

// Records what the status bar showed, and under which cursor, each time it was painted.
class PaintWatch : public QObject {
public:
    struct Paint {
        std::string text;
        bool waitCursor;
    };
    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const QCursor* c = QApplication::overrideCursor();
            paints.push_back({StdL1(FormKVR->StatusBarMain->currentMessage()),
                              c && c->shape() == Qt::WaitCursor});
        }
        return QObject::eventFilter(o, e);
    }
};

TEST_F(Transaction, TheWindowShowsTheWaitAndTheStatusOnEveryPath) {
    display& d = OnSerial();
    serial.AddDisplay({.address = "0A"});
    FormKVR->show();
    PumpUntil([] { return false; }, 100);
    PaintWatch watch;
    FormKVR->StatusBarMain->installEventFilter(&watch);
    // Whether the wait cursor was still up when the reply was reported, inside the exchange.
    std::vector<PaintWatch::Paint> messages;
    auto conn = QObject::connect(
        FormKVR->StatusBarMain, &QStatusBar::messageChanged, [&](const QString& m) {
            messages.push_back({StdL1(m), QApplication::overrideCursor() != nullptr});
        });
    const struct {
        const char* name;
        sim::Fault fault;
        std::string readDelay;
        bool ok;
    } cases[] = {
        {"answered", {}, "0", true},
        {"read refused", {}, "x", false},
        {"silent", sim::Fault::Silence(), "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serial.SetFault("0A", "!?z]", c.fault);
        SetText(FormSettings->EditSerialReadDelay, c.readDelay);
        d.Connected = true;
        if (FormComms->SerialSlots[0].PortName.empty()) FormComms->OpenSerial(d.SerialPort, d.Baud);
        prompter->prompts.clear();
        watch.paints.clear();
        FormKVR->StatusBarMain->showMessage("Asking the display.");
        EXPECT_EQ(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr), c.ok);
        // Painted before the exchange, with no chance for the event loop to do it.
        ASSERT_FALSE(watch.paints.empty());
        EXPECT_EQ(watch.paints.front().text, "Asking the display.");
        EXPECT_TRUE(watch.paints.front().waitCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        for (const Prompt& p : prompter->prompts) EXPECT_FALSE(p.waitCursor) << p.text;
        if (c.ok) {
            ASSERT_FALSE(messages.empty());
            EXPECT_NE(messages.back().text.find(" bytes received from "), std::string::npos);
            EXPECT_TRUE(messages.back().waitCursor);
        }
    }
    QObject::disconnect(conn);
    EXPECT_EQ(prompter->prompts.size(), 1u);  // the time-out box, under the normal cursor
    FormKVR->StatusBarMain->removeEventFilter(&watch);
}

TEST_F(Transaction, ReplyGoesToTheMemoLineByLine) {
    OnTcp();
    tcp.AddDisplay({.address = "0A", .replies = {{"!??]", "a=1:\r\nb=2:"}}});
    QPlainTextEdit memo;
    memo.setPlainText("old");
    ASSERT_TRUE(FormComms->SendCommand(true, &memo, " [0A!??]", nullptr));
    EXPECT_EQ(memo.document()->blockCount(), 2);
    EXPECT_TRUE(memo.toPlainText().endsWith("b=2:]"));
    EXPECT_EQ(Logged("REPLY", "b=2:]"), 1);
}

TEST_F(Transaction, SilentSerialDisplayTimesOutAndReleasesItsPort) {
    display& d = OnSerial();
    serial.AddDisplay({.address = "0A"});
    serial.SetFault("0A", "!?z]", sim::Fault::Silence());
    const int slot = d.SerialSlot;
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));

    const std::string name = serial.SlavePath();
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from " + name);
    EXPECT_EQ(Logged("INFORMATION", "Unexpected delay in communication (t2). Please wait."), 1);
    const std::string t = "Disconnecting from " + name + " as it has not replied.";
    EXPECT_EQ(Logged("ERROR", t), 1);
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_EQ(prompter->MessageTexts()[0],
              t + "\nIf address, port and speed are correct the display may have timed-out or "
                  "may be in Loader mode. \n\nPlease reconnect and try again or recover display.");
    EXPECT_EQ(prompter->prompts[0].icon, platform::MsgIcon::Warning);
    EXPECT_FALSE(d.Connected);
    // The port is not left open at its old speed.
    EXPECT_FALSE(FormComms->SerialSlots[size_t(slot)].Open);
    FormComms->ReleaseDisplayLink(0);
    EXPECT_EQ(Logged("ERROR", "Unconnected Serial port"), 0);
}

TEST_F(Transaction, SilentTcpDisplayTimesOutAndReleasesItsSocket) {
    display& d = OnTcp();
    tcp.AddDisplay({.address = "0A"});
    tcp.SetFault("0A", "!?z]", sim::Fault::Silence());
    SetText(FormSettings->EditIPreadAttempts, "3");
    const int slot = d.SocketSlot;
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from 127.0.0.1");
    EXPECT_EQ(Logged("INFORMATION", "(t2)"), 0);  // fewer than eight attempts
    EXPECT_FALSE(d.Connected);
    EXPECT_EQ(FormComms->SocketSlots[size_t(slot)].Socket, -1);
    EXPECT_TRUE(PumpUntil([&] { return tcp.OpenCount() == 0; }, 5000));
}

TEST_F(Transaction, OverTcpTheReplyIsTakenWhenItArrivesAndSilenceStillCostsTheDelay) {
    OnTcp();
    tcp.AddDisplay({.address = "0A"});
    // A delay no answered exchange may come near, however loaded the machine.
    SetText(FormSettings->EditIPreadDelay, "3000");
    SetText(FormSettings->EditIPreadAttempts, "2");
    const struct {
        const char* name;
        sim::Fault fault;
    } answered[] = {
        {"whole", {}},
        {"in three pieces", sim::Fault::Pieces(3)},
        {"stale input waiting before", {}},
    };
    for (const auto& c : answered) {
        SCOPED_TRACE(c.name);
        tcp.SetFault("0A", "!?z]", c.fault);
        if (c.name == std::string("stale input waiting before")) {
            tcp.Inject("old]");
            QThread::msleep(200);  // arrived: the flush takes it off
        }
        std::string reply;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(FormComms->SendCommand(true, nullptr, " [0A!?z]", &reply));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, Ms(2500));
        EXPECT_EQ(reply.substr(0, 9), " [R0A!?z ");
    }
    // Silence is still given its two waits of the delay per attempt before the time-out.
    SetText(FormSettings->EditIPreadDelay, "300");
    tcp.SetFault("0A", "!?z]", sim::Fault::Silence());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(2 * 2 * 300 - 50));
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from 127.0.0.1");
}

TEST_F(Transaction, AReplyLongerThanTheBufferEndsAsATimeOut) {
    OnTcp();
    tcp.AddDisplay({.address = "0A"});
    tcp.SetFault("0A", "!?z]", sim::Fault::Garbage(std::string(40000, 'x')));
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_EQ(ReplyLength, linkrules::ReplyBufferSize - 1);
    EXPECT_EQ(ReplyBuffer[linkrules::ReplyBufferSize - 1], '\0');
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from 127.0.0.1");
}

TEST_F(Transaction, TcpSendFailsOnAClosedConnection) {
    OnTcp();
    tcp.AddDisplay({.address = "0A"});
    const int sock = FormComms->SocketSlots[0].Socket;
    tcp.CloseConnections();
    ASSERT_TRUE(PumpUntil([&] { return tcp.OpenCount() == 0; }, 5000));
    // The first send may still be taken by the kernel; a later one meets the reset.
    bool sent = true;
    for (int i = 0; i < 50 && sent; ++i) {
        sent = FormComms->SendCommand(false, nullptr, " [0A!?z]", nullptr);
        if (sent) QThread::msleep(20);
    }
    EXPECT_FALSE(sent);
    const std::string prefix =
        "Socket:" + std::to_string(sock) + "/127.0.0.1/" + std::to_string(tcp.Port());
    EXPECT_EQ(Logged("SEND_ERROR", prefix + " Send failed. See log."), 1);
}

}  // namespace

namespace {

TEST_F(Transaction, AFailedCheckForWaitingBytesIsAClearFailure) {
    OnTcp();
    tcp.AddDisplay({.address = "0A"});
    // The socket's number now names something that cannot say how many bytes wait.
    const int sock = FormComms->SocketSlots[0].Socket;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, sock), sock);
    close(null);
    EXPECT_FALSE(FormComms->FlushEthernet());
    const std::string prefix =
        "Socket:" + std::to_string(sock) + "/127.0.0.1/" + std::to_string(tcp.Port());
    EXPECT_EQ(Logged("FLUSH_ERROR", prefix + " Clear failed. See log."), 1);
    EXPECT_EQ(Logged("FLUSH_ERROR", "Receive failed"), 0);
}

}  // namespace

namespace {

TEST_F(Transaction, ASerialFlushEndsInTimeOnALineThatNeverFallsSilent) {
    platform::SetTimeScale(1.0);  // the bound is a wait, which a scaled clock would shrink
    const auto now = [] { return std::chrono::steady_clock::now(); };
    Pty pty;
    display& d = SerialDisplay(0, "0A", pty.SlavePath(), "19200");
    Select(0);
    ASSERT_TRUE(FormComms->OpenSerial(d.SerialPort, d.Baud));
    d.Connected = true;
    // Long enough that a flush waiting for silence is caught out, short enough to end.
    Chatter chatter(pty.Master(), 5000);
    auto t0 = now();
    EXPECT_TRUE(FormComms->FlushSerial());
    EXPECT_LT(now() - t0, Ms(1000));

    // The exchange reads the noise until its buffer is full, and gives the display up.
    t0 = now();
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_LT(now() - t0, Ms(2000));
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from " + pty.SlavePath());
    EXPECT_FALSE(d.Connected);
    EXPECT_EQ(prompter->MessageTexts().size(), 1u);
}

TEST_F(Transaction, AnEthernetFlushLeavesAFloodAfterAFewReceives) {
    TcpPeer peer;
    display& d = EthernetDisplay(0, "0A", "127.0.0.1", std::to_string(peer.Port()));
    Select(0);
    FormKVR->QuickValidateMode = true;
    ASSERT_TRUE(FormComms->OpenEthernet(d.IPAddress, d.IPPort));
    FormKVR->QuickValidateMode = false;
    d.Connected = true;
    const int sock = FormComms->SocketSlots[size_t(d.SocketSlot)].Socket;
    // Room for far more than a few receives take, whatever the system's default.
    const int room = 1 << 20;
    ASSERT_EQ(setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
    {
        // A peer that sends faster than it is read, until the socket holds far more than a few
        // receives take. It stops then, so a flush that reads until the socket is empty takes
        // everything and leaves nothing behind.
        Chatter chatter(peer.Accept(), 5000);
        ASSERT_TRUE(PumpUntil(
            [&] { return platform::SocketBytesWaiting(sock) > 16 * linkrules::ReplyBufferSize; },
            3000));
    }
    EXPECT_TRUE(FormComms->FlushEthernet());
    EXPECT_GT(platform::SocketBytesWaiting(sock), 0);

    // The exchange reads the rest until its buffer is full, and gives the display up.
    EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
    EXPECT_EQ(Status(), "Timed-out waiting for a reply from 127.0.0.1");
    EXPECT_FALSE(d.Connected);
}

TEST_F(Transaction, ATerminatorArrivingAfterItsReplyIsNotTheNextReply) {
    // Each question's answer differs from the others, so an answer moved down one is seen.
    const sim::SimDisplay shown{.address = "0A",
                                .serialNumber = "91B000000007",
                                .width = 128,
                                .height = 32,
                                .brightness = 42,
                                .date = "3241218"};
    const std::string nul(1, '\0');
    const struct {
        const char* name;
        bool serialLine;
        std::string replyEnd;
        sim::Fault fault;
    } cases[] = {
        {"tcp, the NUL in a later packet", false, "]", sim::Fault::Late(nul)},
        {"tcp, byte by byte", false, "]" + nul, sim::Fault::ByteByByte(5)},
        // Later than the serial flush waits for silence.
        {"serial, the NUL after the flush", true, "]", sim::Fault::Late(nul, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Line& line = c.serialLine ? static_cast<sim::Line&>(serial) : tcp;
        sim::SimDisplay sd = shown;
        sd.replyEnd = c.replyEnd;
        line.AddDisplay(sd);
        line.ClearFaults();
        for (const char* body : {"!?n]", "!?b]", "!?d]", "!?z]"})
            line.SetFault("0A", body, c.fault);
        // A short reply is still a reply.
        sim::Fault shortReply = c.fault;
        shortReply.garbage = "5]";
        line.SetFault("0A", "!?j]", shortReply);
        display& d = c.serialLine ? OnSerial() : OnTcp();
        for (const std::string body : {"!?n]", "!?b]", "!?j]", "!?d]", "!?z]", "!?n]"}) {
            SCOPED_TRACE(body);
            std::string want = body == "!?j]" ? "5]" : sim::BuildReply(sd, body);
            want = want.substr(0, want.find('\0'));
            std::string reply;
            EXPECT_TRUE(FormComms->SendCommand(true, nullptr, (" [0A" + body).c_str(), &reply));
            EXPECT_EQ(reply, want);
        }
        EXPECT_TRUE(d.Connected);
        FormComms->ReleaseDisplayLink(0);
    }
}

}  // namespace
