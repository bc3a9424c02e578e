// Quick Validate: every addressed display connected and disconnected in turn, against simulated
// displays on two serial lines and TCP.
#include <unistd.h>

#include <QAction>

#include "link/link_fixture.h"
#include "link/quickvalidate.h"
#include "locations/unitdisplayresize.h"
#include "shell/timage.h"
#include "sim/sim.h"

namespace {

// FailureText lists the address, the quoted name only when there is one, the serial number and the
// size, then the port and speed for serial or the IP address and port for Ethernet.
TEST(QuickValidateTexts, FailureTextAndTheQuestion) {
    display serial;
    serial.Address = "0B";
    serial.Name = "North";
    serial.SerialNumber = "91B000000007";
    serial.Width = 96;
    serial.Height = 16;
    serial.IsSerial = true;
    serial.SerialPort = "ttyUSB3";
    serial.Baud = "9600";
    display ethernet = serial;
    ethernet.Name.clear();
    ethernet.IsSerial = false;
    ethernet.IPAddress = "10.0.0.5";
    ethernet.IPPort = "2001";
    EXPECT_EQ(quickvalidate::FailureText(serial),
              "Unable to communicate with display: 0B 'North' 91B000000007 96 x 16 pixels. "
              "ttyUSB3 @9600bps.");
    EXPECT_EQ(quickvalidate::FailureText(ethernet),
              "Unable to communicate with display: 0B 91B000000007 96 x 16 pixels. 10.0.0.5 on "
              "port 2001.");

    // In these cases AsksFirst is true when any slot up to and including the given one is not
    // serial: slots 0 to 2 are serial, slot 3 is not.
    std::array<display, MaxDisplays> displays{};
    for (int i = 0; i < 3; ++i) displays[size_t(i)].IsSerial = true;
    EXPECT_FALSE(quickvalidate::AsksFirst(displays, 2));
    EXPECT_TRUE(quickvalidate::AsksFirst(displays, 3));  // a free slot below the highest
    displays[1].IsSerial = false;
    EXPECT_TRUE(quickvalidate::AsksFirst(displays, 2));
}

// Two simulated serial lines, a TCP line that answers, and one that refuses every connection.
class QuickValidate : public LinkFixture {
protected:
    sim::SerialLine lineA, lineB;
    sim::TcpLine tcp;
    sim::TcpLine refusing{sim::TcpMode::Refuse};

