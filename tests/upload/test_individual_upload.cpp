// The individual upload through the firmware panel against the simulator's loader, on a serial
// line and over TCP: the conversation, its pauses, the panel, the activity rows and what the
// display burnt; then every way it can fail.
#include <unistd.h>

#include <QLabel>
#include <QTableWidget>
#include <atomic>
#include <csignal>
#include <set>
#include <thread>

#include "link/unitquery.h"
#include "shell/termination.h"
#include "shell/unitiolog.h"
#include "upload/unitactivitysummary.h"
#include "upload/upload_fixture.h"

namespace {

class UploadToDisplay : public UploadFixture, public ::testing::WithParamInterface<bool> {};

// Real milliseconds between the frames with these bodies (first match of each, after `from`).
double GapMs(const std::vector<sim::Frame>& frames, const std::string& before,
             const std::string& after) {
    auto a = std::find_if(frames.begin(), frames.end(),
                          [&](const sim::Frame& f) { return f.body == before; });
    auto b = std::find_if(a, frames.end(), [&](const sim::Frame& f) { return f.body == after; });
    if (a == frames.end() || b == frames.end()) return -1;
    return std::chrono::duration<double, std::milli>(b->at - a->at).count();
}

}  // namespace

TEST_P(UploadToDisplay, AppAndLoaderReachTheDisplay) {
    const bool overTcp = GetParam();
    MakeDisplay(overTcp);
    GiveModule(loader::MainApplication, 40);
    GiveModule(loader::MainLoader, 25);
    GiveModule(loader::MainConfiguration, 3);
    ASSERT_TRUE(Upload({loader::MainApplication, loader::MainLoader}));

    const std::vector<std::string> expected = {"!zz]",         "ver\r\n",       "load app\r\n",
                                               "burn app\r\n", "load load\r\n", "burn load\r\n",
                                               "run app\r\n"};
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(Records(), 41 + 26);
    // The loader's fixed waits, on the scaled clock: the boot delay, 4 + 2 s before a burn and
    // 2 s before leaving.
    const auto frames = line->Frames();
    const double s = Scale * 0.9;
    EXPECT_GE(GapMs(frames, "!zz]", "ver\r\n"), 3000 * s);
    EXPECT_GE(GapMs(frames, ":00000001FF\r\n", "burn app\r\n"), 6000 * s);
    EXPECT_GE(GapMs(frames, "burn load\r\n", "run app\r\n"), 2000 * s);

    sim::LoaderSession session;
    ASSERT_TRUE(line->GetLoader("0A", &session));
    EXPECT_EQ(session.burnt["app"].bytes,
              sim::HexImage(sim::HexRecords(moduleText[loader::MainApplication])));
    EXPECT_EQ(session.burnt["load"].bytes,
              sim::HexImage(sim::HexRecords(moduleText[loader::MainLoader])));
    EXPECT_TRUE(line->WaitForMode("0A", sim::Mode::Application, 2000));

    EXPECT_TRUE(TickShown(loader::MainApplication));
    EXPECT_TRUE(TickShown(loader::MainLoader));
    EXPECT_FALSE(TickShown(loader::MainConfiguration));
    EXPECT_FALSE(CrossShown(loader::MainApplication));
    EXPECT_TRUE(Shown(CompletionText));
    EXPECT_EQ(FormQuery->LabelLoaderVersion->text().toStdString(), "Version 2.01");
    EXPECT_FALSE(FormKVR->LoaderModeActive);
    EXPECT_TRUE(FormKVR->ButtonFWdone->isEnabled());
    EXPECT_FALSE(FormKVR->BitBtnUpload->isEnabled());
    // The activity rows: the application and loader columns of the display's row.
    QTableWidget* grid = FormActivity->StringGridRecentDisplayAccess;
    const int row = grid->rowCount() - 1;
    ASSERT_GE(row, 0);
    auto cell = [&](int col) { return grid->item(row, col) ? grid->item(row, col)->text() : ""; };
    EXPECT_FALSE(cell(5).isEmpty());
    EXPECT_FALSE(cell(12).isEmpty());
    EXPECT_TRUE(cell(6).isEmpty());
    EXPECT_EQ(Logged("INFORMATION", "Loader module burned into 0A:Door ("), 1);
}

