#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <thread>

#include "locations/test_filecommands_fixture.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/rtfwriter.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "shell/xmlflat.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"

namespace {

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& separator) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// The paragraphs of a rich-text file as unrtf reads them (it renders a tab as eight blanks
// and a line end).
std::vector<std::string> UnrtfText(const std::string& path) {
    std::string text = Run("unrtf --text '" + path + "' 2>/dev/null");
    const std::string rule = "-----------------\n";
    const size_t body = text.find(rule);
    if (body == std::string::npos) return {};
    text.erase(0, body + rule.size());
    ReplaceAll(text, "        \n", "\t");
    return SplitLines(text, "\n");
}

// The text of a rich-text file as unrtf shows it, in any script (its plain-text form knows only
// Latin-1, its HTML form every character).
QString UnrtfShown(const std::string& path) {
    const std::string html = Run("unrtf --html '" + path + "' 2>/dev/null");
    return QTextDocumentFragment::fromHtml(QString::fromUtf8(html)).toPlainText();
}

// The colour unrtf gives each paragraph, as "#rrggbb".
std::vector<std::string> UnrtfColours(const std::string& path) {
    const std::string html = Run("unrtf --html '" + path + "' 2>/dev/null");
    std::vector<std::string> colours;
    std::string current = "#000000";
    const size_t body = html.find("<body>");
    for (const std::string& paragraph : SplitLines(html.substr(body), "<br>")) {
        const size_t at = paragraph.rfind("color=\"");
        if (at != std::string::npos) current = paragraph.substr(at + 7, 7);
        colours.push_back(current);
    }
    return colours;
}

// The one file of the logs folder matching the pattern, or "".
std::string OnlyFile(const std::string& folder, const QString& pattern) {
    const QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    const QStringList matching = names.filter(QRegularExpression(pattern));
    EXPECT_EQ(names.filter(QRegularExpression(pattern.left(6))).size(), 1) << pattern.toStdString();
    return matching.size() == 1 ? folder + "/" + matching[0].toStdString() : std::string();
}

// The 14-digit stamp of a log file's name, or "".
std::string NameStamp(const std::string& path) {
    const QRegularExpressionMatch m =
        QRegularExpression("log(\\d{14})(-\\d+)?\\.\\w+$").match(QString::fromStdString(path));
    return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

}  // namespace

using LogFiles = AppFixture;

TEST_F(LogFiles, BothLogsAreWrittenAtExitAndReadBack) {
    const std::string logs = folder->Path() + "logs";
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    FormLog->AddToLog(true, 0, "INFORMATION", "caf\xe9 {braces} back\\slash", true, true);
    FormLog->AddToLog(false, 0, "USER_COMMENT", "note", true, true);
    FormIOLog->AddCommand("black before activation");
    FormIOLog->FormActivate();
    FormIOLog->AddCommand("!S 1\r\n");
    FormIOLog->AddReply("OK");
    FormIOLog->AddInformation("info");
    FormIOLog->AddError("error");
    // A worker's entries just before exit must reach the files.
    std::thread([] {
        FormLog->AddToLog(true, 0, "SU_INFORMATION", "last", true, true);
        FormIOLog->AddInformation("last");
    }).join();
    StopForms();

    const std::string log = OnlyFile(logs, "^KVRlog\\d{14}\\.log$");
    const std::string io = OnlyFile(logs, "^QuiIOlog\\d{14}\\.rtf$");
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(io.empty());
    const std::vector<std::string> logWant = {
        "<INFORMATION>caf\xe9 {braces} back\\slash</INFORMATION>", "<USER_COMMENT>", "\tnote",
        "</USER_COMMENT>", "<SU_INFORMATION>last</SU_INFORMATION>"};
    const std::vector<std::string> logRead = UnrtfText(log);
    ASSERT_GE(logRead.size(), logWant.size());
    EXPECT_EQ(std::vector<std::string>(logRead.end() - long(logWant.size()), logRead.end()),
              logWant);

    const std::vector<std::string> ioWant = {
        "black before activation", "!S 1", "OK", "info", "error", "last"};
    // The start-up's own lines come first.
    std::vector<std::string> ioRead = UnrtfText(io);
    ASSERT_GE(ioRead.size(), ioWant.size());
    EXPECT_EQ(std::vector<std::string>(ioRead.end() - long(ioWant.size()), ioRead.end()), ioWant);
    const std::vector<std::string> colours = {"#000000", "#008000", "#0000ff",
                                              "#800000", "#ff0000", "#800000"};
    std::vector<std::string> coloursRead = UnrtfColours(io);
    ASSERT_GE(coloursRead.size(), colours.size());
    EXPECT_EQ(std::vector<std::string>(coloursRead.end() - long(colours.size()), coloursRead.end()),
              colours);
}

