// The log form's part in the settings: it reads and flattens the two settings files when it is
// created, and owns the XML-like reader's tables.
#include <cerrno>
#include <cstring>

#include "platform/text.h"
#include "shell/settingsstore.h"
#include "shell/unitabout.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/xmlflat.h"

void TFormLog::LoadSettingsFiles() {
    if (FormAbout) {
        for (const QLabel* label :
             {FormAbout->LabelRelease, FormAbout->LabelDateTimeStamp, FormAbout->LabelCopyright})
            AddToLog(true, 0, "INFORMATION", StdL1(label->text()), true, true);
    }
    const std::string images = FormIOLog ? FormIOLog->ImagesFolder : std::string("images");
    MemoDefaults.clear();
    MemoSettings.clear();
    MemoXMLtableDefaults.clear();
    MemoXMLtableSettings.clear();

    // A file that is there but refused (too large, not a regular file, unreadable) is named with
    // the reason; its values keep their design-time defaults, as for a missing file.
    const auto load = [&](const char* name, std::string& bytes, bool toIoLog) {
        const std::string path = images + "/" + name;
        std::string error;
        if (settingsstore::ReadFile(path, bytes, error)) return;
        std::vector<std::string> texts = {std::string("Cannot find ") + name + " file."};
        if (error != std::strerror(ENOENT))
            texts.push_back("The file " + path + " was not read: " + error + ".");
        for (const std::string& text : texts) {
            AddToLog(true, 0, "ERROR", text, true, true);
            if (toIoLog && FormIOLog) FormIOLog->AddError(text);
        }
    };
    load("default.dat", MemoDefaults, false);
    AddToLog(true, 0, "PARSE_XML", "", true, true);
    ParseXML(MemoXMLtableDefaults, MemoDefaults);
    AddToLog(true, 0, "PARSE_XML", "", true, true);

    load("settings.txt", MemoSettings, true);
    AddToLog(true, 0, "PARSE_XML", "", true, true);
    ParseXML(MemoXMLtableSettings, MemoSettings);
    AddToLog(true, 0, "PARSE_XML", "", true, true);
}

void TFormLog::ParseXML(std::vector<std::string>& table, const std::string& source) {
    xmlflat::Flatten(source, table, [this](const std::string& text) {
        AddToLog(true, 1, "ERROR", text, true, true);
        if (FormIOLog) FormIOLog->AddError(text);
    });
}

bool TFormLog::GetXMLtableValue(const std::string& key, std::string& value,
                                const std::vector<std::string>& table) {
    return xmlflat::Lookup(table, key, value);
}
