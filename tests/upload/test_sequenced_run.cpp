#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>
#include <tuple>

#include "link/linkrules.h"
#include "platform/text.h"
#include "sequenced_fixture.h"
#include "shell/termination.h"
#include "shell/unitsplash.h"
#include "support/black_hole.h"
#include "support/file_opener.h"
#include "support/workbook_reader.h"
#include "upload/reports.h"

using seqtest::SequencedRun;

namespace {

// Every required module of the display was burnt, byte for byte as in its file.
void ExpectBurntAsFiles(const sim::Line& line, const std::string& address,
                        const std::map<int, std::string>& files) {
    sim::LoaderSession session;
    ASSERT_TRUE(line.GetLoader(address, &session)) << address;
    for (const auto& [column, area] : seqtest::kAreaOfColumn) {
        auto burnt = session.burnt.find(area);
        ASSERT_NE(burnt, session.burnt.end()) << address << " " << area;
        EXPECT_EQ(burnt->second.bytes, sim::HexImage(sim::HexRecords(files.at(column))))
            << address << " " << area;
    }
}

}  // namespace

TEST_F(SequencedRun, EightDisplaysOnFourLinesGetEveryModule) {
    sim::SerialLine a, b, c;
    sim::TcpLine t;
    AddSerial(a, "0A", 1);
    AddSerial(b, "0B", 2);
    AddSerial(c, "0C", 3);
    AddTcp(t, "0D", 4);
    AddSerial(a, "1A", 5);
    AddSerial(b, "1B", 6);
    AddSerial(c, "1C", 7);
    AddTcp(t, "1D", 8);
    bool grabbed = false;
    std::string firstReboot;
    ASSERT_TRUE(Run(120000, [&] {
        QString status = FormSequencedUpload->LabelStatus[0]->text();
        if (firstReboot.empty() && status.startsWith("Rebooting delay: "))
            firstReboot = status.toStdString();
        // Look at the window once a transfer is under way.
        if (!grabbed && FormSequencedUpload->Queues[3].TransferActive) {
            grabbed = FormSequencedUpload->grab().save("/tmp/sequenced_upload_run.png");
        }
    }));
    const auto& grid = FormSequencedUpload->Grid;
    EXPECT_EQ(grid.QueueDisplays, (std::array<int, 4>{2, 2, 2, 2}));
    for (const char* address : {"0A", "0B", "0C", "0D", "1A", "1B", "1C", "1D"}) {
        int row = RowOf(address);
        ASSERT_GT(row, 0) << address;
        for (const auto& [column, area] : seqtest::kAreaOfColumn) {
            EXPECT_EQ(grid.Cells[row][column], "OK") << address << " " << area;
            EXPECT_EQ(ReportCell(row, column).rfind("Burn OK ", 0), 0u) << address << " " << area;
        }
        EXPECT_EQ(FormSequencedUpload->StringGridReport[size_t(row)][5],
                  "91B00000000" + std::string(1, "12345678"[row - 1]));
    }
    ExpectBurntAsFiles(a, "0A", files);
    ExpectBurntAsFiles(a, "1A", files);
    ExpectBurntAsFiles(b, "0B", files);
    ExpectBurntAsFiles(b, "1B", files);
    ExpectBurntAsFiles(c, "0C", files);
    ExpectBurntAsFiles(c, "1C", files);
    ExpectBurntAsFiles(t, "0D", files);
    ExpectBurntAsFiles(t, "1D", files);
    // Each display went back to its application and each queue closed its link.
    for (int q = 0; q < 4; ++q) {
        EXPECT_FALSE(FormSequencedUpload->LinkOpen(q)) << q;
        EXPECT_EQ(FormSequencedUpload->LabelStatus[q]->text(), "Queue complete. 14 OK.") << q;
    }
    EXPECT_TRUE(a.WaitForMode("1A", sim::Mode::Application, 2000));
    EXPECT_TRUE(t.WaitForMode("1D", sim::Mode::Application, 2000));
    EXPECT_TRUE(grabbed);
    // DISPLAY_BOOT_DELAY as set (60 s), counted down one second per tick.
    EXPECT_EQ(firstReboot, "Rebooting delay: 59");
}

TEST_F(SequencedRun, OneQueueMixingSerialAndEthernetStopsEachDisplayOnItsOwnLink) {
    sim::SerialLine a;
    sim::TcpLine t;
    AddSerial(a, "0A", 1);
    AddTcp(t, "0B", 2);
    AddSerial(a, "0C", 3);
    FormSettings->ComboBoxMaxQueues->setCurrentText("1");
    ASSERT_TRUE(Run(120000));
    ExpectBurntAsFiles(a, "0A", files);
    ExpectBurntAsFiles(t, "0B", files);
    ExpectBurntAsFiles(a, "0C", files);
    // Each display got its 'run app' and the queue left no link open.
    for (const char* address : {"0A", "0C"}) {
        EXPECT_TRUE(a.WaitForMode(address, sim::Mode::Application, 2000)) << address;
    }
    EXPECT_TRUE(t.WaitForMode("0B", sim::Mode::Application, 2000));
    EXPECT_FALSE(FormSequencedUpload->LinkOpen(0));
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 21 OK.");
}

