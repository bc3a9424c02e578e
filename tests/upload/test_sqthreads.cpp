#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "sequenced_fixture.h"
#include "shell/unitlog.h"
#include "upload/sqqueue.h"
#include "upload/threadsqcontrolloader.h"
#include "upload/threadsqupload.h"

namespace {

// A loader command that notes whether it closes the link before it frees the loader: once
// LoaderBusy falls, the window may open the next display's link into the same record.
class WatchedLoader : public SQcontrolLoader {
public:
    using SQcontrolLoader::SQcontrolLoader;
    std::atomic<bool> closedWhileBusy{false};

protected:
    void CloseLink() override {
        closedWhileBusy = queue_->LoaderBusy.load();
        SQcontrolLoader::CloseLink();
    }
};

// One queue's link to a simulated line and its threads run to their end.
class QueueThreads : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        platform::SetTimeScale(0.01);
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetTimeScale(1.0);
    }

    static sim::SimDisplay Display(const std::string& serial) {
        sim::SimDisplay d{.address = "0A", .serialNumber = serial};
        d.loader.bootDelayMs = 5;
        d.loader.runAppDelayMs = 5;
        return d;
    }
    void OpenSerial(sim::SerialLine& line) {
        ASSERT_TRUE(queue->Port.Open(line.SlavePath()));
        ASSERT_TRUE(queue->Port.Configure("19200"));
        queue->PortOpen = true;
        serial = true;
    }
    void ConnectTcp(sim::TcpLine& line) {
        int s = platform::SocketCreate();
        ASSERT_GE(s, 0);
        ASSERT_TRUE(platform::SocketConnect(s, "127.0.0.1", line.Port(), 1000));
        queue->Socket = s;
        queue->Connected = true;
        serial = false;
    }

    // A display on a serial line or over TCP, its loader started and expecting a module.
    std::unique_ptr<sim::Line> LoadingDisplay(bool overTcp, const sim::SimDisplay& d) {
        std::unique_ptr<sim::Line> line;
        if (overTcp) {
            auto tcp = std::make_unique<sim::TcpLine>();
            tcp->AddDisplay(d);
            ConnectTcp(*tcp);
            line = std::move(tcp);
        } else {
            auto port = std::make_unique<sim::SerialLine>();
            port->AddDisplay(d);
            OpenSerial(*port);
            line = std::move(port);
        }
        EXPECT_TRUE(Command("start"));
        EXPECT_TRUE(Command("load"));
        return line;
    }
    // Closes what the threads left open, for the next case.
    void DropLink() {
        queue->Port.Close();
        queue->PortOpen = false;
        if (queue->Socket.load() >= 0) platform::SocketClose(queue->Socket.load());
        queue->Socket = -1;
        queue->Connected = false;
    }

    // Runs one loader command to its end; answers LoaderResult. The loader's answer gets the
    // fixture's answer budget unless the case gives its own number of attempts (a silent loader).
    bool Command(const std::string& word, bool closeAfter = false, int module = 2,
                 int attempts = 0) {
        auto thread = std::make_unique<WatchedLoader>(queue);
        thread->Command = word;
        thread->Address = "0A";
        thread->IsSerial = serial;
        thread->CloseLinkAfter = closeAfter;
        thread->BootDelay = 3000;
        thread->ReadAttempts = attempts > 0 ? attempts : AnswerAttempts();
        thread->ReadDelay = ReadDelayMs();
        thread->IpReadDelay = 5;
        thread->ModuleCode = module;
        queue->LoaderBusy = true;
        queue->LoaderResult = false;
        thread->Start();
        thread->Join();
        linkClosedWhileBusy = thread->closedWhileBusy;
        return queue->LoaderResult.load();
    }

    // A loader command's thread with the fixture's settings, not yet started.
    std::unique_ptr<SQcontrolLoader> LoaderThread(const std::string& word, int queueIndex = 0) {
        auto thread = std::make_unique<SQcontrolLoader>(queue);
        thread->QueueIndex = queueIndex;
        thread->Command = word;
        thread->Address = "0A";
        thread->IsSerial = serial;
        thread->BootDelay = 3000;
        thread->ReadAttempts = 12;
        thread->ReadDelay = ReadDelayMs();
        thread->IpReadDelay = 5;
        thread->ModuleCode = 2;
        queue->LoaderBusy = true;
        queue->LoaderResult = false;
        return thread;
    }

    // A transfer's thread with the fixture's settings, not yet started.
    std::unique_ptr<SQupLoad> UploadThread(const std::string& path, bool fast = false,
                                           int attempts = 40) {
        auto thread = std::make_unique<SQupLoad>(queue);
        thread->SerialNumber = queue->SerialNumber();
        thread->FilePath = path;
        thread->IsSerial = serial;
        thread->ReadAttempts = attempts;
        thread->ReadDelay = ReadDelayMs();
        thread->IpReadDelay = 5;
        thread->FastLoad = fast;
        queue->TransferDone = false;
        return thread;
    }

    bool Transfer(const std::string& path, bool fast = false) {
        return Run(UploadThread(path, fast, AnswerAttempts()));
    }
    bool Run(std::unique_ptr<SQupLoad> thread) {
        thread->Start();
        thread->Join();
        EXPECT_TRUE(queue->TransferDone.load());
        return queue->TransferResult.load();
    }

    // A serial read waits up to 50 ms of its own; a socket read only the delay, which the scaled
    // clock shortens a hundredfold.
    int ReadDelayMs() const { return serial ? 5 : 1000; }
    // Where the wait is not what a case is about, an answer gets about five seconds of real time:
    // a loaded machine may keep the simulator from its line for a good part of a second. An
    // answer that comes is taken at once, so only a silent loader costs the whole budget.
    int AnswerAttempts() const { return serial ? 100 : 500; }

    bool Logged(const std::string& text) const {
        for (const std::string& line : FormLog->Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<sq::QueueShared> queue = std::make_shared<sq::QueueShared>();
    bool serial = true;
    // Whether the last command closed the queue's link while it still held the loader busy.
    bool linkClosedWhileBusy = false;
};

bool SentBody(const sim::Line& line, const std::string& body) {
    for (const sim::Frame& f : line.Frames())
        if (f.body == body) return true;
    return false;
}

}  // namespace

