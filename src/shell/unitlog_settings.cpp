// The log form's part in the settings: it reads and flattens the two settings files when it is
// created, and owns the XML-like reader's tables.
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

    if (!settingsstore::ReadFile(images + "/default.dat", MemoDefaults))
        AddToLog(true, 0, "ERROR", "Cannot find default.dat file.", true, true);
    AddToLog(true, 0, "PARSE_XML", "", true, true);
    ParseXML(MemoXMLtableDefaults, MemoDefaults);
    AddToLog(true, 0, "PARSE_XML", "", true, true);

    if (!settingsstore::ReadFile(images + "/settings.txt", MemoSettings)) {
        const std::string text = "Cannot find settings.txt file.";
        AddToLog(true, 0, "ERROR", text, true, true);
        if (FormIOLog) FormIOLog->AddError(text);
    }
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