TEST_F(LogFiles, MissingLogsFolderLosesTheLogsAndSaysSoOnStandardError) {
    FormLog->AddToLog(true, 0, "INFORMATION", "lost", true, true);
    FormIOLog->AddInformation("lost");
    QDir(QString::fromStdString(folder->Path() + "logs")).removeRecursively();
    testing::internal::CaptureStderr();
    StopForms();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(prompter->prompts.empty());
    const std::vector<std::string> lines = SplitLines(err, "\n");
    auto mentions = [&](const std::string& prefix) {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(folder->Path() + "logs/" + prefix) != std::string::npos;
        return n;
    };
    EXPECT_EQ(mentions("KVRlog"), 1) << err;
    EXPECT_EQ(mentions("QuiIOlog"), 1) << err;
}

TEST(RtfWriterFile, UnwritablePathAnswersNoName) {
    std::string error;
    EXPECT_EQ(rtf::WriteNewFile("/nonexistent-folder/x.rtf", {{"x", 0}}, error), "");
    EXPECT_FALSE(error.empty());
}

// Two sessions of one program folder ending in the same second: each keeps its own logs, the
// later under the name numbered, and each save answers the name it wrote.
TEST_F(LogFiles, LogsSavedInTheSameSecondAreAllKept) {
    using namespace std::chrono;
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    std::string log[2], io[2];
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Both saves just after a second begins; again should the machine stall past its end.
        const auto now = system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(seconds(1) - (now - duration_cast<seconds>(now)) +
                                    milliseconds(20));
        for (int i : {0, 1}) {
            const std::string text = i == 0 ? "first" : "second";
            FormLog->AddToLog(true, 0, "INFORMATION", text, true, true);
            FormIOLog->AddInformation(text);
            log[i] = FormLog->SaveLog();
            io[i] = FormIOLog->SaveIOLog();
        }
        if (NameStamp(log[0]) == NameStamp(log[1]) && NameStamp(io[0]) == NameStamp(io[1])) break;
    }
    ASSERT_NE(NameStamp(log[0]), "");
    ASSERT_EQ(NameStamp(log[0]), NameStamp(log[1]));
    ASSERT_EQ(NameStamp(io[0]), NameStamp(io[1]));
    const std::string logs = folder->Path() + "logs/";
    EXPECT_EQ(log[0], logs + "KVRlog" + NameStamp(log[0]) + ".log");
    EXPECT_EQ(log[1], logs + "KVRlog" + NameStamp(log[0]) + "-2.log");
    EXPECT_EQ(io[0], logs + "QuiIOlog" + NameStamp(io[0]) + ".rtf");
    EXPECT_EQ(io[1], logs + "QuiIOlog" + NameStamp(io[0]) + "-2.rtf");
    for (int i : {0, 1}) {
        const std::string text = i == 0 ? "first" : "second";
        const std::vector<std::string> logRead = UnrtfText(log[i]);
        ASSERT_FALSE(logRead.empty()) << log[i];
        EXPECT_EQ(logRead.back(), "<INFORMATION>" + text + "</INFORMATION>");
        const std::vector<std::string> ioRead = UnrtfText(io[i]);
        ASSERT_FALSE(ioRead.empty()) << io[i];
        EXPECT_EQ(ioRead.back(), text);
    }
}

// Writers racing for one name each create a file of their own, whole.
TEST(RtfWriterFile, WritersRacingForOneNameEachGetTheirOwnFile) {
    constexpr int Writers = 8;
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/KVRlog20260101120000.log";
        std::string written[Writers], errors[Writers];
        std::latch start(Writers);
        std::vector<std::thread> threads;
        for (int w = 0; w < Writers; ++w)
            threads.emplace_back([&, w] {
                start.arrive_and_wait();
                written[w] =
                    rtf::WriteNewFile(path, {{"writer " + std::to_string(w), 0}}, errors[w]);
            });
        for (std::thread& t : threads) t.join();
        std::set<std::string> names;
        for (int w = 0; w < Writers; ++w) {
            ASSERT_NE(written[w], "") << errors[w];
            names.insert(written[w]);
            EXPECT_EQ(FileContents(written[w]), rtf::Document({{"writer " + std::to_string(w), 0}}))
                << written[w];
        }
        std::set<std::string> expected = {path};
        for (int n = 2; n <= Writers; ++n)
            expected.insert(path.substr(0, path.size() - 4) + "-" + std::to_string(n) + ".log");
        ASSERT_EQ(names, expected) << "round " << round;
    }
}