TEST_F(QueueThreads, StartRefusesShortAndUnknownSerialNumbersAndOldLoaders) {
    struct Case {
        const char* name;
        std::string serial;        // of the display
        std::string identifyData;  // "" = the serial number
        std::string version;
        bool result;
        const char* logged;
        int kind;
    };
    const Case cases[] = {
        {"short reply", "91B000000001", "91B00", "2.01", false, " invalid serial number.", -1},
        {"unknown prefix", "XYZ000000001", "", "2.01", false, " PCBtype NULL.", -1},
        {"version 2.00", "91B000000001", "", "2.00", false, " Loader Mode failed.", 1},
        {"version 1.99", "91B000000001", "", "1.99", false, " Loader Mode failed.", 1},
        {"version 2.01", "91B000000001", "", "2.01", true, " Loader Mode Established.", 1},
        {"PCB410 loader", "AAC000000002", "", "3.00", true, " Application Loader:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SerialLine line;
        sim::SimDisplay d = Display(c.serial);
        d.loader.version = c.version;
        if (!c.identifyData.empty()) d.replies["!?n]"] = c.identifyData;
        line.AddDisplay(d);
        OpenSerial(line);
        EXPECT_EQ(Command("start"), c.result);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(queue->LoaderKind.load(), c.kind);
        // No request to enter the loader without a usable serial number.
        EXPECT_EQ(SentBody(line, "!zz]"), c.kind != -1);
        queue->Port.Close();
    }
}

TEST_F(QueueThreads, LoadTransferAndBurnPerBoardFamily) {
    const std::string file = HexFile(20, 3);
    folder->WriteFile("app.hex", file);
    for (const char* serialNumber : {"91B000000001", "AAC000000002"}) {
        SCOPED_TRACE(serialNumber);
        sim::SerialLine line;
        line.AddDisplay(Display(serialNumber));
        OpenSerial(line);
        ASSERT_TRUE(Command("start"));
        EXPECT_EQ(queue->SerialNumber(), serialNumber);
        EXPECT_TRUE(Command("load", false, 2));
        EXPECT_TRUE(Transfer(folder->Path() + "app.hex"));
        EXPECT_EQ(queue->LinesSent.load(), 21);
        EXPECT_TRUE(Command("burn", false, 2));
        sim::LoaderSession session;
        ASSERT_TRUE(line.GetLoader("0A", &session));
        EXPECT_EQ(session.burnt["app"].bytes, sim::HexImage(sim::HexRecords(file)));
        queue->LinesSent = 0;
        queue->Port.Close();
    }
}

TEST_F(QueueThreads, RefusedLoadAndFailedRecordAreFailures) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    sim::TcpLine line;
    sim::SimDisplay d = Display("91B000000001");
    d.loader.refuseLoad = true;
    line.AddDisplay(d);
    ConnectTcp(line);
    ASSERT_TRUE(Command("start"));
    EXPECT_FALSE(Command("load"));
    EXPECT_TRUE(Logged(" Expecting Hex error. Reply:002 ERR Load refused"));

    d.loader.refuseLoad = false;
    d.loader.failRecord = 4;
    line.SetLoader("0A", d.loader);
    ASSERT_TRUE(Command("load"));
    EXPECT_FALSE(Transfer(folder->Path() + "m.hex"));
    EXPECT_TRUE(Logged("Queue: 1 upload failed: 022"));
    EXPECT_TRUE(Logged("Queue: 1 LOAD FAILURE."));
    // Nothing after the failed record was sent.
    EXPECT_EQ(queue->LinesSent.load(), 4);
}

