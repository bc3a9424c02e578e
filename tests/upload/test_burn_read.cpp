// A burn takes the loader far longer than any other reply: the individual upload reads the burn's
// reply with the burn-read settings in place of the general ones, and puts the general ones back.
#include "upload/upload_fixture.h"

using UploadBurnRead = UploadFixture;

// The reply comes 1.6 s after the burn (real time). The general settings give up after 8 reads of
// 50 ms; 20 burn-read attempts alone, or a 50 ms burn-read delay alone, give up before the reply
// too. Only both together wait long enough.
TEST_F(UploadBurnRead, TheBurnIsAwaitedWithTheBurnReadSettings) {
    MakeDisplay(false);
    GiveModule(loader::MainApplication, 5);
    SetText(FormSettings->EditSerialReadAttempts, "8");
    SetText(FormSettings->EditSerialReadDelay, "0");
    SetText(FormSettings->EditBurnReadAttempts, "20");
    SetText(FormSettings->EditBurnReadDelay, "5000");  // 50 ms on the scaled clock
    line->SetFault("0A", "burn app\r\n", sim::Fault::Delay(1600));

    ASSERT_TRUE(Upload({loader::MainApplication}));
    EXPECT_TRUE(TickShown(loader::MainApplication));
    EXPECT_FALSE(CrossShown(loader::MainApplication));
    sim::LoaderSession session;
    ASSERT_TRUE(line->GetLoader("0A", &session));
    EXPECT_EQ(session.burnt["app"].bytes,
              sim::HexImage(sim::HexRecords(moduleText[loader::MainApplication])));
    // The general settings are back for everything after the burn.
    EXPECT_EQ(FormSettings->EditSerialReadAttempts->text(), "8");
    EXPECT_EQ(FormSettings->EditSerialReadDelay->text(), "0");
}
