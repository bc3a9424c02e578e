/*
 * Checks that ShowModuleNotes sends each entry of a failed load to its place in the running
 * application. The caption goes to the given label and the status to the main window's status bar.
 * The Error entry goes into the log wrapped in ERROR tags, and the IoError entry into the I/O log.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "support/app_fixture.h"
#include "upload/modulenotes.h"

namespace {

class ModuleNotesShown : public AppFixture {};

// The entries of a module that could not be opened land where the main window shows them.
TEST_F(ModuleNotesShown, EachNoteInItsPlace) {
    modulefile::LineBuffer buffer;
    modulefile::Notes notes;
    const std::string path = folder->Path() + "absent.hex";
    ASSERT_FALSE(modulefile::LoadModule(path, "", 1, {}, buffer, notes).loaded);
    // The sizes are taken first, so the checks below look at entries this call added.
    const size_t logBefore = FormLog->Model().Size();
    const size_t ioBefore = FormIOLog->Model().Size();
    QLabel caption;
    ShowModuleNotes(notes, &caption);

    const std::string status = "Unable to open " + path + ".";
    EXPECT_EQ(StdL1(caption.text()), "Unable to open FirmWare Module.");
    EXPECT_EQ(StdL1(FormKVR->StatusBarMain->currentMessage()), status);
    auto log = FormLog->Model().Texts();
    ASSERT_GT(log.size(), logBefore);
    EXPECT_NE(log.back().find("<ERROR>" + status + "</ERROR>"), std::string::npos) << log.back();
    auto io = FormIOLog->Model().Texts();
    ASSERT_GT(io.size(), ioBefore);
    EXPECT_NE(io.back().find(status), std::string::npos) << io.back();
}

}  // namespace