TEST_P(UploadToDisplay, FastUploadOfALongerModule) {
    MakeDisplay(GetParam());
    FormSettings->CheckBoxFastLoad->setChecked(true);
    GiveModule(loader::MainApplication, 400);
    ASSERT_TRUE(Upload({loader::MainApplication}));
    sim::LoaderSession session;
    ASSERT_TRUE(line->GetLoader("0A", &session));
    EXPECT_EQ(session.burnt["app"].bytes,
              sim::HexImage(sim::HexRecords(moduleText[loader::MainApplication])));
    EXPECT_TRUE(TickShown(loader::MainApplication));
}

INSTANTIATE_TEST_SUITE_P(Links, UploadToDisplay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Serial"; });

using UploadToSerialDisplay = UploadFixture;

TEST_F(UploadToSerialDisplay, OnlyConfiguration) {
    MakeDisplay(false);
    GiveModule(loader::MainConfiguration, 3);
    ASSERT_TRUE(Upload({loader::MainConfiguration}));
    const std::vector<std::string> expected = {"!zz]", "ver\r\n", "load cfg\r\n", "burn cfg\r\n",
                                               "run app\r\n"};
    EXPECT_EQ(Commands(), expected);
    EXPECT_TRUE(TickShown(loader::MainConfiguration));
    EXPECT_TRUE(Shown(CompletionText));
}

TEST_F(UploadToSerialDisplay, NothingTicked) {
    MakeDisplay(false);
    ASSERT_TRUE(Upload({}));
    const std::vector<std::string> expected = {"!zz]", "ver\r\n", "run app\r\n"};
    EXPECT_EQ(Commands(), expected);
    EXPECT_TRUE(Shown(CompletionText));
}

// Every failure ends with the display told to leave its loader (with an abort where a module was
// under way), the panel saying what failed, the final box naming the failed module and the one
// not attempted after it, and the window free again.
TEST_F(UploadToSerialDisplay, FailurePaths) {
    struct Case {
        const char* name;
        std::function<void(sim::Line&)> fault;
        std::vector<std::string> after;  // the commands after the last good one
        std::string logged;              // the ERROR entry that names the failure
        bool finalBox;                   // loader entry failures show none
        bool cross;
        std::string reply = "";  // the loader's answer to its load or burn command, logged
    };
    const std::string A = "A\r\n", run = "run app\r\n";
    const std::string failedBox =
        "Upload failed: Application module failed.\nNot attempted: Loader.\nReturning to "
        "Application mode.\nSee Activity Summary or Log for details.";
    const Case cases[] = {
        {"enter refused",
         [](sim::Line& l) { l.SetLoader("0A", {.refuseEnter = true}); },
         {"!zz]", run},
         "'Loader Mode' request failed.",
         false,
         false},
        {"version refused",
         [](sim::Line& l) {
             sim::LoaderSettings s{.bootDelayMs = 10, .runAppDelayMs = 10, .version = "2.00"};
             l.SetLoader("0A", s);
         },
         {"ver\r\n", run, run},
         "Loader Mode failed. Loader version returned: 000 Legacy Loader Version 2.00",
         false,
         false},
        {"load refused",
         [](sim::Line& l) {
             l.SetLoader("0A", {.bootDelayMs = 10, .runAppDelayMs = 10, .refuseLoad = true});
         },
         {"load app\r\n", A, run, A, run},
         "Loader 'load' command refused.",
         true,
         false,
         "002 ERR Load refused"},
        {"transfer fails mid-module",
         [](sim::Line& l) {
             l.SetLoader("0A", {.bootDelayMs = 10, .runAppDelayMs = 10, .failRecord = 5});
         },
         {"load app\r\n", A, run},
         "Application module load/burn failed for 0A:Door (",
         true,
         true},
        {"burn fails",
         [](sim::Line& l) {
             l.SetLoader("0A", {.bootDelayMs = 10, .runAppDelayMs = 10, .failBurn = true});
         },
         {"burn app\r\n", A, run, run},
         "Application module failed to burn into 0A:Door (",
         true,
         false,
         "033 ERR Flash programming failed"},
        // A silent loader: the time-out gives the display up, but only after the return sequence
        // has gone out over its link.
        {"load not answered",
         [](sim::Line& l) { l.SetFault("0A", "load app\r\n", sim::Fault::Silence()); },
         {"load app\r\n", A, run, A, run},
         "Disconnecting from ",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        MakeDisplay(false);
        GiveModule(loader::MainApplication, 20);
        GiveModule(loader::MainLoader, 5);
        c.fault(*line);
        ASSERT_TRUE(Upload({loader::MainApplication, loader::MainLoader}));
        const std::vector<std::string> all = Commands();
        ASSERT_GE(all.size(), c.after.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - long(c.after.size()), all.end()), c.after);
        EXPECT_EQ(Logged("ERROR", c.logged), 1);
        // A loader's answer is logged as it came; a silent loader leaves no empty entry.
        if (!c.reply.empty()) {
            EXPECT_EQ(Logged("INFORMATION", c.reply), 1);
        }
        EXPECT_EQ(Logged("INFORMATION", "<INFORMATION></INFORMATION>"), 0);
        const std::vector<std::string> io = FormIOLog->Lines();
        EXPECT_EQ(std::count(io.begin(), io.end(), std::string()), 0);
        EXPECT_EQ(Shown(failedBox), c.finalBox);
        EXPECT_FALSE(Shown(CompletionText));
        EXPECT_EQ(CrossShown(loader::MainApplication), c.cross);
        EXPECT_FALSE(TickShown(loader::MainApplication));
        EXPECT_TRUE(line->WaitForMode("0A", sim::Mode::Application, 2000));
        EXPECT_FALSE(FormKVR->LoaderModeActive);
        EXPECT_TRUE(FormKVR->ButtonFWdone->isEnabled());
        EXPECT_FALSE(FormKVR->UploadBusy());
        // A link kept past a time-out goes with the upload's end.
        if (Logged("ERROR", "Disconnecting from ") > 0) {
            EXPECT_FALSE(FormComms->HoldsSerialShare(0));
            EXPECT_FALSE(FormKVR->Displays[0].Connected);
            EXPECT_EQ(FormComms->KeepLinkOnTimeOut, -1);
        }
    }
}

// The question before an Application upload is a warning box captioned as the others are; No
// leaves the display alone.
TEST_F(UploadToSerialDisplay, LoaderQuestionIsAWarningBox) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 5);
    prompter->messageAnswers.push_back(platform::MbNo);
    Select(0);
    FormKVR->ShowFirmwarePanel();
    FormKVR->BitBtnUploadClick();
    const std::string question =
        "Please confirm that you have updated the Loader before attempting to update the "
        "Application.";
    auto p = std::find_if(prompter->prompts.begin(), prompter->prompts.end(),
                          [&](const Prompt& p) { return p.text == question; });
    ASSERT_NE(p, prompter->prompts.end());
    EXPECT_EQ(p->caption, "Warning");
    EXPECT_EQ(p->icon, platform::MsgIcon::Warning);
    EXPECT_EQ(p->buttons, platform::MbYes | platform::MbNo);
    EXPECT_FALSE(FormKVR->UploadBusy());
    EXPECT_TRUE(CommandsNow().empty());
}