TEST_F(QueueThreads, FastLoadOverTcpAndALoaderThatDropsTheLeadingZero) {
    const std::string file = HexFile(320, 9);
    folder->WriteFile("big.hex", file);
    sim::TcpLine line;
    sim::SimDisplay d = Display("91B000000001");
    d.loader.dropLeadingZero = true;
    line.AddDisplay(d);
    ConnectTcp(line);
    ASSERT_TRUE(Command("start"));
    ASSERT_TRUE(Command("load", false, 5));
    line.ClearFrames();
    // A clock slow enough that the pauses below stand out from a loaded machine's delays in
    // reading the frames.
    platform::SetTimeScale(0.1);
    EXPECT_TRUE(Transfer(folder->Path() + "big.hex", true));
    const double scale = platform::TimeScale() * 0.7;
    platform::SetTimeScale(0.01);
    EXPECT_TRUE(Logged("Queue: 1 Lost leading zero repaired."));
    // Over TCP the last three records wait 1, 2 and 2 s (scaled) before they go out.
    std::vector<sim::Frame> records;
    for (const sim::Frame& f : line.Frames())
        if (!f.body.empty() && f.body[0] == ':') records.push_back(f);
    ASSERT_EQ(records.size(), 321u);
    auto gapBefore = [&](size_t index) {
        return std::chrono::duration<double, std::milli>(records[index].at - records[index - 1].at)
            .count();
    };
    EXPECT_GE(gapBefore(318), 1000 * scale);
    EXPECT_GE(gapBefore(319), 2000 * scale);
    EXPECT_GE(gapBefore(320), 2000 * scale);
    ASSERT_TRUE(Command("burn", false, 5));
    sim::LoaderSession session;
    ASSERT_TRUE(line.GetLoader("0A", &session));
    EXPECT_EQ(session.burnt["usr1"].bytes, sim::HexImage(sim::HexRecords(file)));
}

// A loader behind a serial line's pace answers a fast block record by record: a read that brings
// a newer acknowledgement (or more of a line) shows the loader at work and spends no attempt,
// however few the attempts. Old acknowledgements repeated without end do spend them.
TEST_F(QueueThreads, FastLoadSpendsAttemptsOnlyWhileTheLoaderMakesNoHeadway) {
    const std::string file = HexFile(60, 3);
    folder->WriteFile("paced.hex", file);
    {
        SCOPED_TRACE("paced");
        sim::TcpLine line;
        line.AddDisplay(Display("91B000000001"));
        ConnectTcp(line);
        ASSERT_TRUE(Command("start"));
        ASSERT_TRUE(Command("load", false, 5));
        line.SetBaud(19200);  // about 23 ms a record: a read for nearly every acknowledgement
        EXPECT_TRUE(Run(UploadThread(folder->Path() + "paced.hex", true, 16)));
        EXPECT_FALSE(Logged("Attempts to get valid data exceeded."));
        line.SetBaud(0);
        ASSERT_TRUE(Command("burn", false, 5));
        sim::LoaderSession session;
        ASSERT_TRUE(line.GetLoader("0A", &session));
        EXPECT_EQ(session.burnt["usr1"].bytes, sim::HexImage(sim::HexRecords(file)));
        DropLink();
    }
    {
        SCOPED_TRACE("chattering");
        sim::TcpLine line;
        sim::SimDisplay d = Display("91B000000001");
        d.loader.silentFromRecord = 3;
        line.AddDisplay(d);
        ConnectTcp(line);
        ASSERT_TRUE(Command("start"));
        ASSERT_TRUE(Command("load", false, 5));
        std::atomic<bool> chatter{true};
        std::thread noise([&] {
            while (chatter) {
                line.Inject("020 OK [1]\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // A transfer that never gives up is stopped after a while, and fails the test.
        auto thread = UploadThread(folder->Path() + "paced.hex", true, 16);
        std::atomic<bool> ended{false};
        std::thread watchdog([&, upload = thread.get()] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ended && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended) upload->Terminate();
        });
        thread->Start();
        thread->Join();
        ended = true;
        watchdog.join();
        EXPECT_TRUE(queue->TransferDone.load());
        EXPECT_FALSE(queue->TransferResult.load());
        chatter = false;
        noise.join();
        EXPECT_TRUE(Logged("Attempts to get valid data exceeded."));
        DropLink();
    }
}

// With fast load records go out unanswered up to the next reply point: a loader that falls
// silent after the first record shows where the thread first waits.
TEST_F(QueueThreads, FastLoadWaitsOnlyAtItsReplyPoints) {
    folder->WriteFile("big.hex", HexFile(320, 9));
    struct Case {
        const char* name;
        bool overTcp;
        bool fast;
        int xonLim;
        int sentBeforeTheWait;
    };
    const Case cases[] = {
        {"tcp, every 151st", true, true, -1, 151},
        {"tcp, acknowledged", true, false, -1, 2},
        {"serial, XON limit 2048: every 75th", false, true, 2048, 75},
        {"serial, XON limit above 4096: every 151st", false, true, 8192, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDisplay d = Display("91B000000001");
        std::unique_ptr<sim::Line> line = LoadingDisplay(c.overTcp, d);
        d.loader.silentFromRecord = 2;
        line->SetLoader("0A", d.loader);
        queue->LinesSent = 0;
        auto thread = UploadThread(folder->Path() + "big.hex", c.fast, 8);
        thread->XonLim = c.xonLim;
        EXPECT_FALSE(Run(std::move(thread)));
        EXPECT_EQ(queue->LinesSent.load(), c.sentBeforeTheWait);
        DropLink();
    }
}

TEST_F(QueueThreads, SilentLoaderStopAndAbortEndAndStopClosesTheLinkFirst) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    for (bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "tcp" : "serial");
        sim::SimDisplay d = Display("91B000000001");
        std::unique_ptr<sim::Line> line = LoadingDisplay(overTcp, d);
        d.loader.silentFromRecord = 3;
        line->SetLoader("0A", d.loader);
        EXPECT_FALSE(Run(UploadThread(folder->Path() + "m.hex", false, 40)));
        EXPECT_TRUE(Logged(" Validate replies failed."));
        EXPECT_FALSE(Command("abort", false, 2, 12));
        EXPECT_TRUE(Logged(" Read Attempts Exceeded."));
        // abort keeps the link
        EXPECT_TRUE(overTcp ? queue->Socket.load() >= 0 : queue->Port.IsOpen());
        EXPECT_TRUE(Command("stop", true));  // nothing awaited: the send is the result
        EXPECT_TRUE(linkClosedWhileBusy);
        EXPECT_FALSE(queue->PortOpen.load());
        EXPECT_EQ(queue->Socket.load(), -1);
        EXPECT_FALSE(queue->Connected.load());
    }
}

TEST_F(QueueThreads, ARefusedTransmitIsAFailure) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    for (bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "tcp" : "serial");
        auto serialLine = std::make_unique<sim::SerialLine>();
        sim::TcpLine tcpLine;
        sim::Line& line = overTcp ? static_cast<sim::Line&>(tcpLine) : *serialLine;
        line.AddDisplay(Display("91B000000001"));
        if (overTcp) {
            ConnectTcp(tcpLine);
        } else {
            OpenSerial(*serialLine);
        }
        ASSERT_TRUE(Command("start"));
        ASSERT_TRUE(Command("load"));
        // The line goes away under the threads while the queue's record still holds it open.
        if (overTcp) {
            platform::SocketShutdown(queue->Socket.load());
        } else {
            serialLine.reset();
        }
        queue->LinesSent = 0;
        EXPECT_FALSE(Transfer(folder->Path() + "m.hex"));
        EXPECT_EQ(queue->LinesSent.load(), 1);  // nothing after the refused record
        EXPECT_TRUE(Logged("Queue: 1 SendCommand failed."));
        // 'stop' awaits no reply: the refused send is its only result.
        EXPECT_FALSE(Command("stop", true));
        EXPECT_TRUE(Logged(overTcp ? " Send failed. See log." : " TransmitCommChar failed."));
        EXPECT_FALSE(queue->Port.IsOpen());
        EXPECT_EQ(queue->Socket.load(), -1);
    }
}