TEST_F(SequencedRun, ASilentDisplayFailsAloneAndTheQueueMovesOn) {
    sim::TcpLine t;
    sim::SerialLine a;
    AddTcp(t, "0A", 1);
    AddTcp(t, "0B", 2);
    AddSerial(a, "0C", 3);
    sim::SimDisplay silent = Sim("0A", 1);
    silent.loader.silentFromRecord = 4;  // hangs in the middle of its Loader module
    t.AddDisplay(silent);
    // The 'abort' after each failed transfer waits out at least 20 reads of 80 ms on the silent
    // display; the window goes on ticking meanwhile and starts the next 'load' only after it.
    FormSettings->EditIPreadDelay->setText("8000");
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStall = 0;
    ASSERT_TRUE(Run(120000, [&] { longestStall = std::max(longestStall, sinceTick.restart()); }));
    // Far below the abort's own time, so a loaded machine does not trip it.
    EXPECT_LT(longestStall, 1000);
    const auto& grid = FormSequencedUpload->Grid;
    int bad = RowOf("0A");
    for (const auto& [column, area] : seqtest::kAreaOfColumn) {
        EXPECT_EQ(grid.Cells[bad][column], "NAK") << area;
        EXPECT_EQ(ReportCell(bad, column), "Failed.") << area;
    }
    EXPECT_EQ(grid.Cells[RowOf("0B")][6], "OK");
    ExpectBurntAsFiles(t, "0B", files);
    ExpectBurntAsFiles(a, "0C", files);
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 7 OK, 7 failed.");
}

TEST_F(SequencedRun, StopEndsTheRunAfterTheCurrentStep) {
    sim::SerialLine a;
    AddSerial(a, "0A", 1);
    AddSerial(a, "0B", 2);
    prompter->messageAnswers = {platform::MbYes};
    bool asked = false;
    ASSERT_TRUE(Run(60000, [&] {
        const auto& grid = FormSequencedUpload->Grid;
        if (!asked && grid.Cells[1][6] == "?") {  // the application module is being burnt
            FormSequencedUpload->BitBtnStopASAPClick();
            asked = true;
            // The table's model follows the run's cells as they change.
            EXPECT_EQ(StdL1(FormSequencedUpload->StringGridSQ->item(0, 6)->text()), "?");
        }
    }));
    ASSERT_TRUE(asked);
    // The table's model shows the run's last cells.
    EXPECT_EQ(TableRows(*FormSequencedUpload->StringGridSQ, false)[0],
              (std::vector<std::string>{"0A", a.SlavePath(), "96x16", "-", "Sim sign", "OK", "OK",
                                        "NAK", "NAK", "NAK", "NAK", "NAK", ""}));
    const auto& grid = FormSequencedUpload->Grid;
    EXPECT_EQ(grid.Cells[1][5], "OK");
    EXPECT_EQ(grid.Cells[1][6], "OK");  // the step under way was finished
    for (int column = 7; column <= 11; ++column) {
        EXPECT_EQ(grid.Cells[1][column], "NAK") << column;
        EXPECT_EQ(ReportCell(1, column), "Skipped.") << column;
    }
    for (int column = 5; column <= 11; ++column) EXPECT_EQ(ReportCell(2, column), "Skipped.");
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 2 OK, 12 failed.");
    EXPECT_TRUE(a.WaitForMode("0A", sim::Mode::Application, 2000));
    EXPECT_FALSE(FormSequencedUpload->LinkOpen(0));
}

namespace {

const char* const kStopQuestion =
    "Request to Abort All Uploads ASAP.\nAre you sure you want to stop uploading?";

// Leaves only the application module of the row selected.
void SelectOnlyTheApp(int row) {
    FormSequencedUpload->show();
    FormSequencedUpload->StringGridSQDblClick(row, 0);  // the row off
    FormSequencedUpload->StringGridSQDblClick(row, 6);  // its App on
    ASSERT_EQ(FormSequencedUpload->Grid.QueueModules[0], 1);
}

}  // namespace

// Stop ASAP pressed while the display's connect is still pending: the connect that then
// succeeds takes the display into nothing. Its modules are skipped as for a display not yet
// started, and the link is let go without a frame on it.
TEST_F(SequencedRun, AConnectThatSucceedsAfterStopAsapStartsNoLoader) {
    sim::TcpLine t(sim::TcpMode::BlackHole);
    AddTcp(t, "0A", 1);
    FormSettings->EditIPtimeoutSecs->setText("30");
    bool stopped = false;
    ASSERT_TRUE(Run(60000, [&] {
        if (stopped || !FormSequencedUpload->Queues[0].LinkPending) return;
        FormSequencedUpload->BitBtnStopASAPClick();
        stopped = true;
        EXPECT_TRUE(FormSequencedUpload->ImageStopping->isVisible());
        t.SetMode(sim::TcpMode::Accept);  // the connect's next try gets through
    }));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(t.AcceptedCount(), 1);  // the connect succeeded
    EXPECT_TRUE(t.Frames().empty());
    EXPECT_EQ(t.DisplayMode("0A"), sim::Mode::Application);
    for (const auto& [column, area] : seqtest::kAreaOfColumn) {
        EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][column], "NAK") << area;
        EXPECT_EQ(ReportCell(1, column), "Skipped.") << area;
    }
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 0 OK, 7 failed.");
    EXPECT_FALSE(FormSequencedUpload->LinkOpen(0));
    for (int i = 0; i < 200 && t.OpenCount() > 0; ++i) QTest::qWait(10);
    EXPECT_EQ(t.OpenCount(), 0);
    EXPECT_FALSE(FormSequencedUpload->ImageStopping->isVisible());
}

