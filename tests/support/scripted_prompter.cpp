/*
 * Implements the test prompter: every call first appends a Prompt to prompts and then answers,
 * from a plan when one is queued. Message boxes can run code while they are asked, and one can be
 * held open in a nested event loop that EndOpenBoxes ends. Construction installs the object as the
 * platform prompter and destruction clears it.
 */
#include "support/scripted_prompter.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

#include "platform/clock.h"

ScriptedPrompter::ScriptedPrompter() {
    platform::SetPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter() {
    platform::SetPrompter(nullptr);
}

int ScriptedPrompter::MessageBox(const std::string& text, const std::string& caption,
                                 platform::MsgIcon icon, int buttons) {
    Prompt p;
    p.kind = Prompt::Message;
    p.text = text;
    p.caption = caption;
    p.icon = icon;
    p.buttons = buttons;
    p.waitCursor = QGuiApplication::overrideCursor() != nullptr;
    prompts.push_back(p);
    // As the Qt prompter: once the program is ending, no box waits for an answer.
    if (platform::EndRequested()) return platform::DismissedAnswer(buttons);
    // The whileAsked hook runs after the prompt is recorded but before any answer is chosen; an
    // empty function stored for the text is skipped.
    if (auto during = whileAsked.find(text); during != whileAsked.end() && during->second)
        during->second();
    if (holdIf && holdIf(text)) {
        // holdIf is cleared before the loop starts, so only the first matching box is held even if
        // onHold raises more boxes.
        holdIf = nullptr;
        QEventLoop loop;
        holding_.push_back(&loop);
        QTimer::singleShot(holdMs, &loop, [&loop] { loop.exit(1); });
        if (onHold) QTimer::singleShot(0, &loop, onHold);
        const int how = loop.exec();
        std::erase(holding_, &loop);
        // Only the holdMs timer exits with 1; EndOpenBoxes exits with 0, so that box counts as
        // ended and answers as dismissed instead of from the plan.
        if (how != 1) {
            ++boxesEnded;
            return platform::DismissedAnswer(buttons);
        }
    }
    if (!messageAnswers.empty()) {
        int a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    // With no plan, Yes|No answers Yes and Cancel|No answers Cancel; a box offering none of the
    // four gets Ok.
    for (int b : {platform::MbOk, platform::MbYes, platform::MbCancel, platform::MbNo})
        if (buttons & b) return b;
    return platform::MbOk;
}

std::string ScriptedPrompter::FileAnswer(int kind, const platform::FileDialogRequest& request) {
    Prompt p;
    p.kind = Prompt::Kind(kind);
    p.caption = request.title;
    p.file = request;
    prompts.push_back(p);
    if (fileAnswers.empty()) return {};
    std::string a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::string ScriptedPrompter::OpenFile(const platform::FileDialogRequest& request) {
    return FileAnswer(Prompt::OpenFile, request);
}

std::string ScriptedPrompter::SaveFile(const platform::FileDialogRequest& request) {
    return FileAnswer(Prompt::SaveFile, request);
}

int ScriptedPrompter::ExecModal(QDialog* dialog) {
    Prompt p;
    p.kind = Prompt::Modal;
    p.windowTitle = dialog ? dialog->windowTitle().toLatin1().toStdString() : std::string();
    p.waitCursor = QGuiApplication::overrideCursor() != nullptr;
    prompts.push_back(p);
    // With no planned handler, or an empty one, the window is rejected with 0.
    if (modalAnswers.empty()) return 0;
    auto handler = std::move(modalAnswers.front());
    modalAnswers.pop_front();
    return handler ? handler(dialog) : 0;
}

bool ScriptedPrompter::OpenDocument(const std::string& path) {
    Prompt p;
    p.kind = Prompt::OpenDocument;
    p.path = path;
    prompts.push_back(p);
    return true;
}

std::vector<std::string> ScriptedPrompter::MessageTexts() const {
    std::vector<std::string> out;
    for (const Prompt& p : prompts)
        if (p.kind == Prompt::Message) out.push_back(p.text);
    return out;
}

void ScriptedPrompter::EndOpenBoxes() {
    for (QEventLoop* loop : holding_) loop->exit(0);
}
