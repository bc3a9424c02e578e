#include "shell/unitlog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/rtfwriter.h"
#include "shell/socketerrors.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsettings.h"

TFormLog* FormLog = nullptr;

namespace {
QPushButton* Button(const char* caption, const char* hint, const char* longHint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    if (hint) button->setToolTip(hint);
    if (longHint) button->setStatusTip(longHint);
    return button;
}
}  // namespace

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Log");
    MemoLog = new LogView(&model_, this);
    EditAddToLog = new QLineEdit(this);
    CheckBoxIOLog = new QCheckBox("I/O Log", this);
    CheckBoxIOLog->setVisible(false);
    BitBtnCopyLog2Clipboard = Button("Copy Log to Clipboard", "Copy to clipboard",
                                     "Copy current log contents to the clipboard.", this);
    BitBtnOpenLog = Button("View Saved Log Files", "View logs",
                           "View saved log files from previous sessions.", this);
    BitBtnAdd2Log = Button("Add Comment to Log", nullptr, nullptr, this);
    BitBtnExit = Button("Done ", nullptr, nullptr, this);

    auto* comment = new QHBoxLayout;
    comment->addWidget(EditAddToLog, 1);
    comment->addWidget(BitBtnAdd2Log);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnCopyLog2Clipboard);
    buttons->addWidget(BitBtnOpenLog);
    buttons->addWidget(CheckBoxIOLog);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoLog, 1);
    layout->addLayout(comment);
    layout->addLayout(buttons);
    resize(760, 520);

    connect(BitBtnCopyLog2Clipboard, &QPushButton::clicked, this,
            [this] { BitBtnCopyLog2ClipboardClick(); });
    connect(BitBtnOpenLog, &QPushButton::clicked, this, [this] { BitBtnOpenLogClick(); });
    connect(BitBtnAdd2Log, &QPushButton::clicked, this, [this] { BitBtnAdd2LogClick(); });
    connect(CheckBoxIOLog, &QCheckBox::clicked, this, [this] { CheckBoxIOLogClick(); });
    connect(BitBtnExit, &QPushButton::clicked, this, [this] { BitBtnExitClick(); });
    if (FormSettings)
        for (QCheckBox* box :
             {FormSettings->CheckBoxSuppressTimeStamp, FormSettings->CheckBoxMSinTimeStamp,
              FormSettings->CheckBoxUSdateFormat})
            connect(box, &QCheckBox::toggled, this, [this] { ReadStampSettings(); });
    ReadStampSettings();

    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
    // The log and the I/O log have one size: each has a place of its own on the screen.
    fixwin::PlaceOnScreen(this, QPoint(-24, -24));
    FormCreate();
}

TFormLog::~TFormLog() {
    FormDestroy();
}

void TFormLog::FormCreate() {
    MailboxDelay = 70;
    LoadSettingsFiles();
}

void TFormLog::FormDestroy() {
    SaveLog();
}

void TFormLog::ReadStampSettings() {
    if (!FormSettings) return;
    suppressStamp_ = FormSettings->CheckBoxSuppressTimeStamp->isChecked();
    msInStamp_ = FormSettings->CheckBoxMSinTimeStamp->isChecked();
    usDate_ = FormSettings->CheckBoxUSdateFormat->isChecked();
}

logentry::StampOptions TFormLog::StampSettings() {
    // Worker threads must not touch a widget: they use the options last read on the
    // user-interface thread, which reads them again whenever one changes.
    if (QThread::currentThread() == thread()) ReadStampSettings();
    logentry::StampOptions options;
    options.suppress = suppressStamp_;
    options.milliseconds = msInStamp_;
    options.usDate = usDate_;
    return options;
}

void TFormLog::AddToLog(bool inLine, int indent, const std::string& type,
                        const std::string& message, bool openTag, bool closeTag) {
    if (type.empty()) return;
    const std::string stamp = logentry::TimeStamp(StampSettings(), logentry::Now());
    std::vector<LogLine> lines;
    for (std::string& text :
         logentry::FormatEntry(stamp, inLine, indent, type, message, openTag, closeTag))
        lines.push_back({std::move(text), 0});
    MemoLog->Post(std::move(lines));
}

void TFormLog::LogSocketError(int code) {
    AddToLog(true, 0, "ERROR", socketerrors::Message(code), true, true);
}

std::vector<std::string> TFormLog::Lines() const {
    return model_.Texts();
}

std::string TFormLog::SaveLog() {
    const std::string folder = FormIOLog ? FormIOLog->LogsFolder : std::string("logs");
    const std::string path = folder + "/KVRlog" + logentry::FileStamp(logentry::Now()) + ".log";
    // The control is editable: what the user typed into it belongs to the saved log too. Off the
    // user-interface thread the control cannot be read, and the entries are all there is.
    std::vector<LogLine> lines;
    if (QThread::currentThread() == thread()) {
        for (std::string& text : MemoLog->ShownTexts()) lines.push_back({std::move(text), 0});
    } else {
        lines = model_.Snapshot();
    }
    // Another session may have ended in the same second: its log keeps its name, this one is
    // numbered.
    std::string error;
    const std::string written = rtf::WriteNewFile(path, lines, error);
    if (written.empty())
        std::fprintf(stderr, "Kavera: could not write the log file %s (%s)\n", path.c_str(),
                     error.c_str());
    return written;
}

void TFormLog::BitBtnCopyLog2ClipboardClick() {
    MemoLog->CatchUp();
    MemoLog->selectAll();
    MemoLog->copy();
}

void TFormLog::BitBtnOpenLogClick() {
    if (FormOldLogs) platform::Prompt().ExecModal(FormOldLogs);
}

void TFormLog::BitBtnAdd2LogClick() {
    const bool inLine = FormSettings && FormSettings->CheckBoxUserCommentInline->isChecked();
    // Shown as typed, in any script (as UTF-8, which the log shows as such), except what would
    // let markup typed into a comment end the entry and forge another one.
    AddToLog(inLine, 0, "USER_COMMENT", logentry::CommentText(ShownBytes(EditAddToLog->text())),
             true, true);
}

void TFormLog::CheckBoxIOLogClick() {
    if (!FormIOLog) return;
    if (CheckBoxIOLog->isChecked()) {
        FormIOLog->show();
        FormIOLog->activateWindow();
        FormIOLog->CheckBoxLogIO->setChecked(true);
    } else {
        FormIOLog->CheckBoxLogIO->setChecked(false);
        FormIOLog->close();
    }
}

void TFormLog::FormDblClick() {
    CheckBoxIOLog->setHidden(!CheckBoxIOLog->isHidden());
}

void TFormLog::BitBtnExitClick() {
    close();
}

void TFormLog::mouseDoubleClickEvent(QMouseEvent* event) {
    FormDblClick();
    QDialog::mouseDoubleClickEvent(event);
}