TEST(QueueLink, SocketZeroIsALink) {
    sq::QueueShared shared;
    shared.Socket = 0;
    EXPECT_TRUE(sq::QueueIo(shared, false).HasLink());
    shared.Socket = -1;
    EXPECT_FALSE(sq::QueueIo(shared, false).HasLink());
}

// A display that stops answering holds its queue for what the read settings allow: attempts x
// delay, and on a serial line each read's own bound besides; not for a delay that grows on every
// empty read, and not less either (a serial read that finds nothing still waits out its bound).
TEST_F(QueueThreads, ASilentLoaderIsGivenUpWithinTheReadSettings) {
    // What a loaded machine may add, on the scaled clock (300 ms of real time).
    constexpr int64_t kSlack = 30000;
    folder->WriteFile("m.hex", HexFile(10, 1));
    struct Case {
        const char* name;
        bool overTcp;
        int attempts, delay;
    };
    const Case cases[] = {{"tcp", true, 1024, 25}, {"serial", false, 16, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDisplay d = Display("91B000000001");
        std::unique_ptr<sim::Line> line = LoadingDisplay(c.overTcp, d);
        d.loader.silentFromRecord = 1;
        line->SetLoader("0A", d.loader);
        // The pauses, and a serial read's 50 ms of real time after each.
        const int64_t readBound = c.overTcp ? 0 : int64_t(50 / platform::TimeScale());
        const int64_t allowed = int64_t(c.attempts) * (c.delay + readBound);

        auto upload = UploadThread(folder->Path() + "m.hex", false, c.attempts);
        upload->ReadDelay = c.delay;
        int64_t start = platform::TickCount();
        EXPECT_FALSE(Run(std::move(upload)));
        // A flush of the silent link: one read on a serial line, one delay on a socket.
        const int64_t flush = c.overTcp ? 5 : readBound;
        // Less the pause before the transfer and the flushes before and after it.
        int64_t took = platform::TickCount() - start - 2000 - 2 * flush;
        EXPECT_GE(took, allowed * 95 / 100);
        EXPECT_LE(took, allowed + kSlack);
        EXPECT_TRUE(Logged("Queue: 1 Attempts to get valid data exceeded."));

        auto abort = LoaderThread("abort");
        abort->ReadAttempts = c.attempts;
        abort->ReadDelay = c.delay;
        start = platform::TickCount();
        abort->Start();
        abort->Join();
        took = platform::TickCount() - start - flush;
        EXPECT_FALSE(queue->LoaderResult.load());
        EXPECT_GE(took, allowed * 95 / 100);
        EXPECT_LE(took, allowed + kSlack);
        EXPECT_TRUE(Logged("Queue: 1 Read Attempts Exceeded."));
        DropLink();
    }
}

// A reply is taken as soon as it arrives, on a socket and on a serial line alike: the read delay
// bounds the wait, it is not slept out (it once was, for every record of an acknowledged
// transfer).
TEST_F(QueueThreads, ReadsTakeTheReplyAsItArrives) {
    constexpr int kDelay = 50000;  // 500 ms of real time on the scaled clock
    folder->WriteFile("m.hex", HexFile(9, 1));
    for (bool overTcp : {true, false}) {
        SCOPED_TRACE(overTcp ? "tcp" : "serial");
        std::unique_ptr<sim::Line> line;
        if (overTcp) {
            auto tcp = std::make_unique<sim::TcpLine>();
            tcp->AddDisplay(Display("91B000000001"));
            ConnectTcp(*tcp);
            line = std::move(tcp);
        } else {
            auto port = std::make_unique<sim::SerialLine>();
            port->AddDisplay(Display("91B000000001"));
            OpenSerial(*port);
            line = std::move(port);
        }
        ASSERT_TRUE(Command("start"));
        auto load = LoaderThread("load");
        load->ReadDelay = kDelay;
        int64_t start = platform::TickCount();
        load->Start();
        load->Join();
        EXPECT_TRUE(queue->LoaderResult.load());
        // Its own pause and its flush, then the reply.
        EXPECT_LT(platform::TickCount() - start, 2000 + kDelay / 2);

        line->ClearFrames();
        auto upload = UploadThread(folder->Path() + "m.hex");
        upload->ReadDelay = kDelay;
        EXPECT_TRUE(Run(std::move(upload)));
        const std::vector<sim::Frame> frames = line->Frames();
        ASSERT_EQ(frames.size(), 10u);
        const double realMs =
            std::chrono::duration<double, std::milli>(frames.back().at - frames.front().at).count();
        EXPECT_LT(realMs, 9 * kDelay * platform::TimeScale() / 2);
        DropLink();
    }
}

namespace {

// The names of the process's threads now, as ps and debuggers show them.
std::set<std::string> ThreadNames() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    return names;
}

bool ThreadNamed(const std::string& name, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    do {
        if (ThreadNames().count(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (clock.elapsed() < timeoutMs);
    return false;
}

}  // namespace

TEST_F(QueueThreads, ThreadsAreNamedByTheirQueue) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    sim::SimDisplay d = Display("91B000000001");
    std::unique_ptr<sim::Line> line = LoadingDisplay(true, d);
    d.loader.silent = true;
    d.loader.silentFromRecord = 1;
    line->SetLoader("0A", d.loader);
    // Both wait on a loader that answers nothing while the names are read.
    auto abort = LoaderThread("abort", 2);
    abort->ReadAttempts = 100000;
    abort->Start();
    EXPECT_TRUE(ThreadNamed("SQctlQ3", 10000));
    abort.reset();
    auto upload = UploadThread(folder->Path() + "m.hex", false, 100000);
    upload->QueueIndex = 3;
    upload->Start();
    EXPECT_TRUE(ThreadNamed("SQupQ4", 10000));
}

// A stop request (Terminate, or the owner destroying the thread) ends a command or a transfer:
// nothing more goes towards the loader, except what returns the display to its application.
TEST_F(QueueThreads, AStopRequestSendsOnlyWhatReturnsTheDisplay) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    const std::string A = "A\r\n", run = "run app\r\n";
    struct Case {
        const char* command;  // "upload" for a transfer
        std::vector<std::string> sent;
        bool result;
    };
    const Case cases[] = {
        {"start", {}, false},   {"load", {}, false},   {"burn", {}, false},
        {"abort", {A}, false},  {"stop", {run}, true}, {"stopA", {A, run}, true},
        {"upload", {A}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim::SerialLine line;
        line.AddDisplay(Display("91B000000001"));
        OpenSerial(line);
        ASSERT_TRUE(Command("start"));
        ASSERT_TRUE(Command("load"));
        line.ClearFrames();
        std::unique_ptr<platform::Worker> thread;
        if (std::string(c.command) == "upload") {
            thread = UploadThread(folder->Path() + "m.hex");
        } else {
            thread = LoaderThread(c.command);
        }
        thread->Terminate();
        thread->Start();
        thread->Join();
        while (line.WaitForFrames(line.Frames().size() + 1, 100)) {
        }
        std::vector<std::string> sent;
        for (const sim::Frame& f : line.Frames()) sent.push_back(f.body);
        EXPECT_EQ(sent, c.sent);
        if (std::string(c.command) == "upload") {
            EXPECT_TRUE(queue->TransferDone.load());
            EXPECT_EQ(queue->TransferResult.load(), c.result);
        } else {
            EXPECT_FALSE(queue->LoaderBusy.load());
            EXPECT_EQ(queue->LoaderResult.load(), c.result);
        }
        queue->Port.Close();
    }
}

// Inside a long wait, on either link, the stop request is seen at once: the owner's join does
// not wait out the pause or the read attempts, and a transfer that stops frees the loader.
TEST_F(QueueThreads, AStopRequestEndsTheLongWaitsAtOnce) {
    folder->WriteFile("m.hex", HexFile(10, 1));
    struct Case {
        const char* name;
        const char* command;   // "upload" for a transfer
        int silentFromRecord;  // the loader hangs from this record on (0: never)
        size_t framesFirst;    // frames the line receives before the wait
        std::string notSent;   // the start of a body that the stop keeps off the line
    };
    const Case cases[] = {
        {"burn, in its pause", "burn", 0, 0, "burn"},
        {"transfer, in its first pause", "upload", 0, 0, ":"},
        {"transfer, waiting for an acknowledgement", "upload", 3, 3, ""},
        {"abort, waiting for its reply", "abort", 0, 1, ""},
    };
    for (bool overTcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overTcp ? ", tcp" : ", serial"));
            sim::SimDisplay d = Display("91B000000001");
            std::unique_ptr<sim::Line> line = LoadingDisplay(overTcp, d);
            d.loader.silent = std::string(c.command) == "abort";
            d.loader.silentFromRecord = c.silentFromRecord;
            line->SetLoader("0A", d.loader);
            line->ClearFrames();
            // Real time: every wait here would last seconds.
            platform::SetTimeScale(1.0);
            const bool upload = std::string(c.command) == "upload";
            std::unique_ptr<platform::Worker> thread;
            if (upload) {
                thread = UploadThread(folder->Path() + "m.hex");
            } else {
                thread = LoaderThread(c.command);
                static_cast<SQcontrolLoader&>(*thread).ReadDelay = 1000;
            }
            thread->Start();
            if (c.framesFirst > 0) {
                EXPECT_TRUE(line->WaitForFrames(c.framesFirst, 10000));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QElapsedTimer clock;
            clock.start();
            thread.reset();
            EXPECT_LT(clock.elapsed(), 1000);
            platform::SetTimeScale(0.01);

            line->WaitForFrames(line->Frames().size() + 1, 200);
            const std::vector<sim::Frame> frames = line->Frames();
            if (!c.notSent.empty()) {
                EXPECT_TRUE(std::none_of(frames.begin(), frames.end(), [&](const sim::Frame& f) {
                    return f.body.compare(0, c.notSent.size(), c.notSent) == 0;
                }));
            }
            if (upload) {
                EXPECT_TRUE(queue->TransferDone.load());
                EXPECT_FALSE(queue->TransferResult.load());
                EXPECT_EQ(frames.empty() ? "" : frames.back().body, "A\r\n");
            } else {
                EXPECT_FALSE(queue->LoaderBusy.load());
                EXPECT_FALSE(queue->LoaderResult.load());
            }
            DropLink();
        }
    }
}

