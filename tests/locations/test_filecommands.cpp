// The location commands of the main menu, driven through the scripted prompter.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "locations/canvaslayout.h"
#include "locations/locationfile.h"
#include "locations/unitcomponents.h"
#include "locations/unitfile.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "support/child_process.h"
#include "support/fifo_watchdog.h"
#include "support/input_events.h"
#include "test_filecommands_fixture.h"

using platform::MbNo;
using platform::MbYes;

namespace {

// The three questions the commands may ask. Each is compared whole against the recorded message
// texts.
const char* const SaveQuestion =
    "Changes have been made to the Kavera.\nDo you want to save your work?";
const char* const ClearQuestion = "Are you sure you want to clear your current location?";
const char* const CloseQuestion = "Are you sure you want to close the application?";

// A file name of 255 bytes: `unit` repeated, then ".loc".
std::string LongestName(const std::string& unit) {
    // Repeats `unit` while one more copy and the 4 bytes of ".loc" still fit in 255, then pads
    // with 'x'. For "工", 3 bytes in UTF-8, 83 copies make 249 bytes, 2 'x' make 251, and ".loc"
    // brings it to 255.
    std::string name;
    while (name.size() + unit.size() + 4 <= 255) name += unit;
    name.append(255 - 4 - name.size(), 'x');
    return name + ".loc";
}

bool Logged(const std::string& text) {
    // True when any log line contains the text anywhere, not only at its start.
    for (const std::string& line : FormLog->Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

using FileCommands = LocationFixture;

TEST_F(FileCommands, MenuItemsStartWithTheirCaptionsAndStates) {
    // In the start-up state only Open, Close, Exit and the help, log and query items are enabled,
    // and the Development menu is hidden.
    FormKVR->SetAdministratorMode(false);  // as at start-up
    struct Item {
        QAction* action;
        const char* caption;
        bool enabled;
    };
    const Item items[] = {
        {FormKVR->FileNew, "&New", false},
        {FormKVR->FileOpen, "&Open", true},
        {FormKVR->FileSave, "&Save", false},
        {FormKVR->Close1, "Close", true},
        {FormKVR->Validate1, "&Quick Validate", false},
        {FormKVR->SequentialUpload1, "Sequential Upload", false},
        {FormKVR->ActivitySummary1, "Activity Summary", false},
        {FormKVR->FileSettings, "Settings", false},
        {FormKVR->Exit1, "Exit", true},
        {FormKVR->MenuAdmin, "&Admin", false},
        {FormKVR->ShowLog2, "Show Log", true},
        {FormKVR->About1, "About", true},
        {FormKVR->ShowLog1, "Show Log", true},
        {FormKVR->ShowQuery1, "Show Query", true},
    };
    for (const Item& item : items) {
        ASSERT_NE(item.action, nullptr) << item.caption;
        EXPECT_EQ(item.action->text(), item.caption);
        EXPECT_EQ(item.action->isEnabled(), item.enabled) << item.caption;
    }
    EXPECT_FALSE(FormKVR->MenuDevelopment->menuAction()->isVisible());
}

TEST_F(FileCommands, SaveNewAndOpenBringTheLocationBack) {
    // Builds the fixture's depot location and saves it while the canvas is scrolled. It then
    // clears the location with New, opens the file again and saves a copy. The copy must match the
    // first file byte for byte.
    BuildDepot();
    FormKVR->ScrollOffsetX = 100;  // the canvas was scrolled right when saving
    const std::string path = LocationPath("depot.loc");
    prompter->fileAnswers = {path};
    // The save dialog takes the first file answer and starts in the IO log form's locations
    // folder.
    ASSERT_TRUE(FormKVR->FileSaveClick(FormKVR->FileSave));

    ASSERT_EQ(prompter->prompts.size(), 1u);
    const platform::FileDialogRequest& save = prompter->prompts[0].file;
    EXPECT_EQ(prompter->prompts[0].kind, Prompt::SaveFile);
    EXPECT_EQ(save.title, "Save Quillmoore KVR Location");
    EXPECT_EQ(save.filter, "Quillmoore KVR Location|*.loc");
    EXPECT_EQ(save.defaultExt, "loc");
    EXPECT_EQ(save.initialDir, FormIOLog->LocationsFolder);
    EXPECT_FALSE(FormKVR->LocationModified);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage().toStdString(),
              "Location " + path + " saved.");
    EXPECT_TRUE(Logged("<INFORMATION>Location " + path + " saved."));
    const std::string bytes = folder->ReadFile("locations/depot.loc");
    // The file opens and closes with LOCATION tags and ends every line with CR LF.
    EXPECT_EQ(bytes.substr(0, 12), "<LOCATION>\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 13), "</LOCATION>\r\n");

    // Not modified: New asks nothing.
    prompter->prompts.clear();
    // A saved location is not modified, so New clears everything without a question. That includes
    // the types, the name and the horizontal scroll.
    ASSERT_TRUE(FormKVR->FileNewClick(FormKVR->FileNew));
    EXPECT_TRUE(prompter->prompts.empty());
    EXPECT_EQ(DisplayCount(), 0);
    EXPECT_EQ(FormDefine->TypeTabs[0], nullptr);
    EXPECT_EQ(FormKVR->EditLocation->text(), "Enter Location Name");
    EXPECT_EQ(FormKVR->ScrollOffsetX, 0);

    prompter->fileAnswers = {path};
    FormKVR->FileOpenClick();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].kind, Prompt::OpenFile);
    EXPECT_EQ(prompter->prompts[0].file.title, "Open Quillmoore KVR Location");
    EXPECT_EQ(prompter->prompts[0].file.fileName, "*.loc");
    // Opening restores the name, both types, and the serial and Ethernet settings of each display.
    EXPECT_EQ(FormKVR->EditLocation->text(), "Depot");
    EXPECT_TRUE(FormDefine->TypeTabs[0] && FormDefine->TypeTabs[1] && !FormDefine->TypeTabs[2]);
    EXPECT_EQ(FormDefine->DisplayTypes[1].Width, 96);
    ASSERT_EQ(DisplayCount(), 2);
    // Displays come back in file order from slot 0, at the canvas positions that were saved.
    const display& serial = FormKVR->Displays[0];
    EXPECT_EQ(serial.Address, "0A");
    EXPECT_EQ(serial.TypeIndex, 1);  // its type moved from slot 2 to slot 1
    EXPECT_EQ(serial.Icon->pos(), QPoint(500, 60));
    EXPECT_TRUE(serial.IsSerial);
    EXPECT_EQ(serial.SerialPort, "ttyS0");
    const display& ethernet = FormKVR->Displays[1];
    EXPECT_EQ(ethernet.Name, "Gate\xA0North");
    EXPECT_TRUE(ethernet.Locked && ethernet.HasAddress);
    EXPECT_EQ(ethernet.IPPort, "4001");
    EXPECT_EQ(ethernet.Icon->pos(), QPoint(800, 300));
    EXPECT_FALSE(FormKVR->LocationModified);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage().toStdString(),
              "Location " + path + " opened.");
    EXPECT_TRUE(FormKVR->GroupBoxOpening->isHidden());