// Each module is offered from the display type's row its file is then taken from: the PCB630
// row for a PCB630 board, the PCB410 row for any other, an unknown family included. With one row
// filled at a time, a module is offered (and ticked) exactly when its file will be found.
TEST_F(UploadToSerialDisplay, PanelOffersModulesFromTheRowTheyAreLoadedFrom) {
    MakeDisplay(false);
    const int module = loader::MainConfiguration;
    AvailableDisplayType& type = FormDefine->DisplayTypes[0];
    for (const int board : {-1, loader::BoardPcb410, loader::BoardPcb630}) {
        for (const int filled : {loader::BoardPcb410, loader::BoardPcb630}) {
            SCOPED_TRACE("board " + std::to_string(board) + ", row " + std::to_string(filled));
            for (auto& p : type.ModulePath) p.clear();
            for (auto& f : type.ModuleFile) f.clear();
            FormKVR->Displays[0].BoardType = board;
            GiveModule(module, 3, filled);
            const bool offered = filled == (board == loader::BoardPcb630 ? loader::BoardPcb630
                                                                         : loader::BoardPcb410);
            prompter->prompts.clear();
            const std::string opened = "Intel HEX file m2.hex opened successfully.";
            const int openedBefore = Logged("INFORMATION", opened);
            FormKVR->ShowFirmwarePanel();
            const QCheckBox* box = FormKVR->ModuleCheckBoxes[size_t(module)];
            EXPECT_EQ(box->isEnabled(), offered);
            EXPECT_EQ(box->isChecked(), offered);
            EXPECT_EQ(FormKVR->CheckBoxFWf4->isHidden(), board != loader::BoardPcb630);
            // What is offered is found: no "missing" box for it.
            EXPECT_TRUE(FormKVR->CheckModules());
            EXPECT_TRUE(prompter->MessageTexts().empty());
            EXPECT_EQ(Logged("INFORMATION", opened) - openedBefore, offered ? 1 : 0);
        }
    }
}