// The wait for one reply, read by read: silence is bounded by the attempts alone, bytes that keep
// coming by the time a silent display gets as well, and only headway starts the wait afresh.
TEST(ReplyPacer, WhatEachReadCosts) {
    using R = sq::ReplyPacer;
    // 4 attempts of 10 ms and a read bound of 50 ms: a silent display gets 40 + 4 x 50 = 240 ms.
    auto readsUntilGivenUp = [](R& pacer, R::Read read, int64_t tookMs) {
        int reads = 0;
        while (pacer.Going() && reads < 1000) {
            pacer.After(read, std::min<int64_t>(pacer.Next(), tookMs), tookMs);
            ++reads;
        }
        return reads;
    };
    {
        SCOPED_TRACE("silence: pauses growing by 5 ms within the budget, then the attempts");
        R pacer(4, 10, 0, 50);
        std::vector<int64_t> pauses;
        while (pacer.Going()) {
            pauses.push_back(pacer.Next());
            pacer.After(R::Nothing, pacer.Next(), 1000000);
        }
        EXPECT_EQ(pauses, (std::vector<int64_t>{10, 15, 15, 0}));
    }
    {
        SCOPED_TRACE("a reply still coming: no attempt, but its time");
        R pacer(4, 10, 0, 50);
        EXPECT_EQ(readsUntilGivenUp(pacer, R::More, 10), 24);
        EXPECT_EQ(pacer.Left(), 4);
    }
    {
        SCOPED_TRACE("old acknowledgements or noise: an attempt each, and their time");
        R quick(4, 10, 0, 50);
        EXPECT_EQ(readsUntilGivenUp(quick, R::Other, 1), 4);
        R slow(4, 10, 0, 50);
        EXPECT_EQ(readsUntilGivenUp(slow, R::Other, 100), 3);
    }
    {
        SCOPED_TRACE("headway: a fresh wait");
        R pacer(4, 10, 0, 50);
        for (int i = 0; i < 3; ++i) pacer.After(R::Other, 20, 70);
        pacer.After(R::Headway, 5, 5);
        EXPECT_EQ(pacer.Left(), 4);
        EXPECT_EQ(pacer.Next(), 10);
        EXPECT_EQ(readsUntilGivenUp(pacer, R::More, 10), 24);
    }
    {
        SCOPED_TRACE("the notice after the eighth attempt spent, once");
        R pacer(12, 10);
        int notices = 0, noticedAt = 0;
        // More spends nothing, noise and silence one attempt each: 1, 3, 4, 6, 7, 9 spent.
        for (int round = 1; round <= 6; ++round) {
            pacer.After(round % 2 ? R::More : R::Other, 1, 1);
            pacer.After(R::Nothing, 1, 1);
            if (pacer.TakeDelayNotice()) {
                ++notices;
                noticedAt = round;
            }
        }
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(noticedAt, 6);
    }
}