// The run ends while Stop ASAP's question is still open: confirming it then stops nothing, and
// the window shows what it shows after any run.
TEST_F(SequencedRun, StopAsapConfirmedAfterTheRunEndedShowsTheEndedRun) {
    sim::SerialLine a;
    AddSerial(a, "0A", 1);
    SelectOnlyTheApp(1);
    bool endedWhileAsked = false;
    prompter->whileAsked[kStopQuestion] = [&] {
        PumpUntil([] { return !FormSequencedUpload->SequenceRunning; }, 60000);
        endedWhileAsked = !FormSequencedUpload->SequenceRunning;
    };
    prompter->messageAnswers = {platform::MbYes};
    bool asked = false;
    ASSERT_TRUE(Run(60000, [&] {
        if (asked) return;
        asked = true;
        FormSequencedUpload->BitBtnStopASAPClick();
    }));
    ASSERT_TRUE(endedWhileAsked);
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][6], "OK");
    EXPECT_FALSE(FormSequencedUpload->ImageStopping->isVisible());
    EXPECT_FALSE(FormSequencedUpload->BitBtnStopASAP->isVisible());
    EXPECT_TRUE(FormSequencedUpload->BitBtnExit->isEnabled());
}

// While the queue waits for the reply to the 'abort' after a failed transfer, its time labels go
// on counting.
TEST_F(SequencedRun, TheTimeLabelsRunOnWhileAnAbortIsAnswered) {
    sim::TcpLine t;
    AddTcp(t, "0A", 1);
    t.SetLoader("0A", {.bootDelayMs = 5, .runAppDelayMs = 5, .failRecord = 3});
    t.SetFault("0A", "A\r\n", sim::Fault::Delay(2500));
    // Time enough for the abort's reply: 20 reads of 300 ms on the scaled clock.
    FormSettings->EditIPreadDelay->setText("30000");
    SelectOnlyTheApp(1);
    std::set<QString> moduleTimes, queueTimes;
    ASSERT_TRUE(Run(60000, [&] {
        const SequenceQueue& queue = FormSequencedUpload->Queues[0];
        if (!queue.WantNextModule || !queue.Shared->LoaderBusy.load()) return;
        moduleTimes.insert(FormSequencedUpload->LabelElapsed[0]->text());
        queueTimes.insert(FormSequencedUpload->LabelElapsedDisplays[0]->text());
    }));
    sim::LoaderSession session;
    ASSERT_TRUE(t.GetLoader("0A", &session));
    EXPECT_EQ(session.aborts, 1);
    EXPECT_EQ(ReportCell(1, 6), "Failed.");
    // The wait lasts over two seconds: each label showed at least two times during it.
    EXPECT_GE(moduleTimes.size(), 2u);
    EXPECT_GE(queueTimes.size(), 2u);
}

namespace {

// Descriptors that could be a link: devices and sockets. Qt's own event descriptors, made for
// threads as they come and go, are not counted.
int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.rfind("/dev/", 0) == 0 || target.rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

// A local TCP port nobody listens on.
int DeadTcpPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

}  // namespace