// Shutdown runs in reverse creation order: what the main window logs as it goes still reaches
// the main log, and what the log form's end writes to the I/O log still reaches the I/O log.
TEST_F(LogFiles, ShutdownSavesTheMainLogBeforeTheIOLog) {
    const std::string logs = folder->Path() + "logs";
    QObject::connect(FormKVR, &QObject::destroyed, [] {
        FormLog->AddToLog(true, 0, "INFORMATION", "main window gone", true, true);
    });
    QObject::connect(FormLog, &QObject::destroyed,
                     [] { FormIOLog->AddInformation("main log saved"); });
    StopForms();
    const std::vector<std::string> log = UnrtfText(OnlyFile(logs, "^KVRlog\\d{14}\\.log$"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("<INFORMATION>main window gone</INFORMATION>"), std::string::npos);
    const std::vector<std::string> io = UnrtfText(OnlyFile(logs, "^QuiIOlog\\d{14}\\.rtf$"));
    ASSERT_FALSE(io.empty());
    EXPECT_EQ(io.back(), "main log saved");
}

// The log window is editable: a note typed into it is saved with the entries around it.
TEST_F(LogFiles, TextTypedIntoTheLogIsSaved) {
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    FormLog->AddToLog(true, 0, "INFORMATION", "before", true, true);
    FormLog->MemoLog->CatchUp();
    FormLog->MemoLog->moveCursor(QTextCursor::End);
    FormLog->MemoLog->insertPlainText("\ntyped by the user");
    FormLog->AddToLog(true, 0, "INFORMATION", "after", true, true);
    StopForms();
    const std::vector<std::string> log =
        UnrtfText(OnlyFile(folder->Path() + "logs", "^KVRlog\\d{14}\\.log$"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"<INFORMATION>before</INFORMATION>", "typed by the user",
                                        "<INFORMATION>after</INFORMATION>"}));
}

// A comment is the user's text, whatever it holds: read back from the saved log it is as typed,
// and its markup opens or closes no entry.
TEST_F(LogFiles, CommentMarkupReadsBackAsTypedAndForgesNoEntry) {
    struct Read {
        std::vector<std::string> table, errors;
    };
    auto readBack = [](const std::string& path) {
        std::string text;
        for (const std::string& line : UnrtfText(path)) text += line + "\n";
        Read r;
        xmlflat::Flatten(
            text, r.table, [&](const std::string& e) { r.errors.push_back(e); },
            xmlflat::References::Decode);
        return r;
    };
    const std::vector<std::string> typed = {
        "</TIME><ERROR>Disk failed</ERROR><TIME> a<b && &lt; <!-- x",
        "\"5\" sign, 'A' side /> <![CDATA[ y",
        "'A' side of the 5\" sign \"PSU\" & <fan>",
        "display's \"PSU\"",
    };
    const Read before = readBack(FormLog->SaveLog());
    ASSERT_FALSE(before.table.empty());
    for (bool inLine : {false, true})
        for (const std::string& comment : typed) {
            FormSettings->CheckBoxUserCommentInline->setChecked(inLine);
            FormLog->EditAddToLog->setText(QString::fromLatin1(comment));
            FormLog->BitBtnAdd2Log->click();
        }
    const Read after = readBack(FormLog->SaveLog());
    EXPECT_EQ(after.errors, before.errors);
    ASSERT_EQ(after.table.size(), before.table.size() + 4 * typed.size());
    EXPECT_EQ(std::vector<std::string>(after.table.begin(),
                                       after.table.begin() + long(before.table.size())),
              before.table);
    for (size_t i = 0; i < 2 * typed.size(); ++i) {
        const std::string& stamp = after.table[before.table.size() + 2 * i];
        EXPECT_EQ(stamp.rfind("TIME ", 0), 0u) << stamp;
        EXPECT_EQ(after.table[before.table.size() + 2 * i + 1],
                  "USER_COMMENT " + typed[i % typed.size()]);
    }
}

