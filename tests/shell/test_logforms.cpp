/*
 * Tests of the log window and the I/O log, run through the shared forms that AppFixture provides.
 * Each test works the controls as a user would, then reads back FormLog->Lines(), the window's
 * text, the clipboard or the prompts the prompter recorded. AddToLog takes the timestamp settings
 * from the settings window on every call, from any thread. The last test has eight threads writing
 * while the main thread pumps events, then checks that every entry is whole, each thread's entries
 * are in order, and both windows catch up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <thread>

#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"

using LogForms = AppFixture;

// The worker logs right after the box is ticked, with no events pumped in between, so AddToLog on
// another thread must already see the change. Lines are read from the end because start-up and
// earlier tests leave entries.
TEST_F(LogForms, StampFollowsTheSettingsWindowOnEveryThread) {
    // A worker sees a change made in the settings window before anything else is logged.
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    // Joining before the main thread logs keeps the worker's entry third from the end.
    std::thread([] { FormLog->AddToLog(true, 0, "SU_INFORMATION", "worker", true, true); }).join();
    FormLog->AddToLog(true, 0, "INFORMATION", "plain", true, true);
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(false);
    FormSettings->CheckBoxMSinTimeStamp->setChecked(true);
    FormLog->AddToLog(true, 0, "INFORMATION", "with ms", true, true);
    const auto lines = FormLog->Lines();
    ASSERT_GE(lines.size(), 3u);
    // With the first argument true, an entry stays on one line; calls passing false below get
    // three lines.
    EXPECT_EQ(lines[lines.size() - 3], "<SU_INFORMATION>worker</SU_INFORMATION>");
    EXPECT_EQ(lines[lines.size() - 2], "<INFORMATION>plain</INFORMATION>");
    // <TIME>yyyy/dd/mm hh:mm:ss.mmm</TIME>
    EXPECT_EQ(lines.back().find("<TIME>"), 0u);
    // 29 is where "</TIME>" starts: "<TIME>" is 6 characters and the stamp "yyyy/dd/mm
    // hh:mm:ss.mmm" is 23 (10 + 1 + 8 + 4), giving 6 + 23 = 29.
    EXPECT_EQ(lines.back().find("</TIME><INFORMATION>with ms</INFORMATION>"), 29u) << lines.back();
}

// The same text is posted twice: with the inline setting off it becomes three lines with the text
// tab-indented, and with it on it becomes one line. Both trim the outer blanks, and the edit keeps
// them.
TEST_F(LogForms, CommentButtonUsesTheInlineSettingAndKeepsTheText) {
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    FormLog->EditAddToLog->setText("  sign 4 repaired ");
    FormLog->BitBtnAdd2Log->click();
    FormSettings->CheckBoxUserCommentInline->setChecked(true);
    FormLog->BitBtnAdd2Log->click();
    const auto lines = FormLog->Lines();
    // The last four lines are the three from the first click and the one from the second.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    const std::vector<std::string> want = {"<USER_COMMENT>", "\tsign 4 repaired", "</USER_COMMENT>",
                                           "<USER_COMMENT>sign 4 repaired</USER_COMMENT>"};
    EXPECT_EQ(tail, want);
    EXPECT_EQ(FormLog->EditAddToLog->text(), "  sign 4 repaired ");
}

TEST_F(LogForms, SocketErrorIsOneErrorEntry) {
    // The code must add exactly one line. It is matched with find because a timestamp may come
    // before the entry.
    const size_t before = FormLog->Lines().size();
    FormLog->LogSocketError(10061);
    const auto lines = FormLog->Lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_NE(lines.back().find(
                  "<ERROR>Windows Socket Error: WSAECONNREFUSED - Connection refused.</ERROR>"),
              std::string::npos);
}

TEST_F(LogForms, WindowShowsTheEntriesAndCopiesThemToTheClipboard) {
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    FormLog->AddToLog(true, 0, "INFORMATION", "first", true, true);
    FormLog->AddToLog(false, 0, "ERROR", "second", true, true);
    // Lets the window take the queued entries before its text is read.
    QApplication::processEvents();
    const QString shown = FormLog->MemoLog->toPlainText();
    EXPECT_TRUE(shown.endsWith("<INFORMATION>first</INFORMATION>\n<ERROR>\n\tsecond\n</ERROR>"))
        << shown.toStdString();
    // One block per logged line, so everything logged so far, not just these two entries, must be
    // shown.
    EXPECT_EQ(size_t(FormLog->MemoLog->document()->blockCount()), FormLog->Lines().size());
    FormLog->BitBtnCopyLog2Clipboard->click();
    EXPECT_EQ(QApplication::clipboard()->text(), FormLog->MemoLog->toPlainText());
}

// The I/O-log box starts hidden and each double-click on the form toggles it. Ticking it shows the
// I/O log window and ticks that window's logging box; unticking undoes both.
TEST_F(LogForms, HiddenIOLogSwitch) {
    EXPECT_TRUE(FormLog->CheckBoxIOLog->isHidden());
    FormLog->FormDblClick();
    EXPECT_FALSE(FormLog->CheckBoxIOLog->isHidden());

    FormLog->CheckBoxIOLog->click();  // ticks it
    EXPECT_TRUE(FormIOLog->isVisible());
    EXPECT_TRUE(FormIOLog->CheckBoxLogIO->isChecked());
    FormLog->CheckBoxIOLog->click();  // unticks it
    EXPECT_FALSE(FormIOLog->isVisible());
    EXPECT_FALSE(FormIOLog->CheckBoxLogIO->isChecked());

    FormLog->FormDblClick();
    EXPECT_TRUE(FormLog->CheckBoxIOLog->isHidden());
}

// The prompter records prompts rather than showing them, so one modal prompt carrying the old-logs
// window's title shows the viewer was run modally.
TEST_F(LogForms, ViewSavedLogsOpensTheViewerModally) {
    FormLog->BitBtnOpenLog->click();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].kind, Prompt::Modal);
    EXPECT_EQ(prompter->prompts[0].windowTitle, FormOldLogs->windowTitle().toStdString());
}

// Exit only hides the window; entries logged afterwards still land in Lines().
TEST_F(LogForms, DoneClosesButKeepsLogging) {
    FormLog->show();
    FormLog->BitBtnExit->click();
    EXPECT_FALSE(FormLog->isVisible());
    FormLog->AddToLog(true, 0, "INFORMATION", "still here", true, true);
    EXPECT_NE(FormLog->Lines().back().find("still here"), std::string::npos);
}

// Workers append without any lock of their own while the window catches up: every entry must
// land whole, each thread's entries in its order, and the window must end up with every line.
TEST_F(LogForms, EntriesFromEightThreadsLandWholeAndInOrder) {
    // 8 × 1500 = 12,000 entries per log; each log entry takes three lines because the first
    // argument is false, so 36,000 new log lines.
    constexpr int kThreads = 8, kEntries = 1500;
    const size_t before = FormLog->Lines().size();
    const size_t ioBefore = FormIOLog->Lines().size();
    // The counter lets PumpUntil keep the main thread's events running while the workers write, so
    // the windows catch up at the same time; the threads are joined only once it reaches 0.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &running] {
            // A source such as "T3" becomes the entry's tag, giving "<T3>", "\t3 42" and "</T3>".
            const std::string source = std::string("T").append(std::to_string(t));
            for (int n = 0; n < kEntries; ++n) {
                const std::string id = std::to_string(t).append(" ").append(std::to_string(n));
                FormLog->AddToLog(false, 0, source, id, true, true);
                // The I/O log's line holds the id without the trailing CRLF, as checked below.
                FormIOLog->AddCommand(id + "\r\n");
            }
            --running;
        });
    PumpUntil([&] { return running == 0; }, 60000);
    for (std::thread& thread : threads) thread.join();

    const auto lines = FormLog->Lines();
    ASSERT_EQ(lines.size() - before, size_t(3 * kThreads * kEntries));
    std::vector<int> next(kThreads, 0);
    // next[t] is thread t's next expected n. Entries from different threads may interleave, but
    // each thread's entries must come in order and each entry's three lines must be together.
    for (size_t i = before; i < lines.size(); i += 3) {
        // rfind skips a leading "<TIME>" stamp, since the source tag comes after it.
        const size_t tag = lines[i].rfind("<T");
        ASSERT_NE(tag, std::string::npos) << lines[i];
        // stoi reads the digits after "<T" and stops at '>'.
        const int t = std::stoi(lines[i].substr(tag + 2));
        const std::string id = std::to_string(t) + " " + std::to_string(next[t]++);
        ASSERT_EQ(lines[i + 1], "\t" + id);
        ASSERT_EQ(lines[i + 2], "</T" + std::to_string(t) + ">");
    }
    const auto io = FormIOLog->Lines();
    ASSERT_EQ(io.size() - ioBefore, size_t(kThreads * kEntries));
    std::vector<int> ioNext(kThreads, 0);
    for (size_t i = ioBefore; i < io.size(); ++i) {
        // stoi stops at the space, which gives the thread number.
        const int t = std::stoi(io[i]);
        ASSERT_EQ(io[i], std::to_string(t) + " " + std::to_string(ioNext[t]++));
    }

    // CatchUp brings each display up to date with anything still queued before the block counts
    // are compared.
    FormLog->MemoLog->CatchUp();
    FormIOLog->RichEditIO->CatchUp();
    EXPECT_EQ(size_t(FormLog->MemoLog->document()->blockCount()), lines.size());
    EXPECT_EQ(size_t(FormIOLog->RichEditIO->document()->blockCount()), io.size());
    EXPECT_EQ(FormLog->MemoLog->document()->lastBlock().text().toStdString(), lines.back());
}
