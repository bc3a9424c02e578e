// Recovery of a display left in its loader: the serial-number check, the abort and run-app frames
// with their pauses, what happens to the link, and a link that cannot be opened.
#include "upload/upload_fixture.h"

namespace {

class Recovery : public UploadFixture {
protected:
    // Puts the connected display 0 into its loader and disconnects it, as an interrupted upload
    // would leave it.
    void LeaveInLoader() {
        Select(0);
        std::string reply;
        ASSERT_TRUE(FormComms->SendCommand(true, nullptr, " [0A!zz]", &reply));
        ASSERT_TRUE(line->WaitForMode("0A", sim::Mode::Loader, 2000));
        FormKVR->BitBtnDisconnectClick();
        ASSERT_FALSE(FormKVR->Displays[0].Connected);
        line->ClearFrames();
    }
    void Recover(const std::string& serial) {
        Select(0);
        FormKVR->ShowRecoveryPanel();
        FormKVR->EditSerialNumber->setText(L1(serial));
        FormKVR->BitBtnICEClick();
    }
};

}  // namespace

TEST_F(Recovery, SerialNumberCheck) {
    MakeDisplay(false);
    FormKVR->BitBtnDisconnectClick();
    line->ClearFrames();
    struct Case {
        std::string serial;
        bool accepted;
    };
    const Case cases[] = {
        {"91B000000001", true},   {"AAC000000007", true},  // stored as typed, any board family
        {"91b000000001", false},  {"aac000000007", false}, {"91B00000001", false},
        {"91B0000000012", false}, {"XYZ000000001", false}, {"", false},
    };
    for (const Case& c : cases) {
        prompter->prompts.clear();
        FormKVR->Displays[0].SerialNumber = "91B000000001";
        Recover(c.serial);
        EXPECT_EQ(Shown("Not a valid Serial Number."), !c.accepted) << c.serial;
        if (c.accepted)
            EXPECT_EQ(FormKVR->Displays[0].SerialNumber, c.serial);
        else
            EXPECT_EQ(FormKVR->Displays[0].SerialNumber, "91B000000001") << c.serial;
    }
    // Only the accepted numbers reached the line, each as an abort and a run-app frame.
    const std::vector<std::string> expected = {"A\r\n", "run app\r\n", "A\r\n", "run app\r\n"};
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(FormKVR->Displays[0].BoardType, loader::BoardPcb630);
}

TEST_F(Recovery, BringsASerialDisplayBackAndReleasesTheLink) {
    MakeDisplay(false);
    LeaveInLoader();
    const auto start = sim::Clock::now();
    Recover(serialNumber);
    const std::vector<std::string> expected = {"A\r\n", "run app\r\n"};
    EXPECT_EQ(Commands(), expected);
    EXPECT_TRUE(line->WaitForMode("0A", sim::Mode::Application, 2000));
    const auto frames = line->Frames();
    ASSERT_EQ(frames.size(), 2u);
    auto ms = [](sim::Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    EXPECT_GE(ms(frames[0].at - start), 2000 * Scale * 0.9);
    EXPECT_GE(ms(frames[1].at - frames[0].at), 2000 * Scale * 0.9);
    EXPECT_FALSE(FormKVR->LoaderModeActive);
    // The port opened for the recovery is closed again: the display is shown disconnected.
    EXPECT_FALSE(FormComms->HoldsSerialShare(0));
    EXPECT_FALSE(FormKVR->Displays[0].Connected);
    for (const SerialPortSlot& s : FormComms->SerialSlots) EXPECT_FALSE(s.Open);
    // And the display answers as an application again.
    Select(0);
    EXPECT_TRUE(FormKVR->ConnectDisplay());
}

TEST_F(Recovery, AConnectedSerialDisplayKeepsItsLink) {
    MakeDisplay(false);
    Recover(serialNumber);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"A\r\n", "run app\r\n"}));
    EXPECT_TRUE(FormComms->HoldsSerialShare(0));
    EXPECT_TRUE(FormKVR->Displays[0].Connected);
}

TEST_F(Recovery, APortThatCannotBeOpenedSendsNothing) {
    MakeDisplay(false);
    FormKVR->BitBtnDisconnectClick();
    line->ClearFrames();
    FormKVR->Displays[0].SerialPort = "/dev/kavera-no-such-port";
    prompter->prompts.clear();
    Recover(serialNumber);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Logged("ERROR", "Recovery failed: the link to display 0A could not be opened."), 1);
    EXPECT_FALSE(FormKVR->LoaderModeActive);
    EXPECT_FALSE(FormKVR->UploadBusy());
}

// Each press on an Ethernet display opens a connection of its own, and a display that was not
// connected does not keep it.
TEST_F(Recovery, EthernetDisplayTwice) {
    MakeDisplay(true);
    LeaveInLoader();
    const int logErrorsBefore =
        Logged("ERROR", "Unconnected Ethernet port found in connected list.");
    for (int press = 0; press < 2; ++press) {
        prompter->modalAnswers.push_front([](QDialog* w) { return w->exec(); });
        Recover(serialNumber);
    }
    line->WaitForFrames(4, 2000);
    const auto frames = line->Frames();
    std::vector<std::string> bodies;
    for (const sim::Frame& f : frames) bodies.push_back(f.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"A\r\n", "run app\r\n", "A\r\n", "run app\r\n"}));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].connection, frames[1].connection);
    EXPECT_NE(frames[1].connection, frames[2].connection);
    EXPECT_FALSE(FormComms->HoldsSocketShare(0));
    // No share was given up that the display did not hold.
    EXPECT_EQ(Logged("ERROR", "Unconnected Ethernet port found in connected list."),
              logErrorsBefore);
}

// A connected Ethernet display whose new connection fails is shown disconnected: it holds no link.
TEST_F(Recovery, AFailedEthernetConnectionLeavesTheDisplayDisconnected) {
    MakeDisplay(true);
    ASSERT_TRUE(FormKVR->Displays[0].Connected);
    tcp->SetMode(sim::TcpMode::Refuse);
    Recover(serialNumber);
    EXPECT_FALSE(FormComms->HoldsSocketShare(0));
    EXPECT_FALSE(FormKVR->Displays[0].Connected);
    EXPECT_EQ(Logged("ERROR", "Recovery failed: the link to display 0A could not be opened."), 1);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(FormKVR->UploadBusy());
}