TEST_F(SequencedRun, ALinkThatCannotBeOpenedFailsItsDisplayAloneAndLeavesNothingOpen) {
    sim::SerialLine a, b;
    AddSerial(a, "0A", 1);
    display& missing = Next("0B");
    missing.IsSerial = true;
    missing.SerialPort = "/dev/kavera-no-such-port";
    missing.Baud = "19200";
    display& dead = Next("0C");
    dead.IsSerial = false;
    dead.IPAddress = "127.0.0.1";
    dead.IPPort = std::to_string(DeadTcpPort());
    AddSerial(a, "0D", 4);
    AddSerial(b, "0E", 5);
    FormKVR->Displays[4].Baud = "12345";  // opens, but its settings are refused
    FormSettings->ComboBoxMaxQueues->setCurrentText("1");
    FormSequencedUpload->show();
    QApplication::processEvents();
    const int before = OpenDescriptors();
    ASSERT_TRUE(Run(120000));
    ExpectBurntAsFiles(a, "0A", files);
    ExpectBurntAsFiles(a, "0D", files);
    const auto& grid = FormSequencedUpload->Grid;
    for (const char* address : {"0B", "0C", "0E"}) {
        int row = RowOf(address);
        ASSERT_GT(row, 0) << address;
        for (const auto& [column, area] : seqtest::kAreaOfColumn) {
            EXPECT_EQ(grid.Cells[row][column], "NAK") << address << " " << area;
            EXPECT_EQ(ReportCell(row, column), "Failed.") << address << " " << area;
        }
    }
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 14 OK, 21 failed.");
    const sq::QueueShared& shared = *FormSequencedUpload->Queues[0].Shared;
    EXPECT_FALSE(FormSequencedUpload->LinkOpen(0));
    EXPECT_FALSE(shared.Port.IsOpen());
    EXPECT_FALSE(shared.Connected.load());
    EXPECT_EQ(shared.Socket.load(), -1);
    // The simulator's own descriptors live in this process too and may take a moment to settle;
    // a leaked one never does.
    for (int i = 0; i < 300 && OpenDescriptors() != before; ++i) QTest::qWait(10);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A display that does not answer the connect holds its own queue only: the window and the other
// queues go on ticking while the connect waits for its time-out.
TEST_F(SequencedRun, TheWindowKeepsTickingWhileAConnectWaits) {
    BlackHolePort hole;
    sim::SerialLine a;
    display& lost = Next("0A");
    lost.IsSerial = false;
    lost.IPAddress = "127.0.0.1";
    lost.IPPort = std::to_string(hole.Port());
    AddSerial(a, "0B", 2);
    FormSettings->EditIPtimeoutSecs->setText("4");
    QSignalSpy ticks(FormSequencedUpload->TimerUploadControl, &QTimer::timeout);
    qsizetype ticksAtConnect = -1, ticksWhileConnecting = 0;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    qint64 longestStall = 0;
    ASSERT_TRUE(Run(120000, [&] {
        longestStall = std::max(longestStall, sinceEvents.restart());
        const bool connecting = FormSequencedUpload->Queues[0].LinkPending;
        if (connecting && ticksAtConnect < 0) ticksAtConnect = ticks.count();
        if (connecting) ticksWhileConnecting = ticks.count() - ticksAtConnect;
    }));
    // The tick runs every 10 ms on the scaled clock; the connect waits 4 s of real time.
    EXPECT_GT(ticksWhileConnecting, 20);
    EXPECT_LT(longestStall, 2000);
    const int row = RowOf("0A");
    for (const auto& [column, area] : seqtest::kAreaOfColumn)
        EXPECT_EQ(ReportCell(row, column), "Failed.") << area;
    ExpectBurntAsFiles(a, "0B", files);
    int timedOut = 0, cannot = 0;
    for (const std::string& line : FormLog->Lines()) {
        timedOut += line.find("Queue: 1 ECT_ERROR - Socket:") != std::string::npos &&
                    line.find(" Connect timed-out.") != std::string::npos;
        cannot += line.find("Queue: 1 Cannot access Ethernet port.") != std::string::npos;
    }
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(cannot, 1);
    EXPECT_EQ(FormSequencedUpload->LabelStatus[0]->text(), "Queue complete. 0 OK, 7 failed.");
}

namespace {

// Three displays: 0A and 0B on a serial line paced at 19200 baud, 0C over TCP; 0A's application
// module takes about a minute on its line. The run is started and the tick runs until that
// module is on its way.
class SequencedTermination : public SequencedRun {
protected:
    // The three displays; unless `slowApplication`, all modules are small and the run soon ends.
    void AddThreeDisplays(bool slowApplication = true) {
        if (slowApplication) {
            files[6] = ::HexFile(2500, 6);
            folder->WriteFile("m_app.hex", files[6]);
        }
        serial = std::make_unique<sim::SerialLine>();
        tcp = std::make_unique<sim::TcpLine>();
        count = 0;
        if (slowApplication) serial->SetBaud(19200);
        AddSerial(*serial, "0A", 1);
        AddSerial(*serial, "0B", 2);
        AddTcp(*tcp, "0C", 3);
    }
    // 0A's application module is on its way.
    bool ApplicationGoesOut() const {
        return FormSequencedUpload->Grid.Cells[RowOf("0A")][6] == "UP0" &&
               FormSequencedUpload->Queues[0].Shared->LinesSent.load() > 3;
    }
    void StartUntilTheApplicationGoesOut() {
        AddThreeDisplays();
        FormSequencedUpload->show();
        FormSequencedUpload->BitBtnUploadClick();
        PumpUntil([this] { return ApplicationGoesOut(); }, 60000);
        ASSERT_EQ(FormSequencedUpload->Grid.Cells[RowOf("0A")][6], "UP0");
    }

    // Runs the message loop as the program does until it is quit (guardMs at most: 2 then).
    static int RunUntilQuit(int guardMs = 30000) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(guardMs);
        const int code = QApplication::exec();
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        return code;
    }

    // What the termination leaves: the run over and its window gone, 0A's transfer cut off and
    // the rest skipped, every display back in its application with the return as the last
    // loader frame it got and no record after its transfer's abort, no link open, both reports.
    void ExpectTheRunEndedForTermination() {
        EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
        EXPECT_FALSE(FormSequencedUpload->isVisible());
        EXPECT_EQ(FormSequencedUpload->Grid.Cells[RowOf("0A")][6], "NAK");
        EXPECT_EQ(ReportCell(RowOf("0A"), 6), "Failed.");
        for (int column = 7; column <= 11; ++column)
            EXPECT_EQ(ReportCell(RowOf("0A"), column), "Skipped.") << column;
        for (int column = 5; column <= 11; ++column)
            EXPECT_EQ(ReportCell(RowOf("0B"), column), "Skipped.") << column;
        for (int column = 5; column <= 11; ++column) {
            const std::string cell = ReportCell(RowOf("0C"), column);
            EXPECT_TRUE(cell == "Skipped." || cell == "Failed." || cell.rfind("Burn OK ", 0) == 0)
                << column << cell;
        }
        for (auto [line, address] :
             {std::pair<sim::Line*, const char*>{serial.get(), "0A"}, {tcp.get(), "0C"}}) {
            SCOPED_TRACE(address);
            EXPECT_TRUE(line->WaitForMode(address, sim::Mode::Application, 2000));
            ExpectReturnedLast(*line, address);
        }
        const std::vector<sim::Frame> frames = serial->Frames();
        const auto abort = std::find_if(frames.begin(), frames.end(), [](const sim::Frame& f) {
            return f.address == "0A" && f.body == "A\r\n";
        });
        ASSERT_NE(abort, frames.end());
        EXPECT_TRUE(std::none_of(abort, frames.end(),
                                 [](const sim::Frame& f) { return f.body.rfind(":", 0) == 0; }));
        for (int q = 0; q < 4; ++q) EXPECT_FALSE(FormSequencedUpload->LinkOpen(q)) << q;
        ExpectBothReports();
        // Both logs are written when the windows go, as the program's end does.
        StopForms();
        const QDir logs(L1(folder->Path() + "logs"));
        EXPECT_EQ(logs.entryList({"KVRlog*.log"}, QDir::Files).size(), 1);
        EXPECT_EQ(logs.entryList({"QuiIOlog*.rtf"}, QDir::Files).size(), 1);
    }

    // The last loader frame the display got is the return to its application.
    static void ExpectReturnedLast(const sim::Line& line, const std::string& address) {
        std::vector<std::string> bodies;
        for (const sim::Frame& f : line.Frames())
            if (!f.serial.empty() && f.address == address) bodies.push_back(f.body);
        ASSERT_FALSE(bodies.empty());
        EXPECT_EQ(bodies.back(), "run app\r\n");
    }
    // The run's workbook and its CSV summary, one each.
    void ExpectBothReports() const {
        const QDir reports(L1(folder->Path() + "reports"));
        EXPECT_EQ(reports.entryList({"KVRReport*.xls"}, QDir::Files).size(), 1);
        EXPECT_EQ(reports.entryList({"KVRSequencedUploadSummary*.csv"}, QDir::Files).size(), 1);
    }

    // Made anew for each run: a line keeps the frames and the loaders of the last.
    std::unique_ptr<sim::SerialLine> serial;
    std::unique_ptr<sim::TcpLine> tcp;
};

}  // namespace

