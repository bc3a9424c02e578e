/*
 * Converts between the settings window's controls and the flat key/value text of settings.txt.
 * kBindings fixes each key's section, file order and control, which is a check box or a line edit
 * reached through member pointers on the FormSettings global. CurrentSettings reads the controls
 * into entries in that order, and UnsavableField refuses any value that ReadsBack says would not
 * come back unchanged. FileText then lays the entries out and ReplaceFile stores them.
 * ApplySettings goes the other way: it looks each key up in the log window's flattened settings
 * table and sets only the controls whose values are found and valid.
 */
#include "shell/settingsstore.h"

#include <exception>

#include "locations/unitkvrmain.h"
#include "platform/fileread.h"
#include "platform/filewrite.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "shell/xmlflat.h"

namespace settingsstore {

namespace {
// ASCII-only upper-casing, so "true", "True" and "TRUE" all match in CheckValue; other bytes pass
// through unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

std::optional<bool> CheckValue(const std::string& value) {
    const std::string upper = Upper(value);
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    return std::nullopt;
}

// The drop-down lists counts in falling order: "3" selects item 1 and "1" selects item 3. Any
// other text, such as "4", "" or "5", falls to item 0.
int QueueItem(const std::string& value) {
    if (value == "3") return 1;
    if (value == "2") return 2;
    if (value == "1") return 3;
    return 0;
}

std::string FileText(const std::vector<Entry>& entries) {
    // Five fixed heading lines: three banner comments, then two lines that each hold a single
    // blank.
    std::vector<std::string> lines = {
        "<!-- ##################################################### -->",
        "<!-- ## Quillmoore Kavera Settings File ## -->",
        "<!-- ##################################################### -->", " ", " "};
    // Empty until the first entry, so no blank line is written before the first section heading.
    std::optional<Section> current;
    for (const Entry& e : entries) {
        // A heading is written whenever the section differs from the previous entry's. Entries
        // must therefore come grouped by section, as kBindings lists them, for each heading to
        // appear only once.
        if (e.section != current) {
            if (current) lines.push_back(" ");
            // Any section other than General and Serial is labelled ETHERNET.
            const char* name = e.section == Section::General  ? "GENERAL"
                               : e.section == Section::Serial ? "SERIAL"
                                                              : "ETHERNET";
            lines.push_back(std::string("<!-- ########################## ") + name +
                            " SETTINGS ########################## -->");
            current = e.section;
        }
        // Values are written unescaped; SaveSettings relies on ReadsBack to refuse the ones that
        // would not survive this.
        lines.push_back("<" + e.key + ">" + e.value + "</" + e.key + ">");
    }
    std::string text;
    // Every line, the last one included, ends with CR LF.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

bool ReadsBack(const std::string& key, const std::string& value) {
    // An empty element reads as a missing key, which keeps the default: nothing is lost.
    if (value.empty()) return true;
    // Flattens a one-element document, built exactly as FileText would write the entry, and asks
    // whether it gives back the same value.
    std::vector<std::string> table;
    bool clean = true;
    // Any complaint from the flattener marks the value as unsavable, even if a lookup would still
    // succeed.
    xmlflat::Flatten("<" + key + ">" + value + "</" + key + ">", table,
                     [&](const std::string&) { clean = false; });
    std::string back;
    // A value that splits into more than one table row, or that comes back altered, makes the
    // entry unsavable.
    return clean && table.size() == 1 && xmlflat::Lookup(table, key, back) && back == value;
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error) {
    // The size cap of MaxFileBytes and the regular-file check are both left to the platform
    // reader.
    return platform::ReadRegularFile(path, MaxFileBytes, bytes, error);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::string reason;
    if (platform::ReplaceFileContents(path, bytes, reason)) return true;
    // The platform's own reason follows a sentence naming the path, so the user sees both.
    error = "Cannot create file \"" + path + "\". " + reason;
    return false;
}

}  // namespace settingsstore

namespace {

using settingsstore::Section;

// Where each key of settings.txt lives, in file order. The sound file and the queue count have
// rules of their own and no single control.
struct Binding {
    const char* key;
    Section section;
    // At most one of check and edit is set. Both are null for the sound file and the queue count,
    // which ApplyOne and CurrentSettings handle by key.
    QCheckBox* TFormSettings::*check = nullptr;
    QLineEdit* TFormSettings::*edit = nullptr;
};

const char* const kSoundKey = "SOUND_ON_COMPLETION_FILE";
const char* const kQueuesKey = "MAXIMUM_SQ_QUEUES";
const char* const kDefaultSound = "Alarm.wav";

// This order is the order of settings.txt and of CurrentSettings' entries. Keeping each section's
// keys together keeps FileText to one heading per section.
const Binding kBindings[] = {
    {"US_DATE", Section::General, &TFormSettings::CheckBoxUSdateFormat},
    {"DOUBLE_HEIGHT_LINES", Section::General, &TFormSettings::CheckBoxDoubleHeight},
    {"DOUBLE_HEIGHT_MODE", Section::General, nullptr, &TFormSettings::EditMode},
    {"LOADER_BOOT_DELAY", Section::General, nullptr, &TFormSettings::EditLoaderBootDelay},
    {"DISPLAY_BOOT_DELAY", Section::General, nullptr, &TFormSettings::EditDisplayBootDelay},
    {"FAST_UPLOAD", Section::General, &TFormSettings::CheckBoxFastLoad},
    {kSoundKey, Section::General},
    {"TWO_DIGIT_DL", Section::General, &TFormSettings::CheckBox2Ddl},
    {"FORCE_410_COMMANDS", Section::General, &TFormSettings::CheckBoxForce410},
    {"SHOW_EMERGENCY_RECONNECT", Section::General, &TFormSettings::CheckBoxICE},
    {"SKIP_FIRMWARE_HEADER_VALIDATION", Section::General, &TFormSettings::CheckBoxSkipValidateFW},
    {"SKIP_DEFAULT_MESSAGE_HEADER_VALIDATION", Section::General,
     &TFormSettings::CheckBoxSkipValidateMSG},
    {"SKIP_FONT_HEADER_VALIDATION", Section::General, &TFormSettings::CheckBoxSkipValidateFont},
    {"SKIP_LOADER_HEADER_VALIDATION", Section::General, &TFormSettings::CheckBoxSkipValidateLoader},
    {"SHOW_SIZE_DIFFERENCE_ON_CONNECT", Section::General, &TFormSettings::CheckBoxDifferences},
    {"ALLOW_CONNECT_TO_UNAVAILABLE_DISPLAY_TYPES", Section::General,
     &TFormSettings::CheckBoxConnectToUnavailable},
    {"VALIDATE_UNIQUE_ADDRESS_ON_CONNECTION_ONLY", Section::General,
     &TFormSettings::CheckBoxValConOnly},
    {"STOP_UPLOADS_ON_ERROR", Section::General, &TFormSettings::CheckBoxStopUploadsOnError},
    {"INLINE_USER_COMMENTS", Section::General, &TFormSettings::CheckBoxUserCommentInline},
    {"OPEN_EXCEL_REPORT", Section::General, &TFormSettings::CheckBoxShowExcel},
    {"EXCEL_DETAILED_REPORT", Section::General, &TFormSettings::CheckBoxExcelDetailed},
    {kQueuesKey, Section::General},
    {"GENERAL_READ_ATTEMPTS", Section::Serial, nullptr, &TFormSettings::EditSerialReadAttempts},
    {"GENERAL_READ_DELAY", Section::Serial, nullptr, &TFormSettings::EditSerialReadDelay},
    {"QUICK_READ_ATTEMPTS", Section::Serial, nullptr, &TFormSettings::EditQSerialReadAttempts},
    {"QUICK_READ_DELAY", Section::Serial, nullptr, &TFormSettings::EditQSerialReadDelay},
    {"BURN_READ_ATTEMPTS", Section::Serial, nullptr, &TFormSettings::EditBurnReadAttempts},
    {"BURN_READ_DELAY", Section::Serial, nullptr, &TFormSettings::EditBurnReadDelay},
    {"HIGHEST_COM_PORT", Section::Serial, nullptr, &TFormSettings::EditHighestCOMport},
    {"ETHERNET_TIMEOUT", Section::Ethernet, nullptr, &TFormSettings::EditIPtimeoutSecs},
    {"IP_READ_DELAY", Section::Ethernet, nullptr, &TFormSettings::EditIPreadDelay},
    {"IP_READ_ATTEMPTS", Section::Ethernet, nullptr, &TFormSettings::EditIPreadAttempts},
};

// The captions the user sees beside the stored text fields, to name one that cannot be saved.
const std::pair<const char*, const char*> kFieldCaptions[] = {
    {"DOUBLE_HEIGHT_MODE", "Mode"},
    {"LOADER_BOOT_DELAY", "LoaderBoot Delay (s)"},
    {"DISPLAY_BOOT_DELAY", "Display ReBoot Delay (s)"},
    {kSoundKey, "Sound on completion file"},
    {"GENERAL_READ_ATTEMPTS", "General read attempts"},
    {"GENERAL_READ_DELAY", "General read delay"},
    {"QUICK_READ_ATTEMPTS", "Quick-Validate read attempts"},
    {"QUICK_READ_DELAY", "Quick-Validate read delay"},
    {"BURN_READ_ATTEMPTS", "Burn read attempts"},
    {"BURN_READ_DELAY", "Burn read delay"},
    {"HIGHEST_COM_PORT", "Highest COM port"},
    {"ETHERNET_TIMEOUT", "Timeout (secs)"},
    {"IP_READ_DELAY", "IP read delay"},
    {"IP_READ_ATTEMPTS", "Read attempts"},
};

// A key with no listed caption is named by the key itself.
std::string FieldCaption(const std::string& key) {
    for (const auto& [k, caption] : kFieldCaptions)
        if (key == k) return caption;
    return key;
}

// Looks at UTF-16 code units, so anything above 0xFF, surrogate halves included, counts as a
// character the Latin-1 file text cannot hold.
bool IsLatin1(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// The first stored value that would not come back as it is now, named for the user.
std::string UnsavableField(const std::vector<settingsstore::Entry>& entries) {
    // Every refusal starts with this line; an empty result means every field can be saved.
    const std::string refused = "The settings cannot be saved: nothing was written.\n";
    for (const Binding& b : kBindings) {
        // The line edits' own Unicode text is checked first, because the entries hold that text
        // only after StdL1 has converted it to bytes.
        if (b.edit && !IsLatin1(((*FormSettings).*b.edit)->text()))
            return refused + "The field \"" + FieldCaption(b.key) +
                   "\" holds characters that the settings file cannot keep.";
    }
    for (const settingsstore::Entry& e : entries) {
        if (settingsstore::ReadsBack(e.key, e.value)) continue;
        // At most 80 bytes of the value are quoted, which keeps the message short for a very long
        // field.
        return refused + "The field \"" + FieldCaption(e.key) + "\" holds \"" +
               e.value.substr(0, 80) +
               "\", which the settings file cannot give back (a quote, <, >, blanks at either end "
               "or more than 16383 characters).";
    }
    return {};
}

std::string ImagesFolder() {
    // Without the I/O log form, the folder is the relative path "images".
    return FormIOLog ? FormIOLog->ImagesFolder : std::string("images");
}

void ApplyOne(const Binding& b, const std::vector<std::string>& table, TFormKVR& mainWindow) {
    TFormSettings& form = *FormSettings;
    const std::string key = b.key;
    std::string value;
    // The sound key has no control of its own. It first resets both the sound name and the sound
    // path to the default, so a missing key leaves both as Alarm.wav.
    if (key == kSoundKey) {
        mainWindow.SoundFilePath = mainWindow.SoundFileName = kDefaultSound;
        if (xmlflat::Lookup(table, key, value)) {
            // A stored name such as "Done.wav" gives the path "<images folder>/Done.wav" while the
            // name stays bare, which is what CurrentSettings writes back.
            mainWindow.SoundFilePath = ImagesFolder() + "/" + value;
            mainWindow.SoundFileName = value;
            // A file of the images folder: shown as the file system names it.
            form.EditAlarm->setText(PathQ(value));
        }
        return;
    }
    // A missing key leaves the control as the form built it.
    if (!xmlflat::Lookup(table, key, value)) return;
    if (key == kQueuesKey) {
        // Any text is accepted here, since QueueItem maps unknown counts to item 0.
        form.ComboBoxMaxQueues->setCurrentIndex(settingsstore::QueueItem(value));
    } else if (b.check) {
        const std::optional<bool> tick = settingsstore::CheckValue(value);
        // A value other than TRUE or FALSE, in any case, leaves the box as it was.
        if (!tick) return;
        (form.*b.check)->setChecked(*tick);
        // Ticking the size-difference box enables the unavailable-types box, and unticking it
        // disables that box. This happens only when the key is read from the table.
        if (b.check == &TFormSettings::CheckBoxDifferences)
            form.CheckBoxConnectToUnavailable->setEnabled(*tick);
    } else if (b.edit) {
        (form.*b.edit)->setText(L1(value));
    }
}

}  // namespace

std::vector<settingsstore::Entry> CurrentSettings() {
    std::vector<settingsstore::Entry> entries;
    // With no settings form there are no controls to read, so the list is empty.
    if (!FormSettings) return entries;
    const TFormSettings& form = *FormSettings;
    // One entry per binding in kBindings order, so FileText sees the sections grouped.
    for (const Binding& b : kBindings) {
        std::string value;
        if (b.check)
            value = (form.*b.check)->isChecked() ? "TRUE" : "FALSE";
        else if (b.edit)
            value = StdL1((form.*b.edit)->text());
        else if (b.key == std::string(kSoundKey))
            value = FormKVR ? FormKVR->SoundFileName : kDefaultSound;
        else  // the queue count; with no item selected the full count keeps the file readable
            value = form.ComboBoxMaxQueues->currentIndex() < 0
                        ? "4"
                        : StdL1(form.ComboBoxMaxQueues->currentText());
        entries.push_back({b.key, value, b.section});
    }
    return entries;
}

void ApplySettings(TFormKVR& mainWindow) {
    // Both forms are needed: the log form holds the flattened tables, and the settings form holds
    // the controls. Without either, nothing changes.
    if (!FormLog || !FormSettings) return;
    std::string value;
    // The title and the administrator flag come only from the defaults table, not from the
    // settings table used for the bindings.
    if (FormLog->GetXMLtableValue("TITLE", value, FormLog->MemoXMLtableDefaults))
        mainWindow.setWindowTitle(L1(value));
    // The administrator flag can only be switched on here, never off. Any value other than TRUE,
    // in any case, leaves it as it was.
    if (FormLog->GetXMLtableValue("ADMINISTRATOR", value, FormLog->MemoXMLtableDefaults) &&
        settingsstore::CheckValue(value) == true)
        mainWindow.AdministratorMode = true;
    for (const Binding& b : kBindings) {
        // One bad value must not keep the others from being applied.
        try {
            // Only std::exception is caught; after one, the loop moves on to the next binding.
            ApplyOne(b, FormLog->MemoXMLtableSettings, mainWindow);
        } catch (const std::exception&) {
        }
    }
}

// Gathers the entries, checks them, then writes. A refused field returns before any file is
// touched.
bool SaveSettings(std::string& error) {
    const std::vector<settingsstore::Entry> entries = CurrentSettings();
    // Without the settings form, CurrentSettings gives no entries, so no check runs and the file
    // written holds only its heading lines.
    if (FormSettings) {
        error = UnsavableField(entries);
        if (!error.empty()) return false;
    }
    // The file goes to the same images folder that ApplyOne uses for the sound path, and
    // ReplaceFile replaces it whole.
    return settingsstore::ReplaceFile(ImagesFolder() + "/settings.txt",
                                      settingsstore::FileText(entries), error);
}