// The upload stays with the display it started on, whatever becomes selected meanwhile.
TEST_F(UploadToSerialDisplay, StaysWithItsDisplay) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 30);
    // A second display on another (absent) port is selected while the upload runs.
    SerialDisplay(1, "0B", "/dev/kavera-absent", "19200");
    QTimer select;
    QObject::connect(&select, &QTimer::timeout, [] { FormKVR->SelectedDisplay = 1; });
    select.start(5);
    Select(0);
    FormKVR->ShowFirmwarePanel();
    FormKVR->BitBtnUploadClick();
    ASSERT_TRUE(PumpUntil([] { return !FormKVR->UploadBusy(); }, 30000));
    select.stop();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!zz]", "ver\r\n", "load app\r\n",
                                                    "burn app\r\n", "run app\r\n"}));
    EXPECT_TRUE(TickShown(loader::MainApplication));
}

// Closing the window while records go out ends the transfer at once; no thread is left.
TEST_F(UploadToSerialDisplay, ClosingStopsTheTransfer) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 200);
    // The loader hangs after a few records: the thread would wait for its reply.
    line->SetLoader("0A", {.bootDelayMs = 10, .runAppDelayMs = 10, .silentFromRecord = 5});
    SetText(FormSettings->EditSerialReadAttempts, "100000");
    Select(0);
    FormKVR->ShowFirmwarePanel();
    FormKVR->BitBtnUploadClick();
    ASSERT_TRUE(PumpUntil([] { return FormKVR->ThreadRunning.load(); }, 10000));
    const auto start = std::chrono::steady_clock::now();
    FormKVR->FormClose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(FormKVR->ThreadRunning);
    EXPECT_EQ(FormKVR->UploadThread, nullptr);
    EXPECT_FALSE(FormKVR->TimerUploadBurn->isActive());
}

// A loader that falls silent over TCP: the connection is dropped only after the return sequence
// has reached the display.
TEST_F(UploadToSerialDisplay, SilentLoaderOverTcpLeavesLoaderMode) {
    MakeDisplay(true);
    GiveModule(loader::MainApplication, 10);
    line->SetFault("0A", "load app\r\n", sim::Fault::Silence());
    ASSERT_TRUE(Upload({loader::MainApplication}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!zz]", "ver\r\n", "load app\r\n", "A\r\n",
                                                    "run app\r\n", "A\r\n", "run app\r\n"}));
    EXPECT_TRUE(line->WaitForMode("0A", sim::Mode::Application, 2000));
    EXPECT_FALSE(FormKVR->LoaderModeActive);
    EXPECT_FALSE(FormComms->HoldsSocketShare(0));
    EXPECT_FALSE(FormKVR->Displays[0].Connected);
    EXPECT_TRUE(Shown(
        "Upload failed: Application module failed.\nReturning to Application mode.\nSee Activity "
        "Summary or Log for details."));
}

