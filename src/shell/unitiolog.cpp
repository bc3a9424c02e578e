#include "shell/unitiolog.h"

#include <unistd.h>

#include <climits>

#include "shell/unitfixwin.h"

TFormIOLog* FormIOLog = nullptr;

namespace {
std::string g_executablePath;
}

void SetExecutablePath(const std::string& path) { g_executablePath = path; }

std::string ExecutablePath() {
    if (!g_executablePath.empty()) return g_executablePath;
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TFormIOLog::TFormIOLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("I/O Log");
    CheckBoxLogIO = new QCheckBox("Log ALL I/O", this);
    if (FormFixWin) FormFixWin->FixForm(this);
    FormCreate();
}

TFormIOLog::~TFormIOLog() = default;

void TFormIOLog::FormCreate() { ComputeFolders(ExecutablePath()); }

void TFormIOLog::ComputeFolders(const std::string& executablePath) {
    size_t cut = executablePath.find_last_of('/');
    ProgramFolder = cut == std::string::npos ? std::string() : executablePath.substr(0, cut + 1);
    ImagesFolder = ProgramFolder + "images";
    LocationsFolder = ProgramFolder + "locations";
    ReportsFolder = ProgramFolder + "reports";
    LogsFolder = ProgramFolder + "logs";
}

void TFormIOLog::AddLine(const std::string& text, const QColor& colour) { (void)text, (void)colour; }
void TFormIOLog::AddCommand(const std::string& text) { AddLine(text, Qt::green); }
void TFormIOLog::AddReply(const std::string& text) { AddLine(text, Qt::blue); }
void TFormIOLog::AddInformation(const std::string& text) { AddLine(text, Qt::darkRed); }
void TFormIOLog::AddError(const std::string& text) { AddLine(text, Qt::red); }