// SIGTERM during a run ends the program without a question, and soon: the transfers under way
// are aborted, every display is returned to its application, the window leaves its reports and
// the program's message loop ends within 10 s, on the real clock with the default read settings
// (finishing the module under way, as Stop ASAP would, takes about a minute).
TEST_F(SequencedTermination, ATerminationRequestAbortsTheRunAndQuitsWithin10Seconds) {
    StartUntilTheApplicationGoesOut();
    platform::SetTimeScale(1.0);
    FormSettings->EditSerialReadAttempts->setText("1024");
    FormSettings->EditSerialReadDelay->setText("25");
    FormSettings->EditIPreadAttempts->setText("32");
    FormSettings->EditIPreadDelay->setText("250");
    EndOnTerminationSignals();
    QElapsedTimer quit;
    quit.start();
    ::raise(SIGTERM);
    const int code = RunUntilQuit();
    EXPECT_EQ(code, 0);
    EXPECT_LT(quit.elapsed(), 10000);
    EXPECT_TRUE(prompter->MessageTexts().empty());
    ExpectTheRunEndedForTermination();
}

// SIGTERM while a box of the run's window is open (the warning of a close during the run, Stop
// ASAP's question): the box ends and the run winds down as without it.
TEST_F(SequencedTermination, ATerminationRequestWhileABoxIsOpenStillEndsTheRun) {
    struct Case {
        const char* name;
        void (*open)();
    };
    const Case cases[] = {
        {"the close warning", [] { FormSequencedUpload->close(); }},
        {"Stop ASAP's question", [] { FormSequencedUpload->BitBtnStopASAPClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartUntilTheApplicationGoesOut();
        EndOnTerminationSignals();
        // The box the action opens is held up, and the signal comes while it is.
        prompter->holdIf = [](const std::string&) { return true; };
        prompter->onHold = [] { ::raise(SIGTERM); };
        QTimer::singleShot(0, c.open);
        EXPECT_EQ(RunUntilQuit(), 0);
        EXPECT_EQ(prompter->boxesEnded, 1);
        EXPECT_EQ(prompter->MessageTexts().size(), 1u);
        ExpectTheRunEndedForTermination();
    }
}

// A termination request while the window is open as the program opens it: modally, through the
// program's own prompter, which ends every modal window when the program ends. The window still
// leaves as Exit leaves it, with its reports (the workbook not opened), whether no upload was
// started, the run has ended or it is under way (winding down first); a box open on the window
// ends, and the program quits.
TEST_F(SequencedTermination, ATerminationRequestLeavesTheOpenWindowWithItsReports) {
    enum class Upload { None, Ended, UnderWay };
    const struct {
        const char* name;
        Upload upload;
        bool question;  // Stop ASAP's question is open when the request comes
    } cases[] = {
        {"no upload started", Upload::None, false},
        {"the run ended", Upload::Ended, false},
        {"the run ended while Stop ASAP's question is open", Upload::Ended, true},
        {"the run under way", Upload::UnderWay, false},
        {"the run under way while Stop ASAP's question is open", Upload::UnderWay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        AddThreeDisplays(c.upload == Upload::UnderWay);
        ASSERT_TRUE(FormSettings->CheckBoxShowExcel->isChecked());
        // A box's parent is the active window, offscreen still the splash, which frees itself
        // and its children when it closes: it goes first, as it does a moment after start-up.
        if (FormSplash) FormSplash->close();
        ASSERT_TRUE(PumpUntil([] { return FormSplash == nullptr; }, 10000));
        FileOpener opener;
        platform::SetPrompter(nullptr);
        EndOnTerminationSignals();
        const auto ready = [&] {
            if (c.question && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                return false;
            switch (c.upload) {
                case Upload::None:
                    return true;
                case Upload::Ended:
                    return !FormSequencedUpload->SequenceRunning;
                case Upload::UnderWay:
                    return ApplicationGoesOut();
            }
            return false;
        };
        bool opened = false, requested = false;
        QTimer request;
        QObject::connect(&request, &QTimer::timeout, [&] {
            if (requested || !ready()) return;
            requested = true;
            ::raise(SIGTERM);
        });
        // Inside the window's own loop: the upload starts and the question is asked (it stays
        // open); the request comes once the run is where the case wants it.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                opened = QApplication::activeModalWidget() == FormSequencedUpload;
                request.start(10);
                if (c.upload != Upload::None) FormSequencedUpload->BitBtnUploadClick();
                if (c.question) FormSequencedUpload->BitBtnStopASAPClick();
            });
            FormKVR->SequentialUpload1Click();
        });
        const int code = RunUntilQuit(60000);
        platform::SetPrompter(prompter.get());
        EXPECT_TRUE(opened);
        EXPECT_TRUE(requested);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(opener.asked.empty());
        if (c.upload == Upload::UnderWay) {
            ExpectTheRunEndedForTermination();
            continue;
        }
        EXPECT_FALSE(FormSequencedUpload->isVisible());
        const QDir reports(L1(folder->Path() + "reports"));
        const QStringList csv = reports.entryList({"KVRSequencedUploadSummary*.csv"}, QDir::Files);
        EXPECT_EQ(csv.size(), 1);
        if (!csv.isEmpty()) {
            EXPECT_EQ(folder->ReadFile("reports/" + StdL1(csv[0])),
                      CsvLines(FormSequencedUpload->QueueGridRows()));
        }
        EXPECT_EQ(reports.entryList({"KVRReport*.xls"}, QDir::Files).size(),
                  c.upload == Upload::Ended ? 1 : 0);
        if (c.upload == Upload::Ended) {
            for (const char* address : {"0A", "0B", "0C"})
                EXPECT_EQ(FormSequencedUpload->Grid.Cells[RowOf(address)][6], "OK") << address;
        }
    }
}