// The display closes the connection when the load is sent: the return sequence cannot be
// written, and the log and the final box say the display may still be in its loader.
TEST_F(UploadToSerialDisplay, AReturnThatCannotBeWrittenIsReported) {
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "TCP" : "serial");
        TearDown();
        SetUp();
        MakeDisplay(tcp);
        GiveModule(loader::MainApplication, 10);
        line->SetFault("0A", "load app\r\n", sim::Fault::CloseLink());
        ASSERT_TRUE(Upload({loader::MainApplication}));
        EXPECT_GE(Logged("ERROR", "Unable to return the display to 'Application Mode': the '"), 1);
        EXPECT_TRUE(
            Shown("Upload failed: Application module failed.\nThe display could not be "
                  "returned to Application mode and may still be in its loader: use "
                  "Recovery.\nSee Activity Summary or Log for details."));
        int dropped = 0;
        for (const std::string& t : prompter->MessageTexts()) {
            EXPECT_EQ(t.find("eturning to Application mode"), std::string::npos) << t;
            dropped += t.rfind("Disconnecting from ", 0) == 0;
        }
        // One box says why the display was dropped. A dead serial port is given up at once,
        // though the upload keeps a silent display's link for its return: the return then finds
        // no link instead of failing on the port again with a second box.
        EXPECT_EQ(dropped, 1);
        EXPECT_FALSE(FormKVR->UploadBusy());
        EXPECT_FALSE(FormComms->HoldsSocketShare(0));
        EXPECT_FALSE(FormComms->HoldsSerialShare(0));
        EXPECT_FALSE(FormKVR->Displays[0].Connected);
    }
}

namespace {

// The time-out box's event loop delivers one tick of the upload timer, as a real one may.
class NestedTickPrompter : public ScriptedPrompter {
public:
    int MessageBox(const std::string& text, const std::string& caption, platform::MsgIcon icon,
                   int buttons) override {
        if (!nested_ && text.rfind("Disconnecting from ", 0) == 0) {
            nested_ = true;
            FormKVR->TimerUploadBurnTimer();
        }
        return ScriptedPrompter::MessageBox(text, caption, icon, buttons);
    }

private:
    bool nested_ = false;
};

}  // namespace

// A burn that is not answered opens the time-out box inside a tick: the tick is not run again
// from within it.
TEST_F(UploadToSerialDisplay, TickDoesNotReenterFromABox) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 10);
    line->SetFault("0A", "burn app\r\n", sim::Fault::Silence());
    NestedTickPrompter nested;
    ASSERT_TRUE(Upload({loader::MainApplication}));
    EXPECT_EQ(Logged("INFORMATION", "Burning Application module into 0A:Door ("), 1);
    EXPECT_EQ(Logged("ERROR", "Application module failed to burn into 0A:Door ("), 1);
}

// The captions of an upload over TCP to a display with a longer name fit the panel.
TEST_F(UploadToSerialDisplay, CaptionsFitThePanel) {
    MakeDisplay(true);
    FormKVR->Displays[0].Name = "Main entrance north";
    GiveModule(loader::MainDefaultMessage, 3);
    ASSERT_TRUE(Upload({loader::MainDefaultMessage}));
    const std::string where = "0A:Main entrance north (" + sim::TcpLine::Address() + "/" +
                              std::to_string(tcp->Port()) + ").";
    QLabel* caption = FormKVR->LabelUploading;
    for (const std::string& text : {"Burning Default Message module into " + where,
                                    "Default Message module burned into " + where}) {
        EXPECT_EQ(Logged("INFORMATION", text), 1) << text;
        caption->setText(QString::fromStdString(text));
        EXPECT_LE(caption->heightForWidth(caption->width()), caption->height()) << text;
        EXPECT_TRUE(caption->wordWrap() ||
                    caption->fontMetrics().horizontalAdvance(caption->text()) <= caption->width())
            << text;
    }
    EXPECT_TRUE(FormKVR->GroupBoxFirmware->rect().contains(caption->geometry()));
    EXPECT_FALSE(caption->geometry().intersects(FormKVR->ProgressBarLoad->geometry()));
}

