#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "locations/unitkvrmain.h"
#include "shell/startup.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "support/app_fixture.h"

using StartupTest = AppFixture;

TEST_F(StartupTest, CreatesTheWindowsInTheirOrder) {
    const std::vector<std::string> expected = {
        "TFormFixWin",    "TFormComponents", "TFormAbout",          "TFormSettings",
        "TFormIOLog",     "TFormLog",        "TFormSplash",         "TFormKVR",
        "TFormComms",     "TFormDefine",     "TFormOldLogs",        "TFormFile",
        "TFormQuery",     "TFormSerialFail", "TFormResizeDisplay",  "TFormEthernetFail",
        "TFormIPconnect", "TFormActivity",   "TFormSequencedUpload"};
    EXPECT_EQ(CreatedFormNames(), expected);
}

TEST_F(StartupTest, FoldersComeFromTheProgramPath) {
    ASSERT_NE(FormIOLog, nullptr);
    EXPECT_EQ(FormIOLog->ProgramFolder, folder->Path());
    EXPECT_EQ(FormIOLog->ImagesFolder, folder->Path() + "images");
    EXPECT_EQ(FormIOLog->LocationsFolder, folder->Path() + "locations");
    EXPECT_EQ(FormIOLog->ReportsFolder, folder->Path() + "reports");
    EXPECT_EQ(FormIOLog->LogsFolder, folder->Path() + "logs");
}

TEST(StartupFolders, PathWithoutSeparatorGivesRelativeFolders) {
    ProgramFolder scratch;
    TFormIOLog form;
    form.ComputeFolders("kavera");
    EXPECT_EQ(form.ProgramFolder, "");
    EXPECT_EQ(form.LogsFolder, "logs");
    // The form saves its log when it goes: not into the working folder's logs/.
    form.ComputeFolders(scratch.Path() + "kavera");
}

// Closing the main window ends the message loop even while the log windows stay open.
TEST_F(StartupTest, ClosingTheMainWindowEndsTheLoop) {
    FormLog->show();
    FormIOLog->show();
    QTimer::singleShot(0, [] { FormKVR->close(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(FormKVR->isVisible());
}