// The window goes while four queues send records: every thread is asked to stop before any is
// waited for, so that no queue sends a record after the request (but one already on its way).
TEST_F(SequencedRun, EveryQueueStopsSendingAtTheWindowsEnd) {
    files[6] = ::HexFile(4000, 6);
    folder->WriteFile("m_app.hex", files[6]);
    sim::SerialLine lines[4];
    for (int i = 0; i < 4; ++i) AddSerial(lines[i], std::string("0") + char('A' + i), i + 1);
    FormSequencedUpload->show();
    FormSequencedUpload->BitBtnUploadClick();
    auto allSending = [] {
        for (const SequenceQueue& queue : FormSequencedUpload->Queues)
            if (queue.ModuleColumn != 6 || !queue.TransferActive ||
                queue.Shared->LinesSent.load() < 4)
                return false;
        return true;
    };
    PumpUntil(allSending, 60000);
    ASSERT_TRUE(allSending());
    const sim::Clock::time_point request = sim::Clock::now();
    StopForms();
    for (sim::SerialLine& line : lines) {
        const std::vector<sim::Frame> frames = line.Frames();
        EXPECT_LE(std::count_if(frames.begin(), frames.end(),
                                [&](const sim::Frame& f) {
                                    return f.at > request && f.body.rfind(":", 0) == 0;
                                }),
                  1);
    }
}

// Exit after a real run writes the workbook and the CSV summary from what the run did.
TEST_F(SequencedRun, ExitAfterARunWritesBothReportsFromIt) {
    sim::SerialLine a, b;
    AddSerial(a, "0A", 1);
    sim::SimDisplay failing = Sim("0B", 2);
    failing.loader.failBurn = true;
    b.AddDisplay(failing);
    display& d = Next("0B");
    d.IsSerial = true;
    d.SerialPort = b.SlavePath();
    d.Baud = "19200";
    FormKVR->EditLocation->setText("North Depot");
    FormSettings->CheckBoxExcelDetailed->setChecked(true);
    const std::string templatePath = folder->Path() + "images/mrp.dat";
    ASSERT_TRUE(PrefixSheetRow(templatePath, 6, "Sheet "));
    ASSERT_TRUE(Run(120000));
    FormSequencedUpload->BitBtnExitClick();
    EXPECT_FALSE(FormSequencedUpload->isVisible());

    const QDir reports(L1(folder->Path() + "reports"));
    const QStringList csv = reports.entryList({"KVRSequencedUploadSummary*.csv"}, QDir::Files);
    ASSERT_EQ(csv.size(), 1);
    ASSERT_EQ(FormSequencedUpload->Grid.Cells[RowOf("0A")][6], "OK");
    EXPECT_EQ(folder->ReadFile("reports/" + StdL1(csv[0])),
              CsvLines(FormSequencedUpload->QueueGridRows()));
    const QStringList books = reports.entryList({"KVRReport*.xls"}, QDir::Files);
    ASSERT_EQ(books.size(), 1);
    const std::string book = StdL1(reports.filePath(books[0]));
    const auto cells = SheetCells(book);
    EXPECT_EQ(cells.at("C3").text, "North Depot");
    for (const auto& [address, serial, ok] :
         {std::tuple{"0A", "91B000000001", true}, std::tuple{"0B", "91B000000002", false}}) {
        const std::string row = std::to_string(RowOf(address) + 6);
        EXPECT_EQ(cells.at("G" + row).text, serial);
        for (const auto& [column, area] : seqtest::kAreaOfColumn) {
            // PCB630 fonts are named by their full path.
            const std::string file = (column >= 9 ? folder->Path() : "") + "m_" + area + ".hex";
            const SheetCell& cell = cells.at(std::string(1, char('B' + column + 1)) + row);
            const std::string result = cell.text.substr(0, cell.text.find('\n'));
            if (ok)
                EXPECT_TRUE(
                    QRegularExpression("^Burn OK \\d\\d:\\d\\d$").match(L1(result)).hasMatch())
                    << address << " " << area << " " << result;
            else
                EXPECT_EQ(result, "Failed.") << address << " " << area;
            EXPECT_EQ(cell.text, result + "\n\r" + file) << address << " " << area;
            EXPECT_EQ(cell.colour, ok ? "FF008000" : "FFFF0000") << address << " " << area;
            EXPECT_TRUE(cell.bold) << address << " " << area;
        }
    }
    for (const std::string& name : ChangedCells(templatePath, book))
        EXPECT_TRUE(name == "C2" || name == "C3" || CellRow(name) >= 7) << name;
    int opened = 0;
    for (const Prompt& p : prompter->prompts) opened += p.kind == Prompt::OpenDocument;
    EXPECT_EQ(opened, 1);  // the window was shown and the setting asks for it
}