namespace {

// Runs `act` once, from inside whatever wait processes events, as soon as `when` holds.
class Trigger {
public:
    Trigger(std::function<bool()> when, std::function<void()> act)
        : when_(std::move(when)), act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fired_ || !when_()) return;
            fired_ = true;
            act_();
        });
        timer_.start(0);
    }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    std::function<bool()> when_;
    std::function<void()> act_;
    bool fired_ = false;
};

}  // namespace

// The program is ended while the upload waits in one of its pauses: by SIGTERM (the window
// closes without a question) or by a close the user confirms. The transfer stops, the display
// gets the return sequence once, and nothing of the interrupted sequence follows: no further
// loader command, no box, no control of the closed window touched (the sanitized build sees it).
TEST_F(UploadToSerialDisplay, EndingTheProgramInsideEachPause) {
    EndOnTerminationSignals();
    const std::string A = "A\r\n", run = "run app\r\n";
    struct Case {
        const char* name;
        sim::LoaderSettings loader;
        std::function<bool()> inside;    // the upload waits in the pause
        std::vector<std::string> after;  // the commands from the last one before the pause
        bool signal;                     // SIGTERM; otherwise a close answered Yes
    };
    auto caption = [](const char* start) {
        return [start] { return Caption().rfind(start, 0) == 0; };
    };
    const sim::LoaderSettings quick{.bootDelayMs = 10, .runAppDelayMs = 10};
    const Case cases[] = {
        {"boot wait", quick, caption("Waiting for 'Loader Mode'."), {"!zz]", A, run}, true},
        {"4 s before the burn",
         quick,
         caption("Burning Application"),
         {"load app\r\n", A, run},
         true},
        // The burn's read settings are in place only during the 2 s pause and the burn itself.
        {"2 s before the burn",
         quick,
         [] { return FormSettings->EditSerialReadAttempts->text() == "9"; },
         {"load app\r\n", A, run},
         true},
        {"2 s before the abort of a failed transfer",
         {.bootDelayMs = 10, .runAppDelayMs = 10, .failRecord = 3},
         caption("Returning to 'Application Mode'."),
         {"load app\r\n", A, run},
         true},
        {"2 s before leaving after the last burn",
         quick,
         caption("Returning to 'Application Mode'."),
         {"burn app\r\n", A, run},
         true},
        {"confirmed close during the transfer",
         quick,
         [] { return FormKVR->ThreadRunning.load() && FormKVR->LinePosition > 2; },
         {"load app\r\n", A, run},
         false},
        {"confirmed close in the boot wait",
         quick,
         caption("Waiting for 'Loader Mode'."),
         {"!zz]", A, run},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        MakeDisplay(false);
        // A wider clock so a wait is long enough to be met inside.
        platform::SetTimeScale(0.05);
        SetText(FormSettings->EditBurnReadAttempts, "9");
        FormKVR->LocationModified = false;
        GiveModule(loader::MainApplication, c.signal ? 20 : 400);
        line->SetLoader("0A", c.loader);
        Trigger trigger(c.inside, [&c] {
            if (c.signal) {
                std::raise(SIGTERM);
                // The request arrives while the upload still waits.
                for (int i = 0; i < 500 && FormKVR->UploadBusy(); ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            } else {
                FormKVR->close();
            }
        });
        ASSERT_TRUE(Upload({loader::MainApplication}));
        ASSERT_TRUE(trigger.Fired());
        // Whatever was on the stack has unwound by now; a little more time shows nothing follows.
        PumpUntil([] { return false; }, 200);
        const std::vector<std::string> all = Commands();
        ASSERT_GE(all.size(), c.after.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - long(c.after.size()), all.end()), c.after);
        EXPECT_EQ(std::count(all.begin(), all.end(), run), 1);
        EXPECT_TRUE(line->WaitForMode("0A", sim::Mode::Application, 2000));
        EXPECT_TRUE(FormKVR->isHidden());
        EXPECT_FALSE(FormKVR->TimerUploadBurn->isActive());
        EXPECT_FALSE(FormKVR->ThreadRunning);
        EXPECT_EQ(FormKVR->UploadThread, nullptr);
        EXPECT_FALSE(FormKVR->LoaderModeActive);
        for (const std::string& t : prompter->MessageTexts())
            EXPECT_NE(t.rfind("Upload", 0), 0u) << t;
        // The burn's read settings are given back.
        EXPECT_EQ(FormSettings->EditSerialReadAttempts->text(), "8");
    }
}

namespace {

// The checks of an upload ended by a termination request: the last loader commands (records
// left out) end with the abort and the one return to the application, the display runs its
// application, the window is closed and no upload box was shown.
void ExpectReturnedAndClosed(const std::vector<std::string>& all, const std::string& before,
                             sim::Line& line, const std::vector<std::string>& texts) {
    const std::vector<std::string> tail = {before, "A\r\n", "run app\r\n"};
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - long(tail.size()), all.end()), tail);
    EXPECT_EQ(std::count(all.begin(), all.end(), "run app\r\n"), 1);
    EXPECT_TRUE(line.WaitForMode("0A", sim::Mode::Application, 2000));
    EXPECT_TRUE(FormKVR->isHidden());
    EXPECT_FALSE(FormKVR->UploadBusy());
    EXPECT_EQ(FormKVR->UploadThread, nullptr);
    for (const std::string& t : texts) EXPECT_NE(t.rfind("Upload", 0), 0u) << t;
}

}  // namespace

