#include "shell/logview.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/text.h"

namespace {
// Lines shown per turn of the event loop, so a flood from a worker never freezes the window.
constexpr size_t kBatch = 20000;

// CR LF and lone CR inside a line break it as the control would.
void AppendShown(std::string& run, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r') {
            run += c;
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            run += '\n';
        }
    }
}
}  // namespace

LogView::LogView(LogModel* model, QWidget* parent) : QPlainTextEdit(parent), model_(model) {
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void LogView::Post(std::vector<LogLine> lines) {
    Schedule(model_->Append(std::move(lines)));
}

void LogView::Post(LogLine line) {
    Schedule(model_->Append(std::move(line)));
}

void LogView::Schedule(bool wake) {
    if (!wake) return;
    // Queued even on the user-interface thread: many appends then cost one batch.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (CatchUpSome(kBatch)) Schedule(true);
        },
        Qt::QueuedConnection);
}

void LogView::CatchUp() {
    while (CatchUpSome(kBatch)) {
    }
}

std::vector<std::string> LogView::ShownTexts() {
    CatchUp();
    std::vector<std::string> texts;
    if (document()->isEmpty()) return texts;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        texts.push_back(ShownBytes(block.text()));
    return texts;
}

bool LogView::CatchUpSome(size_t max) {
    bool first = shown_ == 0;
    const std::vector<LogLine> lines = model_->Read(&shown_, max);
    if (lines.empty()) return false;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // One insertion per run of lines of the same colour.
    for (size_t i = 0; i < lines.size();) {
        const uint32_t rgb = lines[i].rgb;
        std::string run;
        for (; i < lines.size() && lines[i].rgb == rgb; ++i) {
            if (!first) run += '\n';
            first = false;
            AppendShown(run, lines[i].text);
        }
        QTextCharFormat format;
        format.setForeground(QColor(QRgb(0xff000000u | rgb)));
        cursor.insertText(ShownQ(run), format);
    }
    cursor.endEditBlock();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    return lines.size() == max && model_->Size() > shown_;
}
