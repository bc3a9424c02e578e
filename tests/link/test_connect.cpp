// The TCP connect on its thread behind the countdown window, and the thread mailbox.
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <thread>

#include "link/link_fixture.h"
#include "link/threadserverconnection.h"
#include "link/unitipconnect.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "sim/sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

class Connect : public LinkFixture {
protected:
    // Runs OpenEthernet for display 0 with the countdown window really shown.
    bool OpenWithCountdown(const std::string& port, Ms* took) {
        EthernetDisplay(0, "0A", "127.0.0.1", port);
        Select(0);
        prompter->modalAnswers.push_back([](QDialog* d) {
            // No other connect or edit may start while this one is awaited.
            EXPECT_FALSE(OwnEnabled(FormKVR->BitBtnConnectEthernet));
            EXPECT_FALSE(OwnEnabled(FormKVR->BitBtnEditDone));
            return d->exec();
        });
        auto t0 = Clock::now();
        bool ok = FormComms->OpenEthernet("127.0.0.1", port);
        *took = std::chrono::duration_cast<Ms>(Clock::now() - t0);
        EXPECT_TRUE(OwnEnabled(FormKVR->BitBtnConnectEthernet));
        EXPECT_TRUE(OwnEnabled(FormKVR->BitBtnEditDone));
        return ok;
    }
    // The button's own state; its panel may be disabled as a whole.
    static bool OwnEnabled(QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
    static bool ThreadMessage(const std::string& text) {
        return PumpUntil([&] { return Logged("THREAD_INFORMATION", text) > 0; }, 8000);
    }
};

TEST_F(Connect, OutcomesAndTheCountdown) {
    const struct {
        const char* name;
        sim::TcpMode mode;
        bool ok;
        std::string threadText;  // after "Socket:<n>/127.0.0.1/<port>"
        int minMs, maxMs;        // time the countdown stays open (timeout 1 s)
    } cases[] = {
        // Closed at the first tick (1 s) against the second (2 s), with room for a loaded machine.
        {"accepted", sim::TcpMode::Accept, true,
         " Connection to Ethernet Device (PCB520) successful.", 0, 1900},
        {"refused", sim::TcpMode::Refuse, false, " Connect call failed. See log.", 1800, 5000},
        {"black hole", sim::TcpMode::BlackHole, false, " Connect timed-out.", 1800, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TcpLine line(c.mode);
        const std::string port = std::to_string(line.Port());
        prompter->prompts.clear();
        Ms took{};
        EXPECT_EQ(OpenWithCountdown(port, &took), c.ok);
        EXPECT_GE(took.count(), c.minMs);
        EXPECT_LE(took.count(), c.maxMs);
        const std::string p = "Socket:" + FormComms->SocketText + "/127.0.0.1/" + port;
        EXPECT_TRUE(ThreadMessage(p + " Attempting connect."));
        EXPECT_TRUE(ThreadMessage((c.ok ? "" : "ECT_ERROR - ") + p + c.threadText));
        EXPECT_EQ(FormIPconnect->LabelMessage->text().toStdString(),
                  "Attempting to connect to display at 127.0.0.1/" + port +
                      " for approximately 1 seconds.");
        EXPECT_FALSE(FormIPconnect->isVisible());
        const int slot = FormComms->ConnectingSlot;
        if (c.ok) {
            EXPECT_TRUE(FormComms->SocketSlots[size_t(slot)].Connected);
            EXPECT_EQ(prompter->prompts.size(), 1u);  // the countdown only
            FormComms->ReleaseDisplayLink(0);
        } else {
            EXPECT_EQ(Status(), "Failed to connect to the Display at 127.0.0.1/" + port +
                                    " within 1 seconds.");
            EXPECT_TRUE(FormComms->SocketSlots[size_t(slot)].IPAddress.empty());
            EXPECT_EQ(FormComms->SocketSlots[size_t(slot)].Socket, -1);
            ASSERT_EQ(prompter->prompts.size(), 2u);  // and then the Ethernet help
            EXPECT_EQ(prompter->prompts[1].kind, Prompt::Modal);
        }
    }
    EXPECT_EQ(Logged("THREAD_INFORMATION", "Ethernet Connection Thread (ECT) started."), 3);
}

TEST_F(Connect, ZeroTimeoutClosesTheCountdownYetTheConnectWaitsASecond) {
    sim::TcpLine line(sim::TcpMode::BlackHole);
    SetText(FormSettings->EditIPtimeoutSecs, "0");
    Ms took{};
    EXPECT_FALSE(OpenWithCountdown(std::to_string(line.Port()), &took));
    EXPECT_LT(took.count(), 1900);  // the first tick, not a second one
    EXPECT_EQ(Logged("ERROR", " within 0 seconds."), 1);

    // The connect itself, timed on its own thread: a second, not an instant give-up.
    ServerCnxInputs in;
    in.Slot = 3;
    in.IP = "127.0.0.1";
    in.Port = std::to_string(line.Port());
    in.Socket = platform::SocketCreate();
    in.TimeoutText = "0";
    in.MailboxDelayMs = 0;
    in.Attempt = std::make_shared<ConnectAttempt>();
    const auto t0 = Clock::now();
    ServerCnx cnx(in, false);
    ASSERT_TRUE(PumpUntil([&] { return in.Attempt->Current() != ConnectAttempt::Pending; }, 8000));
    const auto waited = std::chrono::duration_cast<Ms>(Clock::now() - t0).count();
    EXPECT_EQ(in.Attempt->Current(), ConnectAttempt::Failed);
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 1900);
}

TEST_F(Connect, AGivenUpAttemptNeverMarksASlotAndClosesItsSocket) {
    // The first connect is given up before its thread has even tried; the display answers it
    // later, while a second connect waits for another display in the same slot.
    sim::TcpLine late;
    sim::TcpLine hole(sim::TcpMode::BlackHole);
    EthernetDisplay(0, "0A", "127.0.0.1", std::to_string(late.Port()));
    Select(0);
    prompter->modalAnswers.push_back([](QDialog*) { return 0; });
    EXPECT_FALSE(FormComms->OpenEthernet("127.0.0.1", std::to_string(late.Port())));
    const int slot = FormComms->ConnectingSlot;

    Ms took{};
    EXPECT_FALSE(OpenWithCountdown(std::to_string(hole.Port()), &took));
    ASSERT_EQ(FormComms->ConnectingSlot, slot);
    // The late success came during the second countdown and changed nothing.
    EXPECT_EQ(late.AcceptedCount(), 1);
    EXPECT_GE(took.count(), 1800);
    EXPECT_FALSE(FormComms->SlotConnected(slot));
    EXPECT_TRUE(FormComms->SocketSlots[size_t(slot)].IPAddress.empty());
    EXPECT_EQ(Logged("INFORMATION", "Successfully connected"), 0);
    // Its socket was not left open.
    EXPECT_TRUE(PumpUntil([&] { return late.OpenCount() == 0; }, 5000));
}

TEST_F(Connect, HugeTimeoutSettingsAreBoundedBeforeUse) {
    for (const std::string text : {"2147483647", "9223372036854776"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ServerCnx::ConnectTimeoutMs(text), 3600 * 1000);
        // Without the countdown the pool waits for the thread's answer, however long it may be.
        sim::TcpLine line;
        SetText(FormSettings->EditIPtimeoutSecs, text);
        EthernetDisplay(0, "0A", "127.0.0.1", std::to_string(line.Port()));
        Select(0);
        FormKVR->QuickValidateMode = true;
        EXPECT_TRUE(FormComms->OpenEthernet("127.0.0.1", std::to_string(line.Port())));
        FormKVR->QuickValidateMode = false;
        FormComms->ReleaseDisplayLink(0);
    }
    EXPECT_EQ(ServerCnx::ConnectTimeoutMs("0"), 1000);
    EXPECT_EQ(ServerCnx::ConnectTimeoutMs("soon"), 3000);
}

TEST_F(Connect, MailboxKeepsEveryMessageWhileTheWindowIsBusy) {
    std::thread worker([] {
        for (int i = 0; i < 4; ++i)
            PostThreadMessage("message " + std::to_string(i), FormLog->MailboxDelay);
    });
    // The user-interface thread is blocked (as in a transaction) while all four are posted.
    worker.join();
    ASSERT_TRUE(PumpUntil([] { return Logged("THREAD_INFORMATION", "message 3") > 0; }, 5000));
    std::vector<std::string> got;
    for (const std::string& line : FormLog->Lines())
        if (line.find("THREAD_INFORMATION") != std::string::npos &&
            line.find("message ") != std::string::npos)
            got.push_back(line);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NE(got[i].find("message " + std::to_string(i)), std::string::npos) << got[i];
}

}  // namespace

TEST_F(Connect, ATerminationRequestEndsAQuickValidateConnectAtOnce) {
    // Without the countdown window the pool waits for the thread's answer itself; a request to
    // end the program must not sit out the whole Ethernet time-out there.
    sim::TcpLine line(sim::TcpMode::BlackHole);
    SetText(FormSettings->EditIPtimeoutSecs, "20");
    const std::string port = std::to_string(line.Port());
    EthernetDisplay(0, "0A", "127.0.0.1", port);
    Select(0);
    FormKVR->QuickValidateMode = true;
    std::thread signal([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::RequestEnd();
    });
    const auto t0 = Clock::now();
    EXPECT_FALSE(FormComms->OpenEthernet("127.0.0.1", port));
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - t0).count();
    signal.join();
    platform::ClearEndRequest();
    FormKVR->QuickValidateMode = false;
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 1500);
    EXPECT_EQ(FormKVR->Displays[0].SocketSlot, -1);
}
