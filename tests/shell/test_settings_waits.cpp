// The settings window's help on read delays against what a silent display really costs.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <chrono>
#include <functional>

#include "link/link_fixture.h"
#include "platform/clock.h"
#include "sim/sim.h"

namespace {

using Ms = std::chrono::milliseconds;

class SilentWaitHelp : public LinkFixture {
protected:
    // The figure in milliseconds that the help shows after `label`, or -1.
    static long long Shown(const QString& help, const char* label) {
        const QRegularExpression figure(QRegularExpression::escape(label) +
                                        " ([0-9]+)\\.([0-9]) s");
        const QRegularExpressionMatch m = figure.match(help);
        if (!m.hasMatch()) return -1;
        return m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong() * 100;
    }
    static long long SerialHelp(const char* label) {
        return Shown(FormSettings->MemoReadDelays->toPlainText(), label);
    }
    static long long EthernetHelp() {
        return Shown(FormSettings->LabelIPreadWait->text(), "given up:");
    }
    void SetReadSettings(const char* general, const char* generalDelay, const char* quick,
                         const char* quickDelay, const char* burn, const char* burnDelay,
                         const char* ip, const char* ipDelay) {
        SetText(FormSettings->EditSerialReadAttempts, general);
        SetText(FormSettings->EditSerialReadDelay, generalDelay);
        SetText(FormSettings->EditQSerialReadAttempts, quick);
        SetText(FormSettings->EditQSerialReadDelay, quickDelay);
        SetText(FormSettings->EditBurnReadAttempts, burn);
        SetText(FormSettings->EditBurnReadDelay, burnDelay);
        SetText(FormSettings->EditIPreadAttempts, ip);
        SetText(FormSettings->EditIPreadDelay, ipDelay);
    }
};

TEST_F(SilentWaitHelp, ShowsTheWaitsOfTheDesignValues) {
    SetReadSettings("1024", "25", "32", "5", "120", "4000", "32", "250");
    EXPECT_EQ(SerialHelp("general:"), 102400);       // 1,024 x (25 + 25 + 50) ms
    EXPECT_EQ(SerialHelp("Quick-Validate:"), 2600);  // 32 x (5 + 25 + 50) ms, rounded
    EXPECT_EQ(SerialHelp("burn:"), 966000);          // 120 x (4,000 + 4,000 + 50) ms
    EXPECT_EQ(EthernetHelp(), 16000);                // 32 x 2 x 250 ms
}

// The waits bound a silent display: measured on the real clock, with settings small enough
// for a short test and far enough apart that attempts times delay would not pass.
TEST_F(SilentWaitHelp, FiguresAreWhatASilentDisplayCosts) {
    platform::SetTimeScale(1.0);
    SetReadSettings("8", "50", "8", "25", "10", "50", "8", "50");
    sim::SerialLine serial;
    sim::TcpLine tcp;
    serial.AddDisplay({.address = "0A"});
    serial.SetFault("0A", "!?z]", sim::Fault::Silence());
    tcp.AddDisplay({.address = "0A"});
    tcp.SetFault("0A", "!?z]", sim::Fault::Silence());
    auto onSerial = [&] {
        display& d = SerialDisplay(0, "0A", serial.SlavePath(), "19200");
        Select(0);
        ASSERT_TRUE(FormComms->OpenSerial(d.SerialPort, d.Baud));
        d.Connected = true;
    };
    auto onTcp = [&] {
        display& d = EthernetDisplay(0, "0A", sim::TcpLine::Address(), std::to_string(tcp.Port()));
        Select(0);
        FormKVR->QuickValidateMode = true;  // a short connect countdown
        ASSERT_TRUE(FormComms->OpenEthernet(d.IPAddress, d.IPPort));
        FormKVR->QuickValidateMode = false;
        d.Connected = true;
    };
    // During a burn the upload puts the burn values into the general fields.
    QString keptAttempts, keptDelay;
    auto burnValues = [&] {
        keptAttempts = FormSettings->EditSerialReadAttempts->text();
        keptDelay = FormSettings->EditSerialReadDelay->text();
        FormSettings->EditSerialReadAttempts->setText(FormSettings->EditBurnReadAttempts->text());
        FormSettings->EditSerialReadDelay->setText(FormSettings->EditBurnReadDelay->text());
    };
    auto generalValues = [&] {
        FormSettings->EditSerialReadAttempts->setText(keptAttempts);
        FormSettings->EditSerialReadDelay->setText(keptDelay);
    };
    const struct {
        const char* name;
        long long shown;
        std::function<void()> connect;
        bool quickValidate;
        std::function<void()> before, after;
    } cases[] = {
        {"serial", SerialHelp("general:"), onSerial, false, nullptr, nullptr},
        {"Quick Validate", SerialHelp("Quick-Validate:"), onSerial, true, nullptr, nullptr},
        {"burn", SerialHelp("burn:"), onSerial, false, burnValues, generalValues},
        {"Ethernet", EthernetHelp(), onTcp, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.shown, 0);
        c.connect();
        if (c.before) c.before();
        FormKVR->QuickValidateMode = c.quickValidate;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(FormComms->SendCommand(true, nullptr, " [0A!?z]", nullptr));
        const auto spent = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0);
        FormKVR->QuickValidateMode = false;
        if (c.after) c.after();
        EXPECT_GE(spent.count(), c.shown - 5);
        // Room for the flush before the command and a loaded machine, not for another formula.
        EXPECT_LT(spent.count(), c.shown + 300);
        EXPECT_FALSE(FormKVR->Displays[0].Connected);
    }
}

}  // namespace