    // Saving again proposes the opened file and writes the same bytes.
    FormKVR->ScrollOffsetX = 0;
    prompter->prompts.clear();
    prompter->fileAnswers = {LocationPath("again.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    ASSERT_EQ(prompter->prompts.size(), 1u);
    // The save dialog proposes the file just opened as its file name.
    EXPECT_EQ(prompter->prompts[0].file.fileName, path);
    // Identical bytes show that the scroll offset of 100 at the first save did not shift any
    // stored position.
    EXPECT_EQ(folder->ReadFile("locations/again.loc"), bytes);
}

TEST_F(FileCommands, AsksOnlyTheQuestionsTheCommandNeeds) {
    // Each case builds the depot, scripts the Yes and No answers in order, and checks the exact
    // questions asked and whether the location was cleared.
    struct Case {
        const char* what;
        bool open;    // File Open instead of File New
        bool noName;  // the save then refuses
        std::vector<int> answers;
        std::vector<std::string> asked;
        bool cleared;
    };
    const Case cases[] = {
        {"New: no save, clear", false, false, {MbNo, MbYes}, {SaveQuestion, ClearQuestion}, true},
        {"New: no save, keep", false, false, {MbNo, MbNo}, {SaveQuestion, ClearQuestion}, false},
        {"New: save refused by the missing name keeps the location",
         false,
         true,
         {MbYes},
         {SaveQuestion, "There is no location name specified."},
         false},
        {"Open: no save clears without the clear question",
         true,
         false,
         {MbNo},
         {SaveQuestion},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildDepot();
        // An empty name makes the save after Yes refuse with its own message, so the location is
        // kept.
        if (c.noName) FormKVR->EditLocation->setText("");
        prompter->prompts.clear();
        prompter->messageAnswers.assign(c.answers.begin(), c.answers.end());
        if (c.open)
            FormKVR->FileOpenClick();  // the open dialog is cancelled
        else
            FormKVR->FileNewClick(FormKVR->FileNew);
        EXPECT_EQ(prompter->MessageTexts(), c.asked);
        // Cleared means that no display is left, and a location that is kept stays modified.
        EXPECT_EQ(DisplayCount() == 0, c.cleared);
        EXPECT_EQ(FormKVR->LocationModified, !c.cleared);
        // Start the next case from an empty location.
        FormKVR->LocationModified = false;
        // With the flag false, New asks nothing and clears at once.
        FormKVR->FileNewClick(FormKVR->FileNew);
    }
}

TEST_F(FileCommands, SaveRefusesWithoutNameTypesOrReadableTexts) {
    // Each case spoils one thing the save checks before it asks for a file. The refusal shows one
    // message, leaves the location modified and writes no file.
    struct Case {
        const char* what;
        void (*prepare)(LocationFixture&);
        const char* message;  // start of the message shown
    };
    const Case cases[] = {
        {"no name", [](LocationFixture&) { FormKVR->EditLocation->setText("Enter Location Name"); },
         "There is no location name specified."},
        {"empty name", [](LocationFixture&) { FormKVR->EditLocation->setText(""); },
         "There is no location name specified."},
        {"no types",
         [](LocationFixture&) {
             for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
         },
         "There are no available displays for this location."},
        {"a name the file cannot keep", [](LocationFixture&) { FormKVR->Displays[1].Name = "a<b"; },
         "The location cannot be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts clean: every display and every type is removed before the depot is
        // built again.
        for (int i = 0; i < MaxDisplays; ++i) FormKVR->DeleteDisplay(i);
        for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
        BuildDepot();
        c.prepare(*this);
        prompter->prompts.clear();
        prompter->fileAnswers = {LocationPath("x.loc")};
        EXPECT_FALSE(FormKVR->FileSaveClick(nullptr));
        ASSERT_EQ(prompter->prompts.size(), 1u);  // no file dialog
        // rfind with position 0 finds the message only at the very start, so this checks how the
        // shown text begins.
        EXPECT_EQ(prompter->prompts[0].text.rfind(c.message, 0), 0u) << prompter->prompts[0].text;
        EXPECT_TRUE(FormKVR->LocationModified);
        EXPECT_FALSE(folder->Exists("locations/x.loc"));
    }
}

TEST_F(FileCommands, AFailedWriteIsReportedAndKeepsTheOldFile) {
    BuildDepot();
    // Module paths on every row of type 0 make the saved file larger than 1000 bytes, so each
    // limit below cuts the write short.
    for (int m = 0; m < ModuleCount; ++m) {
        FormDefine->DisplayTypes[0].ModuleFile[m] = "module" + std::to_string(m) + ".hex";
        FormDefine->DisplayTypes[0].ModulePath[m] =
            "/srv/firmware/module" + std::to_string(m) + ".hex";
    }
    // The same location saves whole without a limit, and it is larger than every limit below.
    prompter->fileAnswers = {LocationPath("whole.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    ASSERT_GT(folder->ReadFile("locations/whole.loc").size(), 1000u);
    // The successful save cleared the flag. Setting it again shows that the failing saves leave it
    // set.
    FormKVR->LocationModified = true;

    // The old contents are 1502 bytes of one repeated letter, so a surviving old file cannot be
    // mistaken for a partial new one.
    const std::string old = std::string(1500, 'o') + "\r\n";
    // This is the C library's text for EFBIG, the error a write gets when it passes the file size
    // limit.
    const std::string tooLarge = std::strerror(EFBIG);
    // An ordinary name and the two longest names, ASCII and CJK, each under limits of 0, 100 and
    // 1000 bytes.
    for (const std::string& name : {std::string("old.loc"), LongestName("o"), LongestName("工")}) {
        for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(1000)}) {
            SCOPED_TRACE(name + " " + std::to_string(limit));
            folder->WriteFile("locations/" + name, old);
            const std::string target = LocationPath(name);
            // The save runs under the given file size limit and hands back the lambda's report as
            // text. The checks below require that the run exited with status 0.
            const ChildResult child = RunWithFileSizeLimit(limit, [&] {
                prompter->prompts.clear();
                prompter->fileAnswers = {target};
                const bool saved = FormKVR->FileSaveClick(nullptr);
                std::string report = saved ? "saved" : "refused";
                report += FormKVR->LocationModified ? "|modified|" : "|clean|";
                report += FormKVR->StatusBarMain->currentMessage().toStdString() + "|";
                // Logged finds the "saved" entry only if this save wrote one. The field stays
                // empty otherwise.
                report += Logged(name + " saved.</INFORMATION>") ? "logged saved|" : "|";
                for (const std::string& text : prompter->MessageTexts()) report += text + "|";
                return report;
            });
            ASSERT_TRUE(child.exited);
            EXPECT_EQ(child.status, 0);
            const std::string message = "Location " + target + " could not be saved: " + tooLarge;
            // The report must read: refused, still modified, the error in the status bar, an empty
            // log field, and that same error as the only message.
            EXPECT_EQ(child.report, "refused|modified|" + message + "||" + message + "|");
            EXPECT_EQ(folder->ReadFile("locations/" + name), old);
            // Nothing else is left, a temporary file included.
            EXPECT_EQ(LocationFiles(), (std::set<std::string>{name, "whole.loc"}));
        }
        // Each name is removed before the next, so the file set check sees only one old file at a
        // time.
        QFile::remove(PathQ(LocationPath(name)));
    }
}

// The longest names a folder takes (255 bytes, in ASCII and in CJK) save, replace an old file and
// open again.
TEST_F(FileCommands, TheLongestFileNamesAreSavedReplacedAndOpened) {
    BuildDepot();
    for (const std::string& name : {LongestName("n"), LongestName("工")}) {
        SCOPED_TRACE(name);
        // Both names must come out at exactly 255 bytes.
        ASSERT_EQ(name.size(), 255u);
        const std::string path = LocationPath(name);
        // An old file of that name is written first, so the save must replace it.
        folder->WriteFile("locations/" + name, "old contents\r\n");
        prompter->fileAnswers = {path};
        FormKVR->LocationModified = true;
        ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
        EXPECT_TRUE(prompter->MessageTexts().empty());
        EXPECT_FALSE(FormKVR->LocationModified);
        const std::string bytes = folder->ReadFile("locations/" + name);
        EXPECT_EQ(bytes.substr(0, 12), "<LOCATION>\r\n");
        // Only the saved file is left in the folder.
        EXPECT_EQ(LocationFiles(), std::set<std::string>{name});

        prompter->fileAnswers = {path};
        FormKVR->FileOpenClick();
        EXPECT_TRUE(prompter->MessageTexts().empty());
        EXPECT_EQ(FormKVR->EditLocation->text(), "Depot");
        EXPECT_EQ(DisplayCount(), 2);
        QFile::remove(PathQ(path));
    }
}

TEST_F(FileCommands, CloseQueryAsksOnceAndRemembersTheAnswer) {
    BuildDepot();
    // No to saving and then No to closing keeps the window open and leaves CloseConfirmed false.
    prompter->messageAnswers = {MbNo, MbNo};  // no save, keep running
    FormKVR->Exit1Click();
    EXPECT_EQ(prompter->MessageTexts(), (std::vector<std::string>{SaveQuestion, CloseQuestion}));
    EXPECT_TRUE(FormKVR->isVisible());
    EXPECT_FALSE(CloseConfirmed);

    FormKVR->LocationModified = false;
    prompter->prompts.clear();
    prompter->messageAnswers = {MbYes};
    bool canClose = false;
    // Without changes only the close question is asked. Yes sets canClose and remembers the answer
    // in CloseConfirmed.
    FormKVR->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(CloseConfirmed);
    EXPECT_EQ(prompter->MessageTexts(), std::vector<std::string>{CloseQuestion});

    prompter->prompts.clear();
    canClose = false;
    // A later close query passes without asking again.
    FormKVR->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(prompter->prompts.empty());
}

// The location name is saved with the location: the user's typing is a change that closing asks
// to save, while the name that File New, File Open or the type window sets is not.
TEST_F(FileCommands, ATypedLocationNameIsAChangeANameTheProgramSetsIsNot) {
    BuildDepot();
    const std::string path = LocationPath("depot.loc");
    prompter->fileAnswers = {path};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    ASSERT_FALSE(FormKVR->LocationModified);

    // The name is typed through key events, as a user does, so the edit counts it as a change.
    // setText, which the program uses, does not.
    FormKVR->EditLocation->setFocus();
    FormKVR->EditLocation->end(false);
    QTest::keyClicks(FormKVR->EditLocation, " North");
    ASSERT_EQ(FormKVR->EditLocation->text(), "Depot North");
    prompter->prompts.clear();
    prompter->messageAnswers = {MbYes, MbNo};  // save, keep running
    prompter->fileAnswers = {path};
    // close() returns false because the close question gets No, but only after the save question's
    // Yes has saved to the scripted path.
    EXPECT_FALSE(FormKVR->close());
    EXPECT_EQ(prompter->MessageTexts(), (std::vector<std::string>{SaveQuestion, CloseQuestion}));
    // The saved file holds the typed name in its TITLE element.
    EXPECT_NE(folder->ReadFile("locations/depot.loc").find("<TITLE>Depot North</TITLE>"),
              std::string::npos);
    EXPECT_FALSE(FormKVR->LocationModified);

    struct Case {
        const char* what;
        std::function<void()> set;
        const char* name;
    };
    const Case cases[] = {
        {"File New", [] { FormKVR->FileNewClick(FormKVR->FileNew); }, "Enter Location Name"},
        {"the type window's Done",
         [] {
             FormDefine->EditLocation->setText("Yard");
             FormDefine->BitBtnExitClick();
         },
         "Yard"},
        {"File Open",
         [this, path] {
             prompter->fileAnswers = {path};
             FormKVR->FileOpenClick();
         },
         "Depot North"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter->prompts.clear();
        // Each way of setting the name must leave the flag clear, so closing asks only the close
        // question.
        c.set();
        EXPECT_EQ(FormKVR->EditLocation->text().toStdString(), c.name);
        EXPECT_FALSE(FormKVR->LocationModified);
        prompter->prompts.clear();
        prompter->messageAnswers = {MbNo};  // keep running
        EXPECT_FALSE(FormKVR->close());
        EXPECT_EQ(prompter->MessageTexts(), std::vector<std::string>{CloseQuestion});
    }
}

TEST_F(FileCommands, ANewLocationDoesNotTakeBackThePreviousName) {
    BuildDepot();
    // No to saving and Yes to clearing make New empty the location.
    prompter->messageAnswers = {MbNo, MbYes};  // do not save, clear
    FormKVR->FileNewClick(FormKVR->FileNew);
    ASSERT_EQ(FormKVR->EditLocation->text(), "Enter Location Name");
    EXPECT_EQ(FormDefine->EditLocation->text(), "Enter Location Name");
    // The type window's Done hands its copy of the name back to the main window.
    FormDefine->BitBtnExitClick();
    EXPECT_EQ(FormKVR->EditLocation->text(), "Enter Location Name");
    // Done hands the placeholder back, so the main window treats the location as unnamed and
    // adding displays stays disabled.
    EXPECT_FALSE(FormKVR->BitBtnAddDisplays->isEnabled());
}

TEST_F(FileCommands, LocationNameEnablesAddingAndRefusesUnsafeCharacters) {
    // A name turns the edit's base light grey and enables adding, its label and Quick Validate.
    // The status bar repeats the name.
    FormKVR->EditLocation->setText("Depot");
    EXPECT_EQ(FormKVR->EditLocation->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_TRUE(FormKVR->BitBtnAddDisplays->isEnabled());
    EXPECT_TRUE(FormKVR->LabelAvailableDisplays->isEnabled());
    EXPECT_TRUE(FormKVR->Validate1->isEnabled());
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "Location: Depot");

    FormKVR->EditLocation->setText("");
    // An empty name turns the base red and disables adding, validation and Sequential Upload.
    EXPECT_EQ(FormKVR->EditLocation->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_FALSE(FormKVR->BitBtnAddDisplays->isEnabled());
    EXPECT_FALSE(FormKVR->LabelAvailableDisplays->isEnabled());
    EXPECT_FALSE(FormKVR->Validate1->isEnabled());
    EXPECT_FALSE(FormKVR->SequentialUpload1->isEnabled());
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "Location: ");

    // The angle brackets are dropped as they are typed.
    QTest::keyClicks(FormKVR->EditLocation, "A<B>C");
    EXPECT_EQ(FormKVR->EditLocation->text(), "ABC");
    FormKVR->EditLocation->clear();
    // A quote typed alone at the start is dropped, while the quotes around North below are kept.
    QTest::keyClicks(FormKVR->EditLocation, "\"Q");
    EXPECT_EQ(FormKVR->EditLocation->text(), "Q");
    // A quoted word can still be typed, its opening quote waiting for the closing one.
    QTest::keyClicks(FormKVR->EditLocation, " \"North\"");
    EXPECT_EQ(FormKVR->EditLocation->text(), "Q \"North\"");
    EXPECT_TRUE(FormKVR->EditLocation->hasAcceptableInput());
    // Characters beyond Latin-1 are refused as typed; blanks at either end are not acceptable.
    QTest::keyClicks(FormKVR->EditLocation, " ");
    for (const char16_t c : {u'\u0416', u'\u20AC'}) {  // typed keys whose text is not Latin-1
        // Raw key events deliver the text directly, without a matching key code.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(FormKVR->EditLocation, &key);
    }
    // Neither key's text reached the edit, and the trailing blank typed before them makes the
    // input unacceptable.
    EXPECT_EQ(FormKVR->EditLocation->text(), "Q \"North\" ");
    EXPECT_FALSE(FormKVR->EditLocation->hasAcceptableInput());
}

TEST_F(FileCommands, OpenLogsWhatItSkipsAndPlacesTheRest) {
    // Only one of the two displays is expected to be placed. The other must be skipped with an
    // error entry naming 0A, while the title is still read.
    folder->WriteFile("locations/bad.loc",
                      "<LOCATION><TITLE>Yard</TITLE>"
                      "<AVAILABLE_DISPLAY><NAME>A</NAME><WIDTH>128</WIDTH><HEIGHT>16</HEIGHT>"
                      "</AVAILABLE_DISPLAY>"
                      "<DISPLAY><ADDRESS>0A</ADDRESS><SOURCE_INDEX>5</SOURCE_INDEX>"
                      "<DISPLAY_X>1</DISPLAY_X><DISPLAY_Y>1</DISPLAY_Y><LINECOUNT>2</LINECOUNT>"
                      "</DISPLAY>"
                      "<DISPLAY><ADDRESS>0B</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>"
                      "<DISPLAY_X>350</DISPLAY_X><DISPLAY_Y>40</DISPLAY_Y>"
                      "<LINECOUNT>2</LINECOUNT></DISPLAY></LOCATION>");
    prompter->fileAnswers = {LocationPath("bad.loc")};
    FormKVR->FileOpenClick();
    ASSERT_EQ(DisplayCount(), 1);
    EXPECT_EQ(FormKVR->Displays[0].Address, "0B");
    EXPECT_TRUE(Logged("<ERROR>Location file: display 0A"));
    EXPECT_EQ(FormKVR->EditLocation->text(), "Yard");
}

TEST_F(FileCommands, CopyTypesReplacesOnlyTheTypes) {
    // Saves the depot so that its types can be copied into a differently named, modified location.
    BuildDepot();
    prompter->fileAnswers = {LocationPath("depot.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    FormKVR->EditLocation->setText("Other");
    FormKVR->LocationModified = true;

    prompter->prompts.clear();
    prompter->messageAnswers = {MbNo, MbYes};  // no save, clear
    prompter->fileAnswers = {LocationPath("depot.loc")};
    // The copy asks to save and then to clear. It reads only the types: no display is left and the
    // name goes back to the placeholder.
    FormFile->CopyTypesFromLocation(nullptr);
    EXPECT_EQ(prompter->MessageTexts(), (std::vector<std::string>{SaveQuestion, ClearQuestion}));
    // TypesOnly stays 1 and the palette stays disabled while the type window holds the copied
    // types. The next test checks that leaving the window gives them back.
    EXPECT_EQ(FormFile->TypesOnly, 1);
    EXPECT_TRUE(FormDefine->TypeTabs[0] && FormDefine->TypeTabs[1]);
    EXPECT_EQ(DisplayCount(), 0);
    EXPECT_EQ(FormKVR->EditLocation->text(), "Enter Location Name");
    EXPECT_FALSE(FormKVR->PageControlAvailDisplays->isEnabled());
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage().toStdString(),
              "Available displays from Location " + LocationPath("depot.loc") + " opened.");

    // Declining the clear leaves everything as it was.
    BuildDepot();
    // Declining the clear stops the command before its file dialog.
    prompter->messageAnswers = {MbNo, MbNo};
    prompter->fileAnswers = {LocationPath("depot.loc")};
    FormFile->CopyTypesFromLocation(nullptr);
    EXPECT_EQ(DisplayCount(), 2);
    EXPECT_EQ(prompter->fileAnswers.size(), 1u);  // no dialog shown
}

// However the type window is left after a copy of another location's types (Done, Escape, its
// close box), the main window's palette and its "Add to Location" are usable again.
TEST_F(FileCommands, EveryWayOutOfTheTypeWindowGivesThePaletteBack) {
    BuildDepot();
    // Saves the depot so that every way out has a file to copy types from.
    prompter->fileAnswers = {LocationPath("depot.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"Done", [] { QTest::mouseClick(FormDefine->BitBtnExit, Qt::LeftButton); }},
        {"Escape", [] { QTest::keyClick(FormDefine->focusWidget(), Qt::Key_Escape); }},
        {"close box", [] { PressCloseBox(FormDefine); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The type window must be shown and active for the mouse and key events to reach it.
        FormDefine->show();
        QApplication::setActiveWindow(FormDefine);
        ASSERT_TRUE(QTest::qWaitForWindowActive(FormDefine));
        FormKVR->LocationModified = true;
        prompter->messageAnswers = {MbNo, MbYes};  // no save, clear
        prompter->fileAnswers = {LocationPath("depot.loc")};
        // Loading another location's types through the window's own button disables the main
        // palette until the window is left.
        QTest::mouseClick(FormDefine->BitBtnLoadAvailable, Qt::LeftButton);
        ASSERT_TRUE(FormDefine->TypeTabs[0]);
        ASSERT_FALSE(FormKVR->PageControlAvailDisplays->isEnabled());
        w.leave();
        EXPECT_FALSE(FormDefine->isVisible());
        EXPECT_TRUE(FormKVR->PageControlAvailDisplays->isEnabled());
        EXPECT_TRUE(FormKVR->BitBtnAdd2Location->isEnabled());
    }
}

TEST_F(FileCommands, ReadingOnAScrolledCanvasPlacesDisplaysAtTheirCanvasPositions) {
    BuildDepot();
    // Saves through the file form. It then scrolls the canvas by 30, 20 and reopens through the
    // same form.
    ASSERT_TRUE(FormFile->ButtonSaveLocationClick());
    std::vector<QPoint> saved;
    for (int i = 0; i <= FormKVR->HighestDisplay; ++i)
        saved.push_back(FormKVR->Displays[i].Icon->pos());
    FormKVR->ScrollBarDisplayH->setValue(30);
    FormKVR->ScrollBarDisplayV->setValue(20);
    FormFile->ButtonOpenLocation->click();
    ASSERT_EQ(DisplayCount(), int(saved.size()));
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(FormKVR->Displays[i].Icon->pos() + QPoint(30, 20), saved[i]) << i;
}

// A type lower than 8 pixels has no text line; its displays are saved and come back all the same.
TEST_F(FileCommands, DisplaysOfATypeWithoutTextLinesComeBack) {
    // Heights 7, 4 and 1 all give 0 text lines, since each is below 8.
    for (const int height : {7, 4, 1}) {
        SCOPED_TRACE(height);
        // New succeeds here because the previous pass left the location saved, and it empties it.
        ASSERT_TRUE(FormKVR->FileNewClick(FormKVR->FileNew));
        FormKVR->EditLocation->setText("Yard");
        AddType(0, "Strip", 64, height);
        AddDisplay(0, "0A", 400, 60);
        AddDisplay(0, "0B", 600, 60);
        FormKVR->LocationModified = true;
        const std::string path = LocationPath("strip.loc");
        prompter->prompts.clear();
        // Two answers: the first is for the save dialog, the second for the open that follows.
        prompter->fileAnswers = {path, path};
        ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
        EXPECT_FALSE(FormKVR->LocationModified);

        FormKVR->FileOpenClick();
        EXPECT_TRUE(prompter->MessageTexts().empty());
        ASSERT_EQ(DisplayCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(FormKVR->Displays[i].Address, i == 0 ? "0A" : "0B");
            EXPECT_EQ(FormKVR->Displays[i].Lines, 0);
        }
        EXPECT_FALSE(Logged("<ERROR>Location file:"));
    }
}

// A type's new size, chosen in the type window, reaches every display of the type: its record,
// its icon's text and hint, the saved file and the location opened again.
TEST_F(FileCommands, ATypesNewSizeReachesItsDisplaysAndTheFile) {
    FormKVR->EditLocation->setText("Quay");
    // Slot 0 comes from the Add button, and slot 1 is placed directly with its own size.
    FormDefine->BitBtnAddDisplayClick();  // slot 0: 128 x 16
    AddType(1, "Other", 64, 8);
    const int first = AddDisplay(0, "0A", 400, 60);
    const int second = AddDisplay(0, "0B", 400, 200);
    const int other = AddDisplay(1, "0C", 700, 60);
    // Type 0's page is made current, so the size lists act on that type.
    FormDefine->PageControlDisplays->setCurrentWidget(FormDefine->TypeTabs[0]);
    ASSERT_EQ(FormDefine->CurrentType, 0);

    const struct {
        QComboBox* combo;
        const char* text;
        int width, height, lines;
    } steps[] = {{FormDefine->ComboBoxAddDisplayH, "32", 128, 32, 4},
                 {FormDefine->ComboBoxAddDisplayW, "96", 96, 32, 4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        FormKVR->LocationModified = false;
        // The item is chosen by its index, which changes the size through the list itself.
        step.combo->setCurrentIndex(step.combo->findText(step.text));
        EXPECT_TRUE(FormKVR->LocationModified);
        const std::string pixels =
            std::to_string(step.width) + " x " + std::to_string(step.height) + " pixels.";
        for (const int slot : {first, second}) {
            display& d = FormKVR->Displays[slot];
            EXPECT_EQ(d.Width, step.width);
            EXPECT_EQ(d.Height, step.height);
            EXPECT_EQ(d.Lines, step.lines);
            // The icon's hint must state the new size, for example "128 x 32 pixels.".
            EXPECT_NE(StdL1(d.Icon->toolTip()).find(pixels), std::string::npos)
                << StdL1(d.Icon->toolTip());
            // The icon was drawn from the new record: drawing it again changes nothing.
            const QImage shown = d.Icon->Picture;
            FormKVR->DrawDisplay(slot);
            EXPECT_TRUE(d.Icon->Picture == shown);
        }
        const display& o = FormKVR->Displays[other];
        // The display of type 1 keeps 64x8 with 1 line through both steps.
        EXPECT_EQ(std::tuple(o.Width, o.Height, o.Lines), std::tuple(64, 8, 1));
    }

    const std::string path = LocationPath("quay.loc");
    prompter->fileAnswers = {path, path};
    ASSERT_TRUE(FormKVR->FileSaveClick(FormKVR->FileSave));
    const std::string bytes = folder->ReadFile("locations/quay.loc");
    // Counts LINECOUNT values of n in the file's own layout: the tag, CR LF and three tabs, then
    // the value and CR LF.
    const auto lineCounts = [&bytes](int n) {
        const std::string tag = "<LINECOUNT>\r\n\t\t\t" + std::to_string(n) + "\r\n";
        int found = 0;
        for (auto at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1))
            ++found;
        return found;
    };
    // Both displays of type 0 carry 4 lines, and none still carries the old 2.
    EXPECT_EQ(lineCounts(4), 2);
    EXPECT_EQ(lineCounts(2), 0);
    // The second file answer opens the file just saved.
    FormKVR->FileOpenClick();
    ASSERT_EQ(DisplayCount(), 3);
    int ofType = 0;
    for (const display& d : FormKVR->Displays) {
        // Only the two displays of the resized type are 96 wide.
        if (!d.Icon || d.Width != 96) continue;
        ++ofType;
        EXPECT_EQ(d.Height, 32) << d.Address;
        EXPECT_EQ(d.Lines, 4) << d.Address;
    }
    EXPECT_EQ(ofType, 2);
}

// Deleting a type from the type window, opened over a display's edit panel, takes the panel
// with the display: its Done stores nothing into the emptied slot, which Quick Validate skips.
TEST_F(FileCommands, DeletingATypeUnderAnOpenEditPanelLeavesNoAddressBehind) {
    FormKVR->EditLocation->setText("Pier");
    FormDefine->BitBtnAddDisplayClick();
    AddType(1, "Kept", 64, 8);
    // SelectedPaletteType 0 makes Add to Location place a display of type 0, which lands in slot
    // 0.
    FormDefine->SelectedPaletteType = 0;
    FormKVR->BitBtnAdd2LocationClick();
    const int gone = 0;
    ASSERT_NE(FormKVR->Displays[gone].Icon, nullptr);
    const int kept = AddDisplay(1, "0C", 700, 60);
    FormKVR->Displays[kept].IsSerial = true;
    FormKVR->Displays[kept].SerialPort = "no ports";

    // The user presses the icon, chooses Edit, gives the display an address.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the icon selects it as the display that the popup's Edit opens.
    QApplication::sendEvent(FormKVR->Displays[gone].Icon, &press);
    ASSERT_EQ(FormKVR->SelectedDisplay, gone);
    FormComponents->PopupEditClick();
    FormKVR->ComboBoxDisplayAddress->setCurrentIndex(0);
    FormKVR->RadioButtonSerial->click();
    ASSERT_EQ(FormKVR->Displays[gone].Address, "0A");
    ASSERT_TRUE(FormKVR->Displays[gone].IsSerial);

    // When the type window opens modally, the scripted answer deletes type 0 from inside it and
    // returns 1. The Yes below answers the question about type 0's existing display.
    prompter->modalAnswers = {[](QDialog*) {
        FormDefine->PageControlDisplays->setCurrentWidget(FormDefine->TypeTabs[0]);
        FormDefine->BitBtnDeleteDisplay->click();
        return 1;
    }};
    prompter->messageAnswers = {MbYes};
    FormKVR->BitBtnAddDisplays->click();
    ASSERT_EQ(FormDefine->TypeTabs[0], nullptr);
    // Done on the edit panel now finds its display gone and must write nothing back into the
    // emptied slot.
    FormKVR->BitBtnEditDone->click();

    const display& d = FormKVR->Displays[gone];
    EXPECT_EQ(d.Icon, nullptr);
    EXPECT_FALSE(d.HasAddress);
    EXPECT_EQ(d.Address, "");
    EXPECT_TRUE(FormKVR->GroupBoxDisplay->isHidden());
    EXPECT_FALSE(FormKVR->DialogOpen);

    // Quick Validate tries only the display that is left.
    prompter->prompts.clear();
    FormKVR->Validate1Click();
    // No validation message may name the deleted display's address.
    for (const std::string& text : prompter->MessageTexts())
        EXPECT_EQ(text.find("display: 0A"), std::string::npos) << text;
    EXPECT_EQ(FormKVR->Displays[kept].Address, "0C");
}

namespace {

// Drags an icon with the mouse through its own events: pressed at `grab`, moved by `by`, let go.
void DragIcon(TImage* icon, QPoint grab, QPoint by) {
    const auto send = [icon](QEvent::Type type, QPoint at, Qt::MouseButton button,
                             Qt::MouseButtons held) {
        // Each event uses a point in the icon's own coordinates and the matching global point, so
        // the icon's handlers see a real press, move and release.
        QMouseEvent event(type, at, icon->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(icon, &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // The move keeps the left button held, as a drag does, and the release lets it go at the same
    // point.
    send(QEvent::MouseMove, grab + by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + by, Qt::LeftButton, Qt::NoButton);
}

// Changes a type's size on the type window, as the user does.
void ResizeType(int slot, int width, int height) {
    FormDefine->PageControlDisplays->setCurrentWidget(FormDefine->TypeTabs[slot]);
    // Runs the page change handler so that the size lists load this type before they are set.
    FormDefine->PageControlDisplaysChange();
    FormDefine->ComboBoxAddDisplayW->setCurrentText(QString::number(width));
    FormDefine->ComboBoxAddDisplayH->setCurrentText(QString::number(height));
}

}  // namespace

// Wherever a drag holds an icon, at the near edges, against the far edges on a scrolled canvas, or
// an icon taller than the canvas, the location is saved and opens with the icon in its place; also
// once the icon's type has grown. A type that shrinks keeps its icons in place unless that leaves
// one where no scroll position shows it: that one is held on the canvas as a drag holds it.
TEST_F(FileCommands, DisplaysDraggedToTheCanvasEdgesAreSavedAndOpenInPlace) {
    FormKVR->EditLocation->setText("Edges");
    AddType(0, "Low", 48, 16);    // icons 80 x 52
    AddType(1, "Tall", 48, 512);  // icons 80 x 796, taller than the canvas
    // Expected positions are reckoned from the edges of the bevel rectangle, the area the last
    // test treats as shown.
    const canvas::Rect bevel = FormKVR->BevelRect();
    const int low = AddDisplay(0, "0A", bevel.left + 100, bevel.top + 100);
    const int tall = AddDisplay(1, "0B", bevel.left + 300, bevel.top + 10);
    TImage* lowIcon = FormKVR->Displays[low].Icon;
    TImage* tallIcon = FormKVR->Displays[tall].Icon;
    ASSERT_EQ(tallIcon->height(), 796);

    // To the top left, within the 5 pixels a drag lets an icon stand beyond the edges.
    DragIcon(lowIcon, {10, 10}, {-105, -105});
    // The icon starts 100 in, and the drag moves it 105 up and left: 100 - 105 = -5, the whole
    // 5-pixel overhang.
    EXPECT_EQ(lowIcon->pos(), QPoint(bevel.left - 5, bevel.top - 5));
    // Against the right edge: the tall icon is held with its bottom 5 inside, its top far above.
    DragIcon(tallIcon, {10, 10}, {1000, 0});
    // The offsets are the icon's size plus 5: 80 + 5 = 85 across, and 796 + 5 = 801 down.
    EXPECT_EQ(tallIcon->pos(), QPoint(bevel.Right() - 85, bevel.Bottom() - 801));
    // Against the bottom right of the canvas scrolled to its end.
    FormKVR->ScrollBarDisplayH->setValue(canvas::ScrollMaxH);
    FormKVR->ScrollBarDisplayV->setValue(canvas::ScrollMaxV);
    const int corner = AddDisplay(0, "0C", bevel.left + 200, bevel.top + 200);
    DragIcon(FormKVR->Displays[corner].Icon, {10, 10}, {1000, 1000});
    // The low icon is 80 wide and 52 high, so the offsets are 85 and 52 + 5 = 57.
    EXPECT_EQ(FormKVR->Displays[corner].Icon->pos(),
              QPoint(bevel.Right() - 85, bevel.Bottom() - 57));
    EXPECT_TRUE(FormKVR->LocationModified);

    // The low type grows taller than the canvas: its icons keep their places at both corners.
    const QPoint lowAt = lowIcon->pos(), cornerAt = FormKVR->Displays[corner].Icon->pos();
    ResizeType(0, 48, 512);
    ASSERT_EQ(lowIcon->height(), 796);
    EXPECT_EQ(lowIcon->pos(), lowAt);
    EXPECT_EQ(FormKVR->Displays[corner].Icon->pos(), cornerAt);
    // The tall type shrinks: its icon, held far above, would show at no scroll position.
    ResizeType(1, 48, 16);
    ASSERT_EQ(tallIcon->height(), 52);
    // Shrunk to 52 pixels high at its old spot it would show nowhere, so it is held 5 pixels
    // inside the top left instead.
    EXPECT_EQ(tallIcon->pos(), QPoint(bevel.left + 5, bevel.top + 5));

    std::map<std::string, QPoint> onCanvas;
    for (const int slot : {low, tall, corner}) {
        const display& d = FormKVR->Displays[slot];
        // Canvas position means widget position plus scroll offset, which is the value saved in
        // the file.
        onCanvas[d.Address] =
            d.Icon->pos() + QPoint(FormKVR->ScrollOffsetX, FormKVR->ScrollOffsetY);
    }
    prompter->prompts.clear();
    prompter->fileAnswers = {LocationPath("edges.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));
    EXPECT_TRUE(prompter->MessageTexts().empty());
    EXPECT_FALSE(FormKVR->LocationModified);

    prompter->fileAnswers = {LocationPath("edges.loc")};
    FormKVR->FileOpenClick();
    // Opening resets the scroll to 0, so each icon's widget position equals its canvas position.
    EXPECT_EQ(FormKVR->ScrollOffsetX, 0);
    EXPECT_EQ(FormKVR->ScrollOffsetY, 0);
    ASSERT_EQ(DisplayCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const display& d = FormKVR->Displays[i];
        EXPECT_EQ(d.Icon->pos(), onCanvas[d.Address]) << d.Address;
    }
    EXPECT_EQ(onCanvas["0A"], QPoint(bevel.left - 5, bevel.top - 5));
    EXPECT_FALSE(Logged("<ERROR>Location file:"));
}

// A hand-made file may place a display where no scroll position shows its icon, as drawn for its
// own type: that display is skipped with an error entry naming it. Every display that is read
// shows in the window once the canvas is scrolled to it.
TEST_F(FileCommands, OpenSkipsADisplayThatNoScrollPositionShows) {
    struct Case {
        int height;  // of a type 128 pixels wide
        int x, y;
        bool read;
    };
    // Each case places 0A at x, y for a type 128 wide of the given height, and `read` says whether
    // it must be kept. Neighbouring rows mark the limits: x 153 is read and 152 is not, y -51 is
    // read and -52 is not.
    const Case cases[] = {
        {16, -92, 100, false},   {16, 400, -20000, false}, {16, 400, -24177, false},
        {16, 153, 100, true},    {16, 152, 100, false},    {16, 400, -51, true},
        {16, 400, -52, false},   {16, 2564, 1515, true},   {16, 2565, 100, false},
        {16, 400, 1516, false},  {4096, 400, -6171, true}, {4096, 400, -6172, false},
        {512, 2000, -780, true},
    };
    const canvas::Rect bevel = FormKVR->BevelRect();
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.x) + ", " + std::to_string(c.y);
        SCOPED_TRACE("128x" + std::to_string(c.height) + " at " + at);
        folder->WriteFile(
            "locations/hand.loc",
            "<LOCATION><TITLE>Yard</TITLE><AVAILABLE_DISPLAY><NAME>A</NAME><WIDTH>128</WIDTH>"
            "<HEIGHT>" +
                std::to_string(c.height) +
                "</HEIGHT></AVAILABLE_DISPLAY>"
                "<DISPLAY><ADDRESS>0A</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX><DISPLAY_X>" +
                std::to_string(c.x) + "</DISPLAY_X><DISPLAY_Y>" + std::to_string(c.y) +
                "</DISPLAY_Y><LINECOUNT>2</LINECOUNT></DISPLAY>"
                "<DISPLAY><ADDRESS>0B</ADDRESS><SOURCE_INDEX>0</SOURCE_INDEX>"
                "<DISPLAY_X>400</DISPLAY_X><DISPLAY_Y>100</DISPLAY_Y><LINECOUNT>2</LINECOUNT>"
                "</DISPLAY></LOCATION>");
        prompter->prompts.clear();
        prompter->fileAnswers = {LocationPath("hand.loc")};
        FormKVR->FileOpenClick();
        // A skipped display is only logged, with no message box.
        EXPECT_EQ(prompter->MessageTexts(), std::vector<std::string>{});
        ASSERT_EQ(DisplayCount(), c.read ? 2 : 1);
        EXPECT_EQ(Logged("<ERROR>Location file: display 0A at " + at + " lies outside the canvas"),
                  !c.read);
        if (!c.read) {
            EXPECT_EQ(FormKVR->Displays[0].Address, "0B");
            continue;
        }
        ASSERT_EQ(FormKVR->Displays[0].Address, "0A");
        // Scrolls as far toward the display as the bars allow, clamping to their range, and then
        // checks that the icon overlaps the shown area.
        FormKVR->ScrollBarDisplayH->setValue(std::clamp(c.x - bevel.left, 0, canvas::ScrollMaxH));
        FormKVR->ScrollBarDisplayV->setValue(std::clamp(c.y - bevel.top, 0, canvas::ScrollMaxV));
        const QRect shown(bevel.left, bevel.top, bevel.width, bevel.height);
        EXPECT_TRUE(FormKVR->Displays[0].Icon->geometry().intersects(shown))
            << FormKVR->Displays[0].Icon->geometry().x() << ","
            << FormKVR->Displays[0].Icon->geometry().y();
    }
}

// File Open and copying another location's types read only a regular file of a bounded size: a
// FIFO named *.loc is refused at once, and so is a file larger than any location.
TEST_F(FileCommands, OpeningRefusesWhatIsNotALocationFileWithoutWaiting) {
    const std::string fifo = LocationPath("pipe.loc");
    // mkfifo makes a named pipe, which a plain open for reading would wait on until a writer
    // appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string huge = LocationPath("huge.loc");
    folder->WriteFile("locations/huge.loc", "");
    // Truncating to one byte past MaxFileBytes makes a sparse file of that size without writing
    // any data.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(locfile::MaxFileBytes) + 1), 0);  // sparse
    const std::string notRegular = "Not a regular file (a folder, a pipe or a device)";
    const std::string tooLarge = "Larger than " + std::to_string(locfile::MaxFileBytes) + " bytes";

    struct Case {
        const char* what;
        void (*run)();
        std::string path;
        std::string message;
    };
    const auto open = [] { FormKVR->FileOpenClick(); };
    const auto copy = [] { FormFile->CopyTypesFromLocation(nullptr); };
    const Case cases[] = {
        {"File Open of a FIFO", open, fifo,
         "Location " + fifo + " could not be opened: " + notRegular},
        {"Copy Another Location's Displays from a FIFO", copy, fifo,
         "Location " + fifo + " could not be read: " + notRegular},
        {"File Open of a file beyond the size bound", open, huge,
         "Location " + huge + " could not be opened: " + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildDepot();
        // The built location is marked saved, so each command goes straight to its file dialog
        // without questions.
        FormKVR->LocationModified = false;
        prompter->prompts.clear();
        prompter->fileAnswers = {c.path};
        std::optional<FifoWatchdog> watchdog;
        // The watchdog is given the pipe and a location text. Stop returning true counts as the
        // command having waited on the FIFO.
        if (c.path == fifo) watchdog.emplace(fifo, "<LOCATION></LOCATION>\r\n");
        c.run();
        if (watchdog) {
            EXPECT_FALSE(watchdog->Stop()) << "the command waited on the FIFO";
        }
        EXPECT_EQ(prompter->MessageTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(Logged("<ERROR>" + c.message));
        // BuildDepot ran first, yet no display or type is left. The location was cleared although
        // the file was refused.
        EXPECT_EQ(DisplayCount(), 0);
        EXPECT_EQ(FormDefine->TypeTabs[0], nullptr);
    }
}