// Settings far past any use (the settings file is edited by hand) wait long, and never wrap into
// a wait of nothing.
TEST(ReplyPacer, ExtremeSettingsStayInRange) {
    using R = sq::ReplyPacer;
    R pacer(INT_MAX, INT_MAX, 30, INT64_MAX);
    EXPECT_EQ(pacer.Next(), int64_t(INT_MAX) + 30);
    for (int i = 0; i < 3; ++i) pacer.After(R::Nothing, 0, INT64_MAX);
    EXPECT_EQ(pacer.Next(), int64_t(INT_MAX) + 45);
    EXPECT_TRUE(pacer.Going());
    pacer.After(R::More, INT64_MAX, INT64_MAX);
    pacer.After(R::More, INT64_MAX, INT64_MAX);
    EXPECT_EQ(pacer.Next(), 0);  // the pauses' budget is spent
    EXPECT_FALSE(pacer.Going());
}

// A command's thread given a read delay far past any use still waits for a late reply.
TEST_F(QueueThreads, AnExtremeReadDelayStillWaitsForTheReply) {
    sim::SimDisplay d = Display("91B000000001");
    sim::TcpLine line;
    line.AddDisplay(d);
    ConnectTcp(line);
    ASSERT_TRUE(Command("start"));
    line.SetFault("0A", "A\r\n", sim::Fault::Delay(300));
    auto abort = LoaderThread("abort");
    abort->ReadAttempts = 4;
    abort->ReadDelay = INT_MAX;
    abort->Start();
    abort->Join();
    EXPECT_TRUE(queue->LoaderResult.load());
    EXPECT_TRUE(Logged("Queue: 1 Valid Reply[4]:040 OK Aborted"));
}