// SIGTERM while the window blocks in an exchange with a silent loader (a burn's reads of 4 s; a
// question's reads of 25 ms; over TCP, reads that wait up to 5 s each): the wait ends at once,
// as no time-out of the display (no box), and the way out returns the display. On the real
// clock, with fewer reads than the defaults (120, 1,024, 32): waiting them out would still take
// 20 s or more.
TEST_F(UploadToSerialDisplay, ATerminationRequestEndsAWaitForASilentLoaderAtOnce) {
    EndOnTerminationSignals();
    struct Case {
        bool tcp;
        std::string silent;
    };
    for (const Case& c :
         {Case{false, "burn app\r\n"}, Case{false, "ver\r\n"}, Case{true, "ver\r\n"}}) {
        const std::string& silent = c.silent;
        SCOPED_TRACE(silent + (c.tcp ? " over TCP" : ""));
        TearDown();
        SetUp();
        MakeDisplay(c.tcp);
        SetText(FormSettings->EditSerialReadAttempts, "200");
        SetText(FormSettings->EditSerialReadDelay, "25");
        SetText(FormSettings->EditBurnReadAttempts, "3");
        SetText(FormSettings->EditBurnReadDelay, "4000");
        SetText(FormSettings->EditIPreadAttempts, "4");
        SetText(FormSettings->EditIPreadDelay, "5000");
        FormKVR->LocationModified = false;
        GiveModule(loader::MainApplication, 20);
        line->SetFault("0A", silent, sim::Fault::Silence());
        // Once the silent command is out the clock runs at real speed, and the signal comes from
        // another thread while the window waits for the reply.
        std::atomic<bool> signalled{false};
        std::chrono::steady_clock::time_point signalledAt;
        std::thread signaller([&] {
            for (int i = 0; i < 3000; ++i) {
                const auto frames = line->Frames();
                if (std::any_of(frames.begin(), frames.end(),
                                [&](const sim::Frame& f) { return f.body == silent; })) {
                    platform::SetTimeScale(1.0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    signalledAt = std::chrono::steady_clock::now();
                    signalled = true;
                    ::kill(::getpid(), SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const bool ended = Upload({loader::MainApplication}, 60000);
        const auto quit = std::chrono::steady_clock::now();
        signaller.join();
        ASSERT_TRUE(signalled);
        ASSERT_TRUE(ended);
        // The return's two pauses of 2 s, and no more.
        EXPECT_LT(quit - signalledAt, std::chrono::seconds(6));
        ExpectReturnedAndClosed(Commands(), silent, *line, prompter->MessageTexts());
        for (const std::string& t : prompter->MessageTexts())
            EXPECT_NE(t.rfind("Disconnecting from ", 0), 0u) << t;
        EXPECT_EQ(Logged("ERROR", "as it has not replied"), 0);
        EXPECT_EQ(Logged("INFORMATION", "Program ending: no longer waiting for a reply from "), 1);
    }
}

// SIGTERM while a box is open during an upload: the close question (the user closed the window
// during the transfer) or the time-out box of a silent 'load'. The box ends, and the termination
// takes its way out as without the box: the transfer stops, the display gets the abort and the
// return, the window closes.
TEST_F(UploadToSerialDisplay, ATerminationRequestWhileABoxIsOpenReturnsTheDisplay) {
    EndOnTerminationSignals();
    struct Case {
        const char* box;
        bool closeDuringTransfer;  // otherwise the 'load' goes unanswered
    };
    for (const Case& c : {Case{"Are you sure you want to close the application?", true},
                          Case{"Disconnecting from ", false}}) {
        SCOPED_TRACE(c.box);
        TearDown();
        SetUp();
        MakeDisplay(false);
        FormKVR->LocationModified = false;
        GiveModule(loader::MainApplication, 400);
        if (!c.closeDuringTransfer) line->SetFault("0A", "load app\r\n", sim::Fault::Silence());
        const std::string box = c.box;
        prompter->holdIf = [box](const std::string& text) { return text.rfind(box, 0) == 0; };
        prompter->onHold = [] { std::raise(SIGTERM); };
        Trigger trigger(
            [&c] {
                return c.closeDuringTransfer && FormKVR->ThreadRunning.load() &&
                       FormKVR->LinePosition > 2;
            },
            [] { FormKVR->close(); });
        ASSERT_TRUE(Upload({loader::MainApplication}));
        PumpUntil([] { return false; }, 200);
        EXPECT_EQ(prompter->boxesEnded, 1);
        ExpectReturnedAndClosed(Commands(), "load app\r\n", *line, prompter->MessageTexts());
    }
}

// The close question answered No during an upload keeps the program as it was: the firmware
// panel stays shown and the upload goes on to its end.
TEST_F(UploadToSerialDisplay, CloseAnsweredNoKeepsThePanel) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 60);
    FormKVR->LocationModified = false;
    bool shownAfter = false;
    Trigger trigger([] { return FormKVR->ThreadRunning.load(); },
                    [&] {
                        prompter->messageAnswers.push_back(platform::MbNo);
                        FormKVR->close();
                        shownAfter = !FormKVR->GroupBoxFirmware->isHidden();
                    });
    ASSERT_TRUE(Upload({loader::MainApplication}));
    ASSERT_TRUE(trigger.Fired());
    EXPECT_TRUE(Shown("Are you sure you want to close the application?"));
    EXPECT_TRUE(shownAfter);
    EXPECT_FALSE(FormKVR->GroupBoxFirmware->isHidden());
    EXPECT_TRUE(FormKVR->DialogOpen);
    EXPECT_TRUE(TickShown(loader::MainApplication));
    EXPECT_TRUE(Shown(CompletionText));
}

// A display whose board family is unknown opens the PCB410 file and names that same file, not
// the PCB630 row's.
TEST_F(UploadToSerialDisplay, UnknownBoardFamilyNamesTheFileItOpens) {
    MakeDisplay(false, -1);
    AvailableDisplayType& type = FormDefine->DisplayTypes[0];
    const int module = loader::MainConfiguration;
    for (const auto& [family, name] :
         {std::pair{loader::BoardPcb410, "a410.hex"}, std::pair{loader::BoardPcb630, "b630.hex"}}) {
        const std::string path = files.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << HexModule("ARM-CODE", 3, module);
        const int row = modulefile::ModuleRow(module, family);
        type.ModulePath[size_t(row)] = path;
        type.ModuleFile[size_t(row)] = name;
    }
    FormKVR->ShowFirmwarePanel();
    for (int m = 1; m <= 8; ++m) FormKVR->ModuleCheckBoxes[size_t(m)]->setChecked(m == module);
    ASSERT_TRUE(FormKVR->ModuleCheckBoxes[size_t(module)]->isEnabled());
    ASSERT_TRUE(FormKVR->CheckModules());
    EXPECT_EQ(Logged("INFORMATION", "Openning:" + files.path().toStdString() + "/a410.hex"), 1);
    EXPECT_EQ(Logged("INFORMATION", "Intel HEX file a410.hex opened successfully."), 1);
    EXPECT_EQ(Logged("INFORMATION", "b630.hex"), 0);
}
