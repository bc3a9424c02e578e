/*
 * Tests the settings window and the two start-up files in the program folder, images/settings.txt
 * and images/default.dat. SettingsTest stops AppFixture from starting the forms, so each test
 * first writes or removes files in the fixture's folder and then calls Start; Start creates the
 * forms and runs the main window's creation handler, which reads and applies the files. Results
 * are read from controls, the log, the I/O log, recorded prompts and the file on disk. Saved()
 * gives the text the current settings would write, which lets a test compare a save-and-restart
 * round trip. Tests that start more than once call StopForms between Starts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <functional>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/settingsstore.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/child_process.h"

namespace {

// The settings file as a newly made ProgramFolder holds it; this is the expected text whenever the
// defaults are saved or kept.
std::string ShippedSettings() {
    ProgramFolder shipped;
    return shipped.ReadFile("images/settings.txt");
}

// The program folder is prepared first; then the windows start and the main window's creation
// handler applies the files.
class SettingsTest : public AppFixture {
protected:
    void SetUp() override {
        // Must be set before the base SetUp so the forms are not started there, which leaves each
        // test free to prepare the files first.
        startOnSetUp = false;
        AppFixture::SetUp();
    }
    // Each Start must be paired with StopForms before the next Start, as the loops below do.
    void Start() {
        StartForms();
        FormKVR->FormCreate();
    }
    void WriteSettings(const std::string& text) { folder->WriteFile("images/settings.txt", text); }
    void Remove(const std::string& relative) {
        QDir().remove(QString::fromStdString(folder->Path() + relative));
    }
    // Whether the log holds these texts in this order.
    static bool LogHasInOrder(const std::vector<std::string>& texts) {
        // Matches a subsequence by substring: unrelated lines may lie between the texts, and a
        // line matching a later text before the current one is skipped. For {"a", "b"}, lines "b",
        // "a" give false.
        size_t next = 0;
        for (const std::string& line : FormLog->Lines())
            if (next < texts.size() && line.find(texts[next]) != std::string::npos) ++next;
        return next == texts.size();
    }
    static std::string Saved() { return settingsstore::FileText(CurrentSettings()); }
    // The settings file and any temporary file a write left beside it.
    QStringList SettingsFileNames() const {
        // Any leftover temporary file would show here, so tests expect exactly {"settings.txt"}.
        return QDir(QString::fromStdString(folder->ImagesPath()))
            .entryList({"settings.txt*", ".kavera-*"},
                       QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(SettingsTest, SavingTheDefaultsWritesTheShippedFile) {
    Start();
    FormSettings->BitBtnSaveSettings->click();
    // No prompt means the save went through.
    EXPECT_TRUE(prompter->prompts.empty());
    const std::string written = folder->ReadFile("images/settings.txt");
    EXPECT_EQ(written, ShippedSettings());
    // The written file uses CRLF line ends.
    EXPECT_NE(written.find("\r\n<US_DATE>TRUE</US_DATE>\r\n"), std::string::npos);
    // Only the file itself: the temporary one was renamed over it.
    EXPECT_EQ(SettingsFileNames(), QStringList{"settings.txt"});
}

TEST_F(SettingsTest, WrittenFileReadsBackToTheSameControls) {
    Start();
    TFormSettings& f = *FormSettings;
    // Every box is flipped and every line edit except EditAlarm gets a distinct number (100, 101,
    // …), so a field dropped or swapped on its way through the file would show.
    for (QCheckBox* box : f.findChildren<QCheckBox*>()) box->setChecked(!box->isChecked());
    int n = 0;
    for (QLineEdit* edit : f.findChildren<QLineEdit*>())
        if (edit != f.EditAlarm) edit->setText(QString::number(100 + n++));
    f.EditMode->setText("A b");
    f.ComboBoxMaxQueues->setCurrentText("2");
    // The alarm is set through SoundFileName, not the edit; after restart its path is built from
    // the I/O log's images folder.
    FormKVR->SoundFileName = "Bell.wav";
    const std::string before = Saved();
    f.BitBtnSaveSettings->click();
    // The saved file equals what Saved() gave before the click.
    ASSERT_EQ(folder->ReadFile("images/settings.txt"), before);

    StopForms();
    // Reading the file again after a restart must rebuild the same text.
    Start();
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(FormKVR->SoundFilePath, FormIOLog->ImagesFolder + "/Bell.wav");
    EXPECT_EQ(FormSettings->EditAlarm->text(), "Bell.wav");
}

struct ApplyCase {
    const char* what;
    std::string settings;
    std::function<void()> check;
};

// Lower-case "true" ticks a box, "yes" leaves it as it was, and "False" unticks it.
TEST_F(SettingsTest, AppliesEachKindOfValue) {
    const std::vector<ApplyCase> cases = {
        {"lower-case true ticks, yes changes nothing",
         "<FAST_UPLOAD>true</FAST_UPLOAD><DOUBLE_HEIGHT_LINES>yes</DOUBLE_HEIGHT_LINES>"
         "<US_DATE>False</US_DATE>",
         [] {
             EXPECT_TRUE(FormSettings->CheckBoxFastLoad->isChecked());
             EXPECT_TRUE(FormSettings->CheckBoxDoubleHeight->isChecked());
             EXPECT_FALSE(FormSettings->CheckBoxUSdateFormat->isChecked());
         }},
        {"queue count 0 selects 4", "<MAXIMUM_SQ_QUEUES>0</MAXIMUM_SQ_QUEUES>",
         [] { EXPECT_EQ(FormSettings->ComboBoxMaxQueues->currentText(), "4"); }},
        {"queue count 5 selects 4", "<MAXIMUM_SQ_QUEUES>5</MAXIMUM_SQ_QUEUES>",
         [] { EXPECT_EQ(FormSettings->ComboBoxMaxQueues->currentText(), "4"); }},
        {"queue count 1", "<MAXIMUM_SQ_QUEUES>1</MAXIMUM_SQ_QUEUES>",
         [] { EXPECT_EQ(FormSettings->ComboBoxMaxQueues->currentText(), "1"); }},
        {"an empty sound keeps the alarm without a folder",
         "<SOUND_ON_COMPLETION_FILE></SOUND_ON_COMPLETION_FILE>",
         [] {
             // An empty file name keeps the alarm with no folder in front; the edit shows it as
             // "Alarm.WAV".
             EXPECT_EQ(FormKVR->SoundFilePath, "Alarm.wav");
             EXPECT_EQ(FormKVR->SoundFileName, "Alarm.wav");
             EXPECT_EQ(FormSettings->EditAlarm->text(), "Alarm.WAV");
         }},
        {"a sound file named in any script shows as its folder names it",
         "<SOUND_ON_COMPLETION_FILE>Gl\xC3\xB6\xE5\xB7\xA5.wav</SOUND_ON_COMPLETION_FILE>",
         [] {
             // SoundFileName keeps the bytes as written, and the edit shows the same name as a
             // QString.
             EXPECT_EQ(FormKVR->SoundFileName, "Gl\xC3\xB6\xE5\xB7\xA5.wav");
             EXPECT_EQ(FormSettings->EditAlarm->text(), QString::fromUtf16(u"Gl\u00f6\u5de5.wav"));
         }},
        {"numbers are taken unchecked",
         "<GENERAL_READ_ATTEMPTS>5000</GENERAL_READ_ATTEMPTS><IP_READ_DELAY>x</IP_READ_DELAY>",
         [] {
             // No range check: 5000 and "x" reach the fields as written, and the burn delay, which
             // the file does not name, stays at 4000.
             EXPECT_EQ(FormSettings->EditSerialReadAttempts->text(), "5000");
             EXPECT_EQ(FormSettings->EditIPreadDelay->text(), "x");
             EXPECT_EQ(FormSettings->EditBurnReadDelay->text(), "4000");
         }},
        {"size differences off greys out the unavailable-types box, keeping its tick",
         "<SHOW_SIZE_DIFFERENCE_ON_CONNECT>FALSE</SHOW_SIZE_DIFFERENCE_ON_CONNECT>"
         "<ALLOW_CONNECT_TO_UNAVAILABLE_DISPLAY_TYPES>TRUE"
         "</ALLOW_CONNECT_TO_UNAVAILABLE_DISPLAY_TYPES>",
         [] {
             // The box is disabled but keeps its tick.
             EXPECT_FALSE(FormSettings->CheckBoxConnectToUnavailable->isEnabled());
             EXPECT_TRUE(FormSettings->CheckBoxConnectToUnavailable->isChecked());
         }},
    };
    // Each case writes its own file, starts, checks and stops, so no case sees another's settings;
    // SCOPED_TRACE names the failing case.
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        Start();
        c.check();
        StopForms();
    }
}

TEST_F(SettingsTest, UniqueAddressCheckBoxSaysAddress) {
    Start();
    EXPECT_EQ(FormSettings->CheckBoxValConOnly->text(),
              "Validate unique address on connection only.");
}

TEST_F(SettingsTest, ReportCheckBoxSaysWhatItOpensAndShowsItWhole) {
    Start();
    QCheckBox* box = FormSettings->CheckBoxShowExcel;
    EXPECT_EQ(box->text(), "open Microsoft Excel report when Sequential Upload complete.");
    // The indicator and its spacing take about 24 pixels before the caption.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 24);
}

TEST_F(SettingsTest, DefaultsFileSetsTitleAndAdministrator) {
    struct Case {
        const char* administrator;
        bool mode;
    };
    // "true" turns on administrator mode and "yes" does not; the title is trimmed of its blanks.
    for (const Case& c : {Case{"true", true}, Case{"yes", false}}) {
        folder->WriteFile("images/default.dat", std::string("<TITLE> Depot tool </TITLE>") +
                                                    "<ADMINISTRATOR>" + c.administrator +
                                                    "</ADMINISTRATOR>");
        Start();
        EXPECT_EQ(FormKVR->windowTitle(), "Depot tool");
        EXPECT_EQ(FormKVR->AdministratorMode, c.mode) << c.administrator;
        StopForms();
    }
    // Without a TITLE the main window keeps its design-time caption.
    folder->WriteFile("images/default.dat", "<ADMINISTRATOR>true</ADMINISTRATOR>");
    Start();
    EXPECT_EQ(FormKVR->windowTitle(), "Kavera 1.02.01");
}

TEST_F(SettingsTest, StartUpLogsCaptionsParsingAndReaderErrors) {
    WriteSettings("<A><B>x</A></B>");
    Start();
    EXPECT_TRUE(LogHasInOrder(
        {"<INFORMATION>Release 1.02.01</INFORMATION>",
         "<INFORMATION>ZQDTS 201804301030</INFORMATION>", "<INFORMATION>Copyright",
         "<PARSE_XML></PARSE_XML>", "<PARSE_XML></PARSE_XML>", "<PARSE_XML></PARSE_XML>",
         "<ERROR>A not last token in A/B</ERROR>", "<PARSE_XML></PARSE_XML>"}));
    EXPECT_EQ(FormLog->MemoXMLtableSettings, std::vector<std::string>{"A/B x"});
}

TEST_F(SettingsTest, MissingFilesAreLoggedAndLeaveTheDefaults) {
    // With both files gone, default.dat is reported before settings.txt. The title and
    // administrator mode keep their design values, and those values save as the shipped file.
    Remove("images/settings.txt");
    Remove("images/default.dat");
    StartForms();
    FormKVR->FormCreate();
    EXPECT_TRUE(LogHasInOrder({"<ERROR>Cannot find default.dat file.</ERROR>",
                               "<ERROR>Cannot find settings.txt file.</ERROR>"}));
    EXPECT_EQ(FormKVR->windowTitle(), "Kavera 1.02.01");
    EXPECT_FALSE(FormKVR->AdministratorMode);
    EXPECT_EQ(Saved(), ShippedSettings());
}

// A settings file larger than any the program reads is refused at start-up, named in the log;
// the main window opens with the design-time values. One at the bound is still read.
TEST_F(SettingsTest, ASettingsFileOverTheBoundIsRefusedAndTheProgramStartsWithTheDefaults) {
    // Each file is made one byte over MaxFileBytes. The refusal is logged after a "Cannot find"
    // entry, and only the settings.txt refusal also reaches the I/O log. The same content padded
    // to exactly MaxFileBytes is then read and applied.
    struct Case {
        const char* name;
        const char* content;  // would change a value if it were read
        bool toIoLog;
    };
    const std::string tooLarge =
        "Larger than " + std::to_string(settingsstore::MaxFileBytes) + " bytes";
    for (const Case& c :
         {Case{"default.dat", "<TITLE>Huge</TITLE><ADMINISTRATOR>TRUE</ADMINISTRATOR>", false},
          Case{"settings.txt", "<US_DATE>FALSE</US_DATE>", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder->ImagesPath() + "/" + c.name;
        const std::string shipped = folder->ReadFile(std::string("images/") + c.name);
        // Sparse: the disk holds only the first bytes.
        folder->WriteFile(std::string("images/") + c.name, c.content);
        // truncate extends the file with zero bytes to one past the bound.
        ASSERT_EQ(::truncate(path.c_str(), off_t(settingsstore::MaxFileBytes) + 1), 0);
        Start();
        EXPECT_TRUE(FormKVR->isVisible());
        const std::string refused = "<ERROR>The file " + path + " was not read: " + tooLarge + ".";
        EXPECT_TRUE(
            LogHasInOrder({std::string("<ERROR>Cannot find ") + c.name + " file.", refused}));
        bool inIoLog = false;
        for (const std::string& line : FormIOLog->Lines())
            inIoLog = inIoLog || line.find(path + " was not read") != std::string::npos;
        EXPECT_EQ(inIoLog, c.toIoLog);
        EXPECT_EQ(FormKVR->windowTitle(), "Kavera 1.02.01");
        EXPECT_FALSE(FormKVR->AdministratorMode);
        EXPECT_EQ(Saved(), ShippedSettings());
        StopForms();

        // At the bound the file is read: blanks after the content change nothing.
        folder->WriteFile(
            std::string("images/") + c.name,
            c.content + std::string(settingsstore::MaxFileBytes - std::strlen(c.content), ' '));
        Start();
        EXPECT_FALSE(LogHasInOrder({refused}));
        if (c.toIoLog)
            EXPECT_FALSE(FormSettings->CheckBoxUSdateFormat->isChecked());
        else
            EXPECT_EQ(FormKVR->windowTitle(), "Huge");
        StopForms();
        // Puts the shipped text back so the next case starts from it.
        folder->WriteFile(std::string("images/") + c.name, shipped);
    }
}

// A directory at the file's path makes the write fail. One error box names the path, the directory
// stays, and no temporary file is left beside it.
TEST_F(SettingsTest, FailedSaveIsShownAndReplacesNothing) {
    Start();
    const std::string target = folder->ImagesPath() + "/settings.txt";
    Remove("images/settings.txt");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(target)));
    FormSettings->BitBtnSaveSettings->click();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].icon, platform::MsgIcon::Error);
    EXPECT_NE(prompter->prompts[0].text.find("Cannot create file \"" + target + "\"."),
              std::string::npos);
    EXPECT_TRUE(QDir(QString::fromStdString(target)).exists());
    EXPECT_EQ(SettingsFileNames(), QStringList{"settings.txt"});
}

TEST_F(SettingsTest, AWriteCutShortByTheFileSizeLimitIsShownAndKeepsTheOldFile) {
    Start();
    FormSettings->CheckBoxFastLoad->setChecked(true);  // so a written file would differ
    const std::string old = folder->ReadFile("images/settings.txt");
    ASSERT_GT(Saved().size(), 1000u);
    const std::string tooLarge = std::strerror(EFBIG);
    // The save runs in a child process under a file-size limit. Every limit is below the asserted
    // size of over 1000 bytes, so the write is cut short. The report joins the message texts with
    // "|", so exactly one box carrying strerror(EFBIG) is expected, and the parent then checks
    // that the old file and the folder are untouched.
    for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(1000)}) {
        SCOPED_TRACE(limit);
        const ChildResult child = RunWithFileSizeLimit(limit, [&] {
            FormSettings->BitBtnSaveSettings->click();
            std::string report;
            for (const std::string& text : prompter->MessageTexts()) report += text + "|";
            return report;
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.report, "Cannot create file \"" + folder->ImagesPath() +
                                    "/settings.txt\". " + tooLarge + "|");
        EXPECT_EQ(folder->ReadFile("images/settings.txt"), old);
        EXPECT_EQ(SettingsFileNames(), QStringList{"settings.txt"});
    }
}

// Values typed into the text fields that the file could not give back: the save is refused with
// a box naming the field, and the old file stays.
TEST_F(SettingsTest, AValueTheFileCannotGiveBackIsRefusedNamingItsField) {
    Start();
    const std::string old = folder->ReadFile("images/settings.txt");
    struct Case {
        QLineEdit* TFormSettings::*edit;
        QString typed;
        const char* field;
    };
    // The cases cover a quote, '<', '>', a leading blank, a trailing tab, 16384 digits and a
    // non-ASCII letter, each paired with the field name the box must give.
    const Case cases[] = {
        {&TFormSettings::EditMode, "5\"x", "Mode"},
        {&TFormSettings::EditMode, "5<x", "Mode"},
        {&TFormSettings::EditMode, "5>", "Mode"},
        {&TFormSettings::EditSerialReadDelay, " 25", "General read delay"},
        {&TFormSettings::EditIPreadAttempts, "32\t", "Read attempts"},
        {&TFormSettings::EditBurnReadDelay, QString(16384, '4'), "Burn read delay"},
        {&TFormSettings::EditHighestCOMport, QString::fromUtf8("25\u0416"), "Highest COM port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The pointer to member selects the case's edit on the live form.
        QLineEdit* edit = (*FormSettings).*c.edit;
        const QString before = edit->text();
        edit->setText(c.typed);
        // Cleared so each case counts only its own box.
        prompter->prompts.clear();
        FormSettings->BitBtnSaveSettings->click();
        ASSERT_EQ(prompter->prompts.size(), 1u);
        EXPECT_EQ(prompter->prompts[0].icon, platform::MsgIcon::Error);
        EXPECT_NE(prompter->prompts[0].text.find("The field \"" + std::string(c.field) + "\""),
                  std::string::npos)
            << prompter->prompts[0].text;
        EXPECT_EQ(folder->ReadFile("images/settings.txt"), old);
        // Restored so the next refusal comes only from the next case's field.
        edit->setText(before);
    }
    // What the file keeps, blanks inside and an empty field (read back as the default), is saved.
    FormSettings->EditMode->setText("5 x");
    FormSettings->EditIPreadDelay->setText("");
    prompter->prompts.clear();
    FormSettings->BitBtnSaveSettings->click();
    EXPECT_TRUE(prompter->prompts.empty());
    // The Mode field is written under the DOUBLE_HEIGHT_MODE tag, blank kept.
    EXPECT_NE(folder->ReadFile("images/settings.txt").find("<DOUBLE_HEIGHT_MODE>5 x</"),
              std::string::npos);
}

}  // namespace
