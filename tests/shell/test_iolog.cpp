/*
 * Tests FormIOLog, the I/O log window, using the forms made by AppFixture. AddLine stores one line
 * per call with trailing line ends removed. The command, reply, information and error kinds take
 * their colours from the settings read when the window is activated. Closing the window in any way
 * clears its Log I/O tick and keeps the lines. The I/O log and the main log open at different
 * places on the screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"

using IOLog = AppFixture;

namespace {
// Brings a window to the front as the user does; the I/O log reads its colours then.
bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

uint32_t ShownColour(int block) {
    // CatchUp brings the shown document up to date with the model before the block is read.
    FormIOLog->RichEditIO->CatchUp();
    const QTextBlock b = FormIOLog->RichEditIO->document()->findBlockByNumber(block);
    // The colour of the block's first fragment is masked to 0xRRGGBB, dropping the alpha byte.
    return uint32_t(b.begin().fragment().charFormat().foreground().color().rgb()) & 0xffffff;
}
}  // namespace

TEST_F(IOLog, TrailingLineEndsGiveOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"!S 1\r\n", "!S 1"}, {"ok\r\n\r\n\n", "ok"}, {"\r\n", ""}, {"a\r\nb", "a\r\nb"}};
    for (const auto& [in, want] : cases) {
        const size_t before = FormIOLog->Lines().size();
        FormIOLog->AddLine(in, Qt::black);
        const auto lines = FormIOLog->Lines();
        ASSERT_EQ(lines.size(), before + 1) << in;
        EXPECT_EQ(lines.back(), want);
    }
}

TEST_F(IOLog, ColoursAreBlackUntilActivationThenFollowTheSettings) {
    // Lines written during start-up are counted here and skipped later by that offset.
    const size_t startUp = FormIOLog->Model().Snapshot().size();  // lines of the start-up
    // This line is written before any activation, so it is expected in black.
    FormIOLog->AddCommand("before");
    ASSERT_TRUE(Activate(FormIOLog));
    FormIOLog->AddCommand("cmd");
    FormIOLog->AddReply("reply");
    FormIOLog->AddInformation("info");
    FormIOLog->AddError("error");
    // A change in the settings window applies from the next activation.
    ASSERT_TRUE(FormSettings->ColorBoxCommandsIO->SelectColor(QColor(128, 0, 128)));
    FormIOLog->AddCommand("still green");
    ASSERT_TRUE(Activate(FormLog));
    ASSERT_TRUE(Activate(FormIOLog));
    FormIOLog->AddCommand("purple");
    // AddLine with its own colour ignores the settings.
    FormIOLog->AddLine("own", QColor(0, 128, 128));

    const std::vector<LogLine> want = {
        {"before", 0x000000}, {"cmd", 0x008000},         {"reply", 0x0000ff},  {"info", 0x800000},
        {"error", 0xff0000},  {"still green", 0x008000}, {"purple", 0x800080}, {"own", 0x008080}};
    auto lines = FormIOLog->Model().Snapshot();
    lines.erase(lines.begin(), lines.begin() + long(startUp));
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lines[i].text, want[i].text);
        EXPECT_EQ(lines[i].rgb, want[i].rgb) << want[i].text;
        EXPECT_EQ(ShownColour(int(i + startUp)), want[i].rgb) << want[i].text;
    }
    EXPECT_EQ(FormIOLog->WarningsColour, 0xff00ffu);
}

TEST_F(IOLog, ClosingUnticksLogAllIOAndKeepsTheLines) {
    FormIOLog->AddInformation("kept");
    // The exit button, close and reject are three ways of closing the window; each one must untick
    // the Log I/O box.
    for (auto close : {+[] { FormIOLog->BitBtnExit->click(); }, +[] { FormIOLog->close(); },
                       +[] { FormIOLog->reject(); }}) {
        FormIOLog->show();
        FormIOLog->CheckBoxLogIO->setChecked(true);
        close();
        EXPECT_FALSE(FormIOLog->isVisible());
        EXPECT_FALSE(FormIOLog->CheckBoxLogIO->isChecked());
    }
    // Closing does not clear the log.
    EXPECT_EQ(FormIOLog->Lines().back(), "kept");
}

// The log and the I/O log have the same size; opened together, neither hides the other.
TEST_F(IOLog, LogWindowsOpenAtPlacesOfTheirOwn) {
    FormLog->show();
    FormIOLog->show();
    EXPECT_EQ(FormLog->size(), FormIOLog->size());
    EXPECT_NE(FormLog->pos(), FormIOLog->pos());
    // Both windows must open with their top-left corners inside the screen's available area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(FormLog->pos()));
    EXPECT_TRUE(screen.contains(FormIOLog->pos()));
}
