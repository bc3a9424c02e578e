#include "shell/unitlog.h"

#include "shell/unitfixwin.h"

TFormLog* FormLog = nullptr;

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Log");
    if (FormFixWin) FormFixWin->FixForm(this);
    LoadSettingsFiles();
}

TFormLog::~TFormLog() = default;

void TFormLog::AddToLog(bool inLine, int indent, const std::string& type, const std::string& message,
                        bool openTag, bool closeTag) {
    (void)inLine, (void)indent, (void)openTag, (void)closeTag;
    if (type.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back("<" + type + ">" + message + "</" + type + ">");
}

void TFormLog::LogSocketError(int code) {
    AddToLog(true, 0, "ERROR", "Socket error " + std::to_string(code) + ".", true, true);
}

std::vector<std::string> TFormLog::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}