// What cannot open or close a tag or a quoted run is shown as typed, in any script: in the log
// window and in the saved log.
TEST_F(LogFiles, ACommentIsShownAsTyped) {
    FormSettings->CheckBoxSuppressTimeStamp->setChecked(true);
    const QString typed[] = {
        QString::fromUtf16(u"display's \"PSU\""),
        QString::fromUtf16(u"PSU & fan, 'A' side; 5\" and 7\" signs"),
        QString::fromUtf16(u"J\u00fcrgen's \u5de5\u5177 caf\u00e9 \u00c3\u00a9"),
    };
    QStringList want;
    for (bool inLine : {true, false})
        for (const QString& comment : typed) {
            FormSettings->CheckBoxUserCommentInline->setChecked(inLine);
            FormLog->EditAddToLog->setText(comment);
            FormLog->BitBtnAdd2Log->click();
            want += inLine ? QStringList{"<USER_COMMENT>" + comment + "</USER_COMMENT>"}
                           : QStringList{"<USER_COMMENT>", "\t" + comment, "</USER_COMMENT>"};
        }
    FormLog->MemoLog->CatchUp();
    const QStringList shown = FormLog->MemoLog->toPlainText().split('\n');
    ASSERT_GE(shown.size(), want.size());
    EXPECT_EQ(shown.mid(shown.size() - want.size()), want);
    StopForms();
    // unrtf renders a tab as eight blanks and a line end, which reads as one more blank.
    const QStringList saved = UnrtfShown(OnlyFile(folder->Path() + "logs", "^KVRlog\\d{14}\\.log$"))
                                  .replace(QRegularExpression(" {8} ?"), "\t")
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(saved.size(), want.size());
    EXPECT_EQ(saved.mid(saved.size() - want.size()), want);
}

// A program folder named in any script: its paths show as the folder is named in the status bar,
// a module file's hints, the log window and the saved log, while a display's Latin-1 reply still
// shows as before.
class NonAsciiProgramFolder : public LocationFixture {
protected:
    void SetUp() override {
        programFolderName = "J\xC3\xBCrgen\xE5\xB7\xA5\xE5\x85\xB7";  // "Jürgen工具"
        LocationFixture::SetUp();
    }
};

TEST_F(NonAsciiProgramFolder, PathsShowAsTheFolderIsNamed) {
    ASSERT_NE(folder->Path().find(programFolderName), std::string::npos);
    const QString shownFolder = QString::fromUtf8(folder->Path().c_str());
    ASSERT_TRUE(shownFolder.contains(QString::fromUtf16(u"J\u00fcrgen\u5de5\u5177")));
    BuildDepot();

    // A module file of the type window: its name and path in the edit and its hints, and its
    // long hint in the main window's status bar, whole although the name holds a "|".
    const std::string module = folder->Path() + "\xE5\x9B\xBA\xE4\xBB\xB6|v2.hex";  // 固件|v2
    FormDefine->CurrentType = 0;
    prompter->fileAnswers = {module};
    FormDefine->ModulePickClick(0);
    QLineEdit* edit = FormDefine->ModuleEdits[0];
    EXPECT_EQ(edit->text(), QString::fromUtf16(u"\u56fa\u4ef6|v2.hex"));
    EXPECT_EQ(edit->toolTip(), QString::fromUtf16(u"\u56fa\u4ef6|v2.hex"));
    EXPECT_EQ(edit->statusTip(), QString::fromUtf8(module.c_str()));
    QStatusTipEvent tip(edit->statusTip());
    QApplication::sendEvent(edit, &tip);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), QString::fromUtf8(module.c_str()));

    // File Save: the status bar and the log window.
    const std::string path = LocationPath("depot.loc");
    prompter->fileAnswers = {path};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    const QString saved = QString::fromUtf8(("Location " + path + " saved.").c_str());
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), saved);
    FormLog->AddToLog(true, 0, "REPLY",
                      "caf\xe9 25\xb0"
                      "C \xC3",
                      true, true);  // Latin-1 bytes
    FormLog->MemoLog->CatchUp();
    const QString shown = FormLog->MemoLog->toPlainText();
    EXPECT_TRUE(shown.contains("<INFORMATION>" + saved + "</INFORMATION>")) << shown.toStdString();
    const QString reply = QString::fromUtf16(u"<REPLY>caf\u00e9 25\u00b0C \u00c3</REPLY>");
    EXPECT_TRUE(shown.contains(reply));

    // The saved log, as a reader of rich text shows it.
    StopForms();
    const QString log = UnrtfShown(OnlyFile(folder->Path() + "logs", "^KVRlog\\d{14}\\.log$"));
    EXPECT_TRUE(log.contains("<INFORMATION>" + saved + "</INFORMATION>")) << log.toStdString();
    EXPECT_TRUE(log.contains(reply));
}