// Displays whose loaders hang in their first module and then never stop talking (an old
// acknowledgement, split over reads as a byte-forwarding converter passes it on, or whole stale
// lines, faster than any flush's pause): 0A on a serial line, 0B over TCP, each on a queue of its
// own. Each is given up and the run ends while the chatter goes on; Stop ASAP and a termination
// request end it as well.
class ChatteringRun : public SequencedTermination {
protected:
    void TearDown() override {
        // The chatter goes before the lines it writes on, and before the window's threads.
        chatterA.reset();
        chatterT.reset();
        SequencedTermination::TearDown();
    }

    void AddChatteringDisplays(const std::vector<std::string>& pieces, int gapMs) {
        chatterA.reset();
        chatterT.reset();
        serial = std::make_unique<sim::SerialLine>();
        tcp = std::make_unique<sim::TcpLine>();
        count = 0;
        AddSerial(*serial, "0A", 1);
        AddTcp(*tcp, "0B", 2);
        for (auto [line, address, n] :
             {std::tuple<sim::Line*, const char*, int>{serial.get(), "0A", 1},
              {tcp.get(), "0B", 2}}) {
            sim::SimDisplay d = Sim(address, n);
            d.loader.silentFromRecord = 3;
            line->AddDisplay(d);
        }
        chatterA = std::make_unique<sim::Chatter>(*serial, pieces, gapMs);
        chatterT = std::make_unique<sim::Chatter>(*tcp, pieces, gapMs);
        chatterA->StartWhenHung("0A");
        chatterT->StartWhenHung("0B");
    }
    bool Chattering() const { return chatterA->Writing() && chatterT->Writing(); }

    void RunWhileDisplaysChatter(bool stopAsap) {
        AddChatteringDisplays({"0", "20 OK [0002]\r\n"}, 2);
        // Every stale line spends an attempt: enough of them (2 s of chatter) that both displays
        // are still in their wait when Stop ASAP is asked for.
        FormSettings->EditSerialReadAttempts->setText("500");
        FormSettings->EditIPreadAttempts->setText("500");
        prompter->messageAnswers = {platform::MbYes};
        bool asked = false;
        EXPECT_TRUE(Run(30000, [&] {
            if (stopAsap && !asked && Chattering()) {
                FormSequencedUpload->BitBtnStopASAPClick();
                asked = true;
            }
        }));
        EXPECT_TRUE(Chattering());
        EXPECT_EQ(asked, stopAsap);
        for (const char* address : {"0A", "0B"}) {
            const int row = RowOf(address);
            EXPECT_EQ(FormSequencedUpload->Grid.Cells[row][5], "NAK") << address;
            if (stopAsap) {
                EXPECT_EQ(ReportCell(row, 6), "Skipped.") << address;
            }
        }
    }

    std::unique_ptr<sim::Chatter> chatterA, chatterT;
};

TEST_F(ChatteringRun, TheRunEndsWhileDisplaysChatter) {
    RunWhileDisplaysChatter(false);
}

TEST_F(ChatteringRun, StopASAPEndsTheRunWhileDisplaysChatter) {
    RunWhileDisplaysChatter(true);
}

