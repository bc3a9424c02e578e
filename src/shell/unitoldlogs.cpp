#include "shell/unitoldlogs.h"

#include <QApplication>
#include <QClipboard>

#include "platform/fileread.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"

TFormOldLogs* FormOldLogs = nullptr;

TFormOldLogs::TFormOldLogs(QWidget* parent) : QDialog(parent) {
    FormOldLogs = this;  // created with the main window: its global is set first
    setWindowTitle("Display Saved Log File");
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setGeometry(8, 8, 744, 440);
    BitBtnOpenLog = new QPushButton("  Open Log File", this);
    BitBtnOpenLog->setGeometry(8, 456, 140, 27);
    BitBtnCopyLog = new QPushButton("Copy Log to Clipboard", this);
    BitBtnCopyLog->setGeometry(156, 456, 170, 27);
    BitBtnExit = new QPushButton("Done ", this);
    BitBtnExit->setGeometry(652, 456, 100, 27);
    connect(BitBtnOpenLog, &QPushButton::clicked, this, [this] { BitBtnOpenLogClick(); });
    connect(BitBtnCopyLog, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(MemoLog->toPlainText()); });
    connect(BitBtnExit, &QPushButton::clicked, this, [this] { BitBtnExitClick(); });
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

TFormOldLogs::~TFormOldLogs() = default;

void TFormOldLogs::BitBtnOpenLogClick() {
    platform::FileDialogRequest request;
    request.title = "Open Log File";
    request.filter = "Quillmoore Log Files|*.log";
    request.defaultExt = "log";
    request.initialDir = FormIOLog ? FormIOLog->LogsFolder : std::string();
    const std::string path = platform::Prompt().OpenFile(request);
    if (path.empty()) return;
    // Only a regular file (reading a FIFO or a device would never end), and only as large as a
    // log the viewer can hold.
    std::string bytes;
    std::string error;
    if (!platform::ReadRegularFile(path, MaxSavedLogBytes, bytes, error)) {
        platform::Prompt().MessageBox(
            path + " cannot be shown: it is not a readable log file (" + error + ").", "Kavera",
            platform::MsgIcon::Warning, platform::MbOk);
        return;
    }
    // The saved logs are rich text: their markup is shown as it stands.
    MemoLog->setPlainText(L1(bytes));
}

void TFormOldLogs::BitBtnExitClick() {
    done(QDialog::Accepted);
}