    void SetUp() override {
        LinkFixture::SetUp();
        FormSettings->CheckBoxDifferences->setChecked(true);
        FormSettings->CheckBoxDoubleHeight->setChecked(false);
    }
    static display& D(int slot) { return FormKVR->Displays[size_t(slot)]; }
    static void Sized(display& d, int width, int height) {
        d.Width = width;
        d.Height = height;
    }
    // rfind at position 0 is a starts-with test; the default empty prefix keeps every message.
    std::vector<std::string> Messages(const std::string& prefix = {}) const {
        std::vector<std::string> out;
        for (const std::string& t : prompter->MessageTexts())
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    // What the run may not change: everything but the connection, serial number and size read.
    static std::string Record(const display& d) {
        // Flags and numbers go through to_string, so one string comparison catches a change in any
        // of them.
        return d.Name + "|" + d.Address + "|" + std::to_string(d.HasAddress) + "|" +
               std::to_string(d.IsSerial) + "|" + d.SerialPort + "|" + d.Baud + "|" + d.IPAddress +
               "|" + d.IPPort + "|" + std::to_string(d.Width) + "x" + std::to_string(d.Height) +
               "|" + std::to_string(d.TypeIndex) + "|" + std::to_string(d.Locked);
    }
};

TEST_F(QuickValidate, MenuItemShowsItsHintInTheStatusBar) {
    EXPECT_EQ(FormKVR->Validate1->text().toStdString(), "&Quick Validate");
    EXPECT_EQ(FormKVR->Validate1->statusTip().toStdString(), "Quick validation of location.");
}

// Only 0B, silenced, and 1C, refused, fail. 0C reports width 128 against its 96, which brings the
// one size question.
TEST_F(QuickValidate, SixDisplaysOnTwoSerialLinesAndTcp) {
    lineA.AddDisplay({.address = "0A", .serialNumber = "91B000000001"});
    lineA.AddDisplay({.address = "0B", .serialNumber = "91B000000002"});
    lineA.SetFault("0B", "", sim::Fault::Silence());
    lineB.AddDisplay({.address = "0C", .serialNumber = "AAC000000003", .width = 128});
    tcp.AddDisplay({.address = "1A", .serialNumber = "91B000000004"});
    tcp.AddDisplay({.address = "1B", .serialNumber = "91B000000005"});
    Sized(SerialDisplay(0, "0A", lineA.SlavePath(), "19200"), 96, 16);
    Sized(SerialDisplay(1, "0B", lineA.SlavePath(), "19200"), 96, 16);
    // Its type is narrower than what it reports: the user refuses the reported size.
    Sized(SerialDisplay(2, "0C", lineB.SlavePath(), "9600"), 96, 16);
    Sized(EthernetDisplay(3, "1A", "127.0.0.1", std::to_string(tcp.Port())), 96, 16);
    Sized(EthernetDisplay(4, "1B", "127.0.0.1", std::to_string(tcp.Port())), 96, 16);
    Sized(EthernetDisplay(5, "1C", "127.0.0.1", std::to_string(refusing.Port())), 96, 16);
    D(1).Name = "North";
    for (int i = 0; i < 6; ++i) D(i).Icon = new TImage(FormKVR->ClientArea);

    // Display 0 was connected before, and its edit panel is open.
    Select(0);
    // Display 0 is already connected with its edit panel open, so the run has to leave it
    // disconnected and close the panel as well.
    ASSERT_TRUE(FormKVR->ConnectDisplay());
    FormKVR->ShowEditDisplayPanel();
    ASSERT_TRUE(FormKVR->GroupBoxDisplay->isVisible());
    std::vector<std::string> before;
    for (int i = 0; i < 6; ++i) before.push_back(Record(D(i)));

    // Only the run's own prompts are counted. The queued answer stands in for the user: it
    // activates the resize form, rejects the reported size and returns 0 as the dialog's result.
    prompter->prompts.clear();
    prompter->modalAnswers.push_back([](QDialog* w) {
        auto* form = static_cast<TFormResizeDisplay*>(w);
        form->FormActivate();
        form->BitBtnRejectClick();
        return 0;
    });
    // A disabled QAction ignores trigger, so the action is enabled first.
    FormKVR->Validate1->setEnabled(true);
    FormKVR->Validate1->trigger();

    ASSERT_FALSE(prompter->prompts.empty());
    // Some displays are on Ethernet, so the run opens with the yes/no question before anything is
    // connected.
    EXPECT_EQ(prompter->prompts.front().text, quickvalidate::EthernetQuestion);
    EXPECT_EQ(prompter->prompts.front().buttons, platform::MbYes | platform::MbNo);
    // One box per display that did not answer: the silent one and the refused one.
    EXPECT_EQ(Messages("Unable to communicate with display: "),
              (std::vector<std::string>{quickvalidate::FailureText(D(1)),
                                        quickvalidate::FailureText(D(5))}));
    EXPECT_EQ(prompter->prompts.back().text, quickvalidate::SomeFailed);
    EXPECT_EQ(prompter->prompts.back().icon, platform::MsgIcon::Warning);
    // The size question came (and was refused); no other window, no failure box for opening.
    int modals = 0;
    for (const Prompt& p : prompter->prompts) modals += p.kind == Prompt::Modal;
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(prompter->modalAnswers.empty());
    // The refused connection to 1C shows only as its communication failure, with no separate box
    // for the port.
    EXPECT_TRUE(Messages("Ethernet port unavailable").empty());

    // Every display is disconnected again and no link is left open.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(D(i).Connected);
        EXPECT_EQ(Record(D(i)), before[size_t(i)]);
    }
    // Every serial and socket slot ends closed with no users left.
    for (const SerialPortSlot& s : FormComms->SerialSlots) {
        EXPECT_FALSE(s.Open);
        EXPECT_EQ(s.Users, 0);
    }
    for (const SocketSlot& s : FormComms->SocketSlots) {
        EXPECT_FALSE(s.Connected);
        EXPECT_EQ(s.Users, 0);
    }
    // The simulator sees the TCP connections close only after some delay, so this waits up to 5000
    // ms for its open count to reach zero.
    EXPECT_TRUE(PumpUntil([&] { return tcp.OpenCount() == 0; }, 5000));
    // The serial number read from 1A is kept after it is disconnected.
    EXPECT_EQ(D(3).SerialNumber, "91B000000004");
    EXPECT_FALSE(FormKVR->QuickValidateMode);
    EXPECT_FALSE(FormKVR->GroupBoxQuickValidate->isVisible());
    EXPECT_FALSE(FormKVR->GroupBoxDisplay->isVisible());
    // The selection ends on the last display visited.
    EXPECT_EQ(FormKVR->SelectedDisplay, 5);
}

TEST_F(QuickValidate, NoAnswerOrNoAddressedDisplay) {
    EthernetDisplay(0, "0A", "127.0.0.1", std::to_string(tcp.Port()));
    D(0).Connected = false;
    // No: nothing happens at all.
    prompter->messageAnswers.push_back(platform::MbNo);
    FormKVR->Validate1Click();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_FALSE(FormKVR->QuickValidateMode);
    EXPECT_EQ(tcp.AcceptedCount(), 0);
    // Yes, but no display has an address: only the information.
    D(0).HasAddress = false;
    prompter->prompts.clear();
    FormKVR->Validate1Click();
    ASSERT_EQ(prompter->prompts.size(), 2u);
    EXPECT_EQ(prompter->prompts[1].text, quickvalidate::NoDisplays);
    EXPECT_EQ(prompter->prompts[1].icon, platform::MsgIcon::Information);
    // All serial and all answering: no question, and the good news.
    lineA.AddDisplay({.address = "0A"});
    SerialDisplay(0, "0A", lineA.SlavePath(), "19200");
    Sized(D(0), 96, 16);
    prompter->prompts.clear();
    FormKVR->Validate1Click();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].text, quickvalidate::AllOk);
}

}  // namespace