// SIGTERM while both displays chatter, on the real clock: the transfers are cut off, each display
// gets its abort and then its return, both reports are written and the program quits within the
// loader's own pauses around the return (4 s) and a few of the test's short flush pauses; the
// chatter goes on all the while. Left to their read settings the displays would hold their
// queues for 10 s and more.
TEST_F(ChatteringRun, ATerminationRequestEndsTheRunAndTheProgramWhileDisplaysChatter) {
    constexpr int kIpDelayMs = 100;
    // The loader's pauses around the return (4 s), the flushes before its two frames (three
    // pauses of the IP read delay at most, each) and the window's ticks; and a margin for a loaded
    // machine.
    constexpr int kQuitMs = 4000 + 2 * 3 * kIpDelayMs + 300 + 1500;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int gapMs;
    };
    const Case cases[] = {
        {"an old acknowledgement split in two", {"0", "20 OK [0002]\r\n"}, 10},
        {"stale lines faster than the flush's pause", {"020 OK [0002]\r\n"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        AddChatteringDisplays(c.pieces, c.gapMs);
        // Each stale line spends an attempt: a display not cut off keeps its queue for over 10 s.
        FormSettings->EditSerialReadAttempts->setText("1024");
        FormSettings->EditSerialReadDelay->setText("25");
        FormSettings->EditIPreadAttempts->setText("1024");
        FormSettings->EditIPreadDelay->setText(QString::number(kIpDelayMs));
        FormSequencedUpload->show();
        FormSequencedUpload->BitBtnUploadClick();
        PumpUntil([&] { return Chattering(); }, 30000);
        ASSERT_TRUE(Chattering());
        // The transfers wait among the chatter on the real clock for a moment.
        platform::SetTimeScale(1.0);
        PumpUntil([] { return false; }, 300);
        for (int q = 0; q < 2; ++q) ASSERT_TRUE(FormSequencedUpload->Queues[q].TransferActive) << q;
        EndOnTerminationSignals();
        const sim::Clock::time_point request = sim::Clock::now();
        QElapsedTimer quit;
        quit.start();
        ::raise(SIGTERM);
        EXPECT_EQ(RunUntilQuit(2 * kQuitMs), 0);
        const qint64 quitMs = quit.elapsed();
        EXPECT_LT(quitMs, kQuitMs);
        EXPECT_TRUE(Chattering());
        EXPECT_TRUE(prompter->MessageTexts().empty());
        EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
        EXPECT_FALSE(FormSequencedUpload->isVisible());
        for (auto [line, address] :
             {std::pair<sim::Line*, const char*>{serial.get(), "0A"}, {tcp.get(), "0B"}}) {
            SCOPED_TRACE(address);
            const int row = RowOf(address);
            EXPECT_EQ(FormSequencedUpload->Grid.Cells[row][5], "NAK");
            EXPECT_EQ(ReportCell(row, 5), "Failed.");
            for (int column = 6; column <= 11; ++column)
                EXPECT_EQ(ReportCell(row, column), "Skipped.") << column;
            // The loader was freed before it was sent back.
            bool aborted = false;
            for (const sim::Frame& f : line->Frames())
                aborted |= f.at > request && f.address == address && f.body == "A\r\n";
            EXPECT_TRUE(aborted);
            ExpectReturnedLast(*line, address);
        }
        for (int q = 0; q < 2; ++q) EXPECT_FALSE(FormSequencedUpload->LinkOpen(q)) << q;
        ExpectBothReports();
    }
}

// Settings far past any use (the settings file is edited by hand) are bounded before any
// arithmetic, as the individual upload bounds them: read attempts and delays, the loader's boot
// delay and the display's reboot delay (seconds, to milliseconds).
TEST_F(SequencedRun, SettingsFarPastAnyUseAreBounded) {
    sim::SerialLine a;
    AddSerial(a, "0A", 1);
    FormSettings->EditSerialReadAttempts->setText("99999999999");
    FormSettings->EditSerialReadDelay->setText("2147483647");
    FormSettings->EditIPreadDelay->setText("2147483647");
    FormSettings->EditLoaderBootDelay->setText("2147484");
    FormSequencedUpload->show();
    FormSequencedUpload->BitBtnUploadClick();
    const SequenceQueue& queue = FormSequencedUpload->Queues[0];
    PumpUntil([&] { return bool(queue.LoaderThread); }, 10000);
    ASSERT_TRUE(queue.LoaderThread);
    EXPECT_EQ(queue.LoaderThread->Command, "start");
    EXPECT_EQ(queue.LoaderThread->BootDelay, linkrules::MaxDelayMs);
    EXPECT_EQ(queue.LoaderThread->ReadAttempts, linkrules::MaxReadAttempts);
    EXPECT_EQ(queue.LoaderThread->ReadDelay, linkrules::MaxDelayMs);
    EXPECT_EQ(queue.LoaderThread->IpReadDelay, linkrules::MaxDelayMs);
}

// The display's reboot delay after its Loader module, and a run whose read delay is far past
// any use: replies are still taken as they come.
TEST_F(SequencedRun, AnExtremeRebootDelayIsBounded) {
    sim::SerialLine a;
    AddSerial(a, "0A", 1);
    FormSettings->EditSerialReadDelay->setText("2147483647");
    FormSettings->EditLoaderBootDelay->setText("0");
    FormSettings->EditDisplayBootDelay->setText("2147484");
    FormSequencedUpload->show();
    FormSequencedUpload->BitBtnUploadClick();
    const SequenceQueue& queue = FormSequencedUpload->Queues[0];
    PumpUntil([&] { return queue.RebootWait; }, 30000);
    ASSERT_TRUE(queue.RebootWait);
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[RowOf("0A")][5], "OK");
    // The countdown ticks each (scaled) second and may have ticked before the pump saw the wait;
    // the 2,147,484 seconds asked for would stand far above the bound.
    EXPECT_LE(queue.RebootCountdown, linkrules::MaxDelayMs / 1000);
    EXPECT_GE(queue.RebootCountdown, linkrules::MaxDelayMs / 1000 - 100);
    EXPECT_EQ(FormSequencedUpload->TimerQ[0]->interval(),
              int(linkrules::MaxDelayMs * platform::TimeScale()));
}
