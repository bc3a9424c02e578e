/*
 * Keeps the I/O log, which is lines of traffic posted in colour to a view over its own model,
 * together with the folder paths taken from the program's location. The constructor lays out the
 * window, lets the scaler fix its size, places it off centre and computes the folders. Activation
 * rereads the five colours from the settings form, closing unchecks full tracing, and destruction
 * writes the whole model to a stamped RTF file under the logs folder.
 */
#include "shell/unitiolog.h"

#include <unistd.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>

#include "shell/logentry.h"
#include "shell/rtfwriter.h"
#include "shell/unitfixwin.h"
#include "shell/unitsettings.h"

TFormIOLog* FormIOLog = nullptr;

namespace {
std::string g_executablePath;

// QColor::rgb carries alpha in its top byte; the mask keeps 0xRRGGBB only, so opaque red
// 0xffff0000 becomes 0xff0000.
uint32_t Rgb(const QColor& colour) {
    return uint32_t(colour.rgb()) & 0xffffffu;
}
}  // namespace

void SetExecutablePath(const std::string& path) {
    g_executablePath = path;
}

std::string ExecutablePath() {
    if (!g_executablePath.empty()) return g_executablePath;
    char buf[PATH_MAX + 1];
    // readlink does not terminate the buffer, so the string is built from its length; on failure
    // the path is empty.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TFormIOLog::TFormIOLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("I/O Log");
    RichEditIO = new LogView(&model_, this);
    RichEditIO->setReadOnly(true);
    CheckBoxLogIO = new QCheckBox("Log ALL I/O", this);
    BitBtnExit = new QPushButton("Done ", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxLogIO);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichEditIO, 1);
    layout->addLayout(buttons);
    // Sized first so that FixForm, finding a layout, fixes the window at 760 by 520, or at the
    // layout's minimum if that is larger.
    resize(760, 520);
    connect(BitBtnExit, &QPushButton::clicked, this, [this] { BitBtnExitClick(); });

    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
    // The log and the I/O log have one size: each has a place of its own on the screen.
    fixwin::PlaceOnScreen(this, QPoint(24, 24));
    FormCreate();
}

TFormIOLog::~TFormIOLog() {
    FormDestroy();
}

void TFormIOLog::FormCreate() {
    ComputeFolders(ExecutablePath());
}

void TFormIOLog::ComputeFolders(const std::string& executablePath) {
    // For "/opt/kv/kavera", ProgramFolder is "/opt/kv/" and LogsFolder is "/opt/kv/logs"; a path
    // with no '/' leaves ProgramFolder empty, and the folders are relative to the working
    // directory.
    size_t cut = executablePath.find_last_of('/');
    ProgramFolder = cut == std::string::npos ? std::string() : executablePath.substr(0, cut + 1);
    ImagesFolder = ProgramFolder + "images";
    LocationsFolder = ProgramFolder + "locations";
    ReportsFolder = ProgramFolder + "reports";
    LogsFolder = ProgramFolder + "logs";
}

void TFormIOLog::FormActivate() {
    // Without a settings form every colour stays black.
    if (!FormSettings) return;
    CommandsColour = Rgb(FormSettings->ColorBoxCommandsIO->Selected());
    RepliesColour = Rgb(FormSettings->ColorBoxRepliesIO->Selected());
    InformationColour = Rgb(FormSettings->ColorBoxInformationIO->Selected());
    ErrorsColour = Rgb(FormSettings->ColorBoxErrorsIO->Selected());
    WarningsColour = Rgb(FormSettings->ColorBoxWarningsIO->Selected());
}

void TFormIOLog::changeEvent(QEvent* event) {
    // Only gaining activation rereads the colours; the base handler still sees every change.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QDialog::changeEvent(event);
}

// Tracing every command and reply stops once the user no longer watches it.
void TFormIOLog::FormClose() {
    CheckBoxLogIO->setChecked(false);
}

void TFormIOLog::done(int result) {
    // Unchecking comes before the base close, whichever way the close was asked for.
    FormClose();
    QDialog::done(result);
}

void TFormIOLog::BitBtnExitClick() {
    close();
}

void TFormIOLog::FormDestroy() {
    SaveIOLog();
}

std::string TFormIOLog::SaveIOLog() {
    const std::string path =
        LogsFolder + "/QuiIOlog" + logentry::FileStamp(logentry::Now()) + ".rtf";
    std::string error;
    const std::string written = rtf::WriteNewFile(path, model_.Snapshot(), error);
    // A failed write is reported on stderr and answered as an empty path; the destructor ignores
    // the answer.
    if (written.empty())
        std::fprintf(stderr, "Kavera: could not write the I/O log file %s (%s)\n", path.c_str(),
                     error.c_str());
    return written;
}

void TFormIOLog::Add(const std::string& text, uint32_t rgb) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    RichEditIO->Post(LogLine{text.substr(0, end), rgb});
}

void TFormIOLog::AddLine(const std::string& text, const QColor& colour) {
    Add(text, Rgb(colour));
}
void TFormIOLog::AddCommand(const std::string& text) {
    Add(text, CommandsColour);
}
void TFormIOLog::AddReply(const std::string& text) {
    Add(text, RepliesColour);
}
void TFormIOLog::AddInformation(const std::string& text) {
    Add(text, InformationColour);
}
void TFormIOLog::AddError(const std::string& text) {
    Add(text, ErrorsColour);
}

std::vector<std::string> TFormIOLog::Lines() const {
    return model_.Texts();
}
