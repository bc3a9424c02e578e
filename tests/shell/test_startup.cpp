#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "link/unitcomms.h"
#include "link/unitethernetfail.h"
#include "link/unitipconnect.h"
#include "link/unitquery.h"
#include "link/unitserialfail.h"
#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitdisplayresize.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "shell/startup.h"
#include "shell/unitabout.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsettings.h"
#include "shell/unitsplash.h"
#include "support/app_fixture.h"
#include "upload/unitactivitysummary.h"
#include "upload/unitsequencedupload.h"

using StartupTest = AppFixture;

// The class of each object as it was built, and the global that holds it, in creation order.
TEST_F(StartupTest, CreatesTheWindowsInTheirOrder) {
    const std::vector<std::string> expected = {
        "TFormFixWin",    "TFormComponents", "TFormAbout",          "TFormSettings",
        "TFormIOLog",     "TFormLog",        "TFormSplash",         "TFormKVR",
        "TFormComms",     "TFormDefine",     "TFormOldLogs",        "TFormFile",
        "TFormQuery",     "TFormSerialFail", "TFormResizeDisplay",  "TFormEthernetFail",
        "TFormIPconnect", "TFormActivity",   "TFormSequencedUpload"};
    EXPECT_EQ(CreatedFormNames(), expected);
    const std::vector<QWidget*> globals = {
        FormFixWin,       FormComponents, FormAbout,    FormSettings,       FormIOLog,
        FormLog,          FormSplash,     FormKVR,      FormComms,          FormDefine,
        FormOldLogs,      FormFile,       FormQuery,    FormSerialFail,     FormResizeDisplay,
        FormEthernetFail, FormIPconnect,  FormActivity, FormSequencedUpload};
    EXPECT_EQ(CreatedForms(), globals);
    for (QWidget* form : globals) EXPECT_NE(form, nullptr);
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

// The long hint of a control in any window shows in the main window's status bar when the
// pointer comes onto the control.
TEST_F(StartupTest, EveryWindowsLongHintShowsInTheMainStatusBar) {
    FormKVR->FormCreate();  // creation handler again: the hints are routed only once
    FormLog->show();
    FormDefine->show();
    std::vector<QWidget*> controls = {FormLog->BitBtnCopyLog2Clipboard, FormLog->BitBtnOpenLog};
    // A control of the display-type window that shows and has a hint.
    for (QWidget* w : FormDefine->findChildren<QWidget*>())
        if (w->isVisible() && !w->statusTip().isEmpty()) {
            controls.push_back(w);
            break;
        }
    ASSERT_EQ(controls.size(), 3u);
    // No button may still count as held from an earlier test: a move would be a drag then, and
    // a drag enters no control.
    QTest::mouseRelease(FormKVR->StatusBarMain, Qt::LeftButton);
    for (QWidget* control : controls) {
        ASSERT_FALSE(control->statusTip().isEmpty());
        FormKVR->StatusBarMain->clearMessage();
        QTest::mouseMove(control->window());
        QTest::mouseMove(control);
        EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), control->statusTip());
    }
}
