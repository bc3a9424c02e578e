// Two modules of one upload never go into one loader area: under the legacy names the Default
// Message and Font 4 share "usr4"; the message keeps it and Font 4 is refused, in the individual
// upload and in the sequenced one.
#include "sequenced_fixture.h"
#include "upload/upload_fixture.h"

// AreaTakenBy returns the module that already claims the asked module's loader area among the
// wanted ones, or 0 when the area is free.
TEST(LoaderAreas, TheEarlierModuleKeepsASharedArea) {
    using loader::Numbering;
    struct Case {
        int module;
        Numbering numbering;
        bool legacy;
        std::vector<int> wanted;
        int takenBy;
    };
    // Cases cover a legacy clash, distinct names without legacy, the message not being wanted, the
    // message itself asking, and queue numbering, which the test expects to clash even without
    // legacy names.
    const Case cases[] = {
        {loader::MainFont4, Numbering::Main, true, {3, 7}, loader::MainDefaultMessage},
        {loader::MainFont4, Numbering::Main, false, {3, 7}, 0},  // "msg" and "font4"
        {loader::MainFont4, Numbering::Main, true, {1, 4, 7, 8}, 0},
        {loader::MainDefaultMessage, Numbering::Main, true, {3, 7}, 0},
        {loader::QueueFont1 + 3, Numbering::Queue, false, {4, 8}, loader::QueueDefaultMessage},
        {loader::QueueDefaultMessage, Numbering::Queue, true, {1, 4, 8}, 0},
    };
    for (const Case& c : cases) {
        // Says whether a module number is among the case's wanted modules.
        auto wanted = [&](int m) {
            return std::find(c.wanted.begin(), c.wanted.end(), m) != c.wanted.end();
        };
        EXPECT_EQ(loader::AreaTakenBy(c.module, c.numbering, c.legacy, wanted), c.takenBy)
            << c.module << (c.legacy ? " legacy" : "");
    }
}

using SharedAreaIndividually = UploadFixture;

// Both naming modes run one after the other, each in its own fixture.
TEST_F(SharedAreaIndividually, FontFourIsRefusedWhereTheMessageTakesItsArea) {
    for (bool force410 : {true, false}) {
        SCOPED_TRACE(force410 ? "legacy names" : "PCB630 names");
        // Tearing down and setting up again gives each pass an empty fixture and line.
        TearDown();
        SetUp();
        MakeDisplay(false);
        FormSettings->CheckBoxForce410->setChecked(force410);
        GiveModule(loader::MainDefaultMessage, 4);
        GiveModule(loader::MainFont4, 6);
        GiveModule(loader::MainLoader, 3);
        // The upload asks for the message, then Font 4, then the loader, so the message is the
        // earlier module.
        ASSERT_TRUE(Upload({loader::MainDefaultMessage, loader::MainFont4, loader::MainLoader}));
        sim::LoaderSession session;
        ASSERT_TRUE(line->GetLoader("0A", &session));
        // Legacy names put the message in "usr4", the PCB630 names put it in "msg".
        const std::string message = force410 ? "usr4" : "msg";
        EXPECT_EQ(session.burnt[message].bytes,
                  sim::HexImage(sim::HexRecords(moduleText[loader::MainDefaultMessage])));
        EXPECT_TRUE(TickShown(loader::MainDefaultMessage));
        EXPECT_TRUE(TickShown(loader::MainLoader));
        const std::string refused =
            "Font4 module refused: the Default Message module of this "
            "upload goes into the same loader area 'usr4'.";
        if (force410) {
            // Legacy: only the message and the loader burn, and Font 4 is marked with a cross and
            // logged once as refused.
            EXPECT_EQ(session.burns, 2);
            EXPECT_TRUE(CrossShown(loader::MainFont4));
            EXPECT_FALSE(TickShown(loader::MainFont4));
            EXPECT_EQ(Logged("ERROR", refused), 1);
            EXPECT_TRUE(
                Shown("Upload failed: Font4 module failed.\nReturning to Application "
                      "mode.\nSee Activity Summary or Log for details."));
        } else {
            // PCB630 names give Font 4 its own "font4" area, so all three burn and nothing is
            // refused.
            EXPECT_EQ(session.burns, 3);
            EXPECT_EQ(session.burnt["font4"].bytes,
                      sim::HexImage(sim::HexRecords(moduleText[loader::MainFont4])));
            EXPECT_TRUE(TickShown(loader::MainFont4));
            EXPECT_EQ(Logged("ERROR", "refused"), 0);
            EXPECT_TRUE(Shown(CompletionText));
        }
    }
}

using seqtest::SequencedRun;

TEST_F(SequencedRun, FontFourIsRefusedWhereTheMessageTakesItsArea) {
    // Font 4 too, beside the message.
    AvailableDisplayType& type = FormDefine->DisplayTypes[0];
    // Font 4 and the message are grid columns 12 and 8 of the sequenced grid.
    const int font4 = 12, message = 8;
    files[font4] = ::HexFile(18, font4);
    folder->WriteFile("m_font4.hex", files[font4]);
    // ModuleFileRow maps the Font 4 column to the type's module path slot.
    const int row = sqgrid::ModuleFileRow(font4, 1);
    type.ModulePath[size_t(row)] = folder->Path() + "m_font4.hex";
    type.ModuleFile[size_t(row)] = "m_font4.hex";
    sim::SerialLine a;
    AddSerial(a, "0A", 1);
    ASSERT_TRUE(Run(120000));
    const int r = RowOf("0A");
    ASSERT_GT(r, 0);
    const auto& cells = FormSequencedUpload->Grid.Cells[r];
    EXPECT_EQ(cells[message], "OK");
    EXPECT_EQ(cells[font4], "NAK");
    EXPECT_EQ(ReportCell(r, font4), "Failed.");
    // Column 11 still reports a successful burn, so one refusal does not stop the display's other
    // modules.
    EXPECT_EQ(ReportCell(r, 11).rfind("Burn OK ", 0), 0u);  // the modules around it go on
    int logged = 0;
    for (const std::string& l : FormLog->Lines())
        logged += l.find("ERROR") != std::string::npos &&
                  l.find(
                      "Queue: 1 Font 4 module refused: the Message module of this display goes "
                      "into the same loader area 'usr4'.") != std::string::npos;
    EXPECT_EQ(logged, 1);
    sim::LoaderSession session;
    ASSERT_TRUE(a.GetLoader("0A", &session));
    EXPECT_EQ(session.burnt["usr4"].bytes, sim::HexImage(sim::HexRecords(files[message])));
    int usr4Loads = 0;
    // The "usr4" area is loaded only once, for the message.
    for (const sim::Frame& f : a.Frames()) usr4Loads += f.body == "load usr4\r\n";
    EXPECT_EQ(usr4Loads, 1);
}
