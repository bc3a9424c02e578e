// The individual upload through the firmware panel against the simulator's loader, on a serial
// line and over TCP: the conversation, its pauses, the panel, the activity rows and what the
// display burnt; then every way it can fail.
#include <QLabel>
#include <QTableWidget>
#include <set>

#include "link/unitquery.h"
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
// under way), the panel saying what failed, and the window free again.
TEST_F(UploadToSerialDisplay, FailurePaths) {
    struct Case {
        const char* name;
        std::function<void(sim::Line&)> fault;
        std::vector<std::string> after;  // the commands after the last good one
        std::string logged;              // the ERROR entry that names the failure
        bool completionBox;
        bool cross;
    };
    const std::string A = "A\r\n", run = "run app\r\n";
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
         false},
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
         false},
        // A silent loader: the transaction gives the display up, so nothing more reaches it.
        {"load not answered",
         [](sim::Line& l) { l.SetFault("0A", "load app\r\n", sim::Fault::Silence()); },
         {"ver\r\n", "load app\r\n"},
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
        c.fault(*line);
        ASSERT_TRUE(Upload({loader::MainApplication}));
        const std::vector<std::string> all = Commands();
        ASSERT_GE(all.size(), c.after.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - long(c.after.size()), all.end()), c.after);
        EXPECT_EQ(Logged("ERROR", c.logged), 1);
        EXPECT_EQ(Shown(CompletionText), c.completionBox);
        EXPECT_EQ(CrossShown(loader::MainApplication), c.cross);
        EXPECT_FALSE(TickShown(loader::MainApplication));
        EXPECT_FALSE(FormKVR->LoaderModeActive);
        EXPECT_TRUE(FormKVR->ButtonFWdone->isEnabled());
        EXPECT_FALSE(FormKVR->UploadBusy());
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

// A loader that falls silent over TCP: the transaction drops the connection, the return sequence
// cannot send, and the window still leaves loader mode.
TEST_F(UploadToSerialDisplay, SilentLoaderOverTcpLeavesLoaderMode) {
    MakeDisplay(true);
    GiveModule(loader::MainApplication, 10);
    line->SetFault("0A", "load app\r\n", sim::Fault::Silence());
    ASSERT_TRUE(Upload({loader::MainApplication}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"!zz]", "ver\r\n", "load app\r\n"}));
    EXPECT_FALSE(FormKVR->LoaderModeActive);
    EXPECT_TRUE(Shown(CompletionText));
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