// Loaders that never stop talking, through the real threads on a real clock, each on a serial
// line and over TCP: an old acknowledgement split over two reads (a converter that forwards every
// byte as it comes), its digits dripping, byte by byte, complete stale lines faster than a
// flush's pause, noise without a line end for a command. Each display is given up within what
// its read settings allow a silent one while the chatter goes on; a stop request ends the thread
// promptly. All run at once, so that the transfer's first pause is waited only once.
TEST_F(QueueThreads, AChatteringLoaderIsGivenUpWithinItsReadSettings) {
    constexpr int kAttempts = 6, kDelay = 40, kIpDelay = 20;
    // Given up: the pauses and each read's own bound (50 ms on a serial line), then the flush;
    // and a margin for a loaded machine.
    constexpr int kSerialMs = kAttempts * (kDelay + 50) + 150, kTcpMs = kAttempts * kDelay + 60;
    constexpr int kMarginMs = 500;
    // Stopped: the thread is asked to stop once the chatter has run this long.
    constexpr int kStopAfterMs = 300;
    folder->WriteFile("m.hex", HexFile(10, 1));
    const std::string stale = "020 OK [0002]\r\n";
    std::vector<std::string> bytes;
    for (char c : stale) bytes.emplace_back(1, c);
    const char* kUploadGivenUp = " Attempts to get valid data exceeded.";
    const char* kCommandGivenUp = " Read Attempts Exceeded.";
    struct Case {
        const char* name;
        bool upload;  // else an 'abort' command
        std::vector<std::string> pieces;
        int gapMs;
        bool stop;            // asked to stop, else given up
        const char* givenUp;  // logged when given up ("" for a command that takes a line)
    };
    const Case cases[] = {
        {"an old acknowledgement split in two",
         true,
         {"0", "20 OK [0002]\r\n"},
         10,
         false,
         kUploadGivenUp},
        {"the same without its leading zero",
         true,
         {"2", "0 OK [0002]\r\n"},
         10,
         false,
         kUploadGivenUp},
        {"digits dripping",
         true,
         {"020 OK [", "0", "0", "0", "2", "]\r\n"},
         10,
         false,
         kUploadGivenUp},
        {"byte by byte", true, bytes, 20, false, kUploadGivenUp},
        {"stale lines faster than a flush's pause", true, {stale}, 10, false, kUploadGivenUp},
        {"noise without a line end, for a command", false, {"z"}, 5, false, kCommandGivenUp},
        {"stale lines faster than a flush's pause, for a command", false, {stale}, 10, false, ""},
        {"stopped during stale lines", true, {stale}, 10, true, ""},
        {"stopped during noise, for a command", false, {"z"}, 5, true, ""},
    };
    struct Queue {
        std::string name;
        const Case* c;
        bool overTcp;
        int index;
        std::shared_ptr<sq::QueueShared> shared;
        std::unique_ptr<sim::Line> line;
        std::unique_ptr<sim::Chatter> chatter;
        std::unique_ptr<platform::Worker> thread;
        sim::Clock::time_point began{}, stopAt{}, ended{};
        bool stopped = false, done = false, writingAtEnd = false;
    };
    std::vector<Queue> queues;
    for (const Case& c : cases) {
        for (bool overTcp : {false, true}) {
            Queue q;
            q.name = std::string(c.name) + (overTcp ? ", tcp" : ", serial");
            q.c = &c;
            q.overTcp = overTcp;
            q.index = int(queues.size());
            queue = std::make_shared<sq::QueueShared>();
            q.shared = queue;
            sim::SimDisplay d = Display("91B000000001");
            q.line = LoadingDisplay(overTcp, d);
            if (c.upload) {
                d.loader.silentFromRecord = 3;
            } else {
                d.loader.silent = true;
            }
            q.line->SetLoader("0A", d.loader);
            q.chatter = std::make_unique<sim::Chatter>(*q.line, c.pieces, c.gapMs);
            const int attempts = c.stop ? 100000 : kAttempts;
            const int delay = c.stop ? 1000 : kDelay;
            if (c.upload) {
                auto thread = UploadThread(folder->Path() + "m.hex", false, attempts);
                thread->QueueIndex = q.index;
                thread->ReadDelay = delay;
                thread->IpReadDelay = kIpDelay;
                q.thread = std::move(thread);
            } else {
                auto thread = LoaderThread("abort", q.index);
                thread->ReadAttempts = attempts;
                thread->ReadDelay = delay;
                thread->IpReadDelay = kIpDelay;
                q.thread = std::move(thread);
            }
            queues.push_back(std::move(q));
        }
    }

    platform::SetTimeScale(1.0);
    for (Queue& q : queues) {
        if (q.c->upload) {
            q.chatter->StartWhenHung("0A");
        } else {
            q.chatter->Start();
            q.began = sim::Clock::now();
        }
        q.thread->Start();
    }
    // Before the repairs some of these never ended: they are stopped here, and fail below.
    const auto deadline = sim::Clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto now = sim::Clock::now();
        bool all = true;
        for (Queue& q : queues) {
            if (q.done) continue;
            if (q.c->upload && q.began == sim::Clock::time_point{} && q.chatter->Writing())
                q.began = q.chatter->Began();
            const bool ended =
                q.c->upload ? q.shared->TransferDone.load() : !q.shared->LoaderBusy.load();
            if (ended) {
                q.done = true;
                q.ended = now;
                q.writingAtEnd = q.chatter->Writing();
                continue;
            }
            all = false;
            if (q.c->stop && !q.stopped && q.began != sim::Clock::time_point{} &&
                now - q.began >= std::chrono::milliseconds(kStopAfterMs)) {
                q.stopped = true;
                q.stopAt = now;
                q.thread->Terminate();
            }
            if (now > deadline) {
                q.chatter->Stop();
                q.thread->Terminate();
            }
        }
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (Queue& q : queues) {
        q.thread.reset();
        q.chatter->Stop();
    }
    platform::SetTimeScale(0.01);

    for (const Queue& q : queues) {
        SCOPED_TRACE(q.name);
        EXPECT_TRUE(q.writingAtEnd);
        const sim::Clock::time_point from = q.c->stop ? q.stopAt : q.began;
        const double tookMs = std::chrono::duration<double, std::milli>(q.ended - from).count();
        const int allowedMs = q.c->stop ? 150 : q.overTcp ? kTcpMs : kSerialMs;
        EXPECT_LE(tookMs, allowedMs + kMarginMs);
        const std::string prefix = "Queue: " + std::to_string(q.index + 1);
        if (*q.c->givenUp) {
            EXPECT_TRUE(Logged(prefix + q.c->givenUp));
        }
        if (q.c->upload) {
            EXPECT_FALSE(q.shared->TransferResult.load());
        }
        if (q.c->stop && q.c->upload) {
            EXPECT_TRUE(Logged(prefix + " Upload stopped on request; loader aborted."));
        }
        int repairs = 0;
        for (const std::string& line : FormLog->Lines())
            repairs += line.find(prefix + " Lost leading zero repaired.") != std::string::npos;
        EXPECT_LE(repairs, kAttempts);
        if (q.shared->Socket.load() >= 0) platform::SocketClose(q.shared->Socket.load());
    }
}

// An acknowledgement whose first byte was read before its record went out does not acknowledge
// it: "0" arrives with record 1's answer, and record 2 is answered "20 OK [2]".
TEST_F(QueueThreads, ALineBegunBeforeItsRecordWentOutDoesNotAcknowledgeIt) {
    const std::string file = HexFile(10, 1);
    folder->WriteFile("m.hex", file);
    const std::vector<std::string> records = sim::HexRecords(file);
    for (bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "tcp" : "serial");
        sim::SimDisplay d = Display("91B000000001");
        std::unique_ptr<sim::Line> line = LoadingDisplay(overTcp, d);
        line->SetFault("0A", records[0] + "\r\n", sim::Fault::Garbage("020 OK [1]\r\n0"));
        line->SetFault("0A", records[1] + "\r\n", sim::Fault::Garbage("20 OK [2]\r\n"));
        queue->LinesSent = 0;
        EXPECT_FALSE(Run(UploadThread(folder->Path() + "m.hex", false, 8)));
        EXPECT_EQ(queue->LinesSent.load(), 2);
        EXPECT_TRUE(Logged("Queue: 1 Attempts to get valid data exceeded."));
        line->ClearFaults();
        DropLink();
    }
}
