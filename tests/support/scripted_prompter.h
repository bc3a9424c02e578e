// A prompter for tests: records every prompt and answers from a plan; never blocks on a user.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/prompter.h"

class QEventLoop;

struct Prompt {
    enum Kind { Message, OpenFile, SaveFile, Modal, OpenDocument } kind = Message;
    std::string text;     // message text
    std::string caption;  // message caption or dialog title
    platform::MsgIcon icon = platform::MsgIcon::None;
    int buttons = 0;
    platform::FileDialogRequest file;
    std::string windowTitle;  // for Modal
    bool waitCursor = false;  // an override cursor was set when it was shown
    std::string path;         // for OpenDocument
};

class ScriptedPrompter : public platform::Prompter {
public:
    ScriptedPrompter();            // installs itself
    ~ScriptedPrompter() override;  // restores the Qt prompter

    std::vector<Prompt> prompts;

    // Answers for message boxes, taken in order; when none is planned the first offered of
    // Ok, Yes, Cancel, No is answered.
    std::deque<int> messageAnswers;
    // Code run while the message box with this text is open, before it is answered: what
    // happens behind a box the user has not answered yet.
    std::map<std::string, std::function<void()>> whileAsked;
    // Answers for file dialogs, in order; when none is planned the dialog is cancelled ("").
    std::deque<std::string> fileAnswers;
    // Handlers for modal windows, in order: they may set up the dialog and return its result.
    // When none is planned the window is rejected (0).
    std::deque<std::function<int(QDialog*)>> modalAnswers;

    // The next message box whose text holdIf accepts stays up: a nested event loop runs (so
    // timers and signals are delivered meanwhile) until the box is ended (EndOpenBoxes, or every
    // loop is quit) or holdMs pass; onHold runs inside it as soon as the box is up. A box that
    // was ended answers as a Qt box closed without a button; one that held out answers as
    // planned. Only one box is held.
    std::function<bool(const std::string& text)> holdIf;
    std::function<void()> onHold;
    int holdMs = 10000;
    // Held boxes that were ended rather than held out.
    int boxesEnded = 0;

    int MessageBox(const std::string& text, const std::string& caption, platform::MsgIcon icon,
                   int buttons) override;
    std::string OpenFile(const platform::FileDialogRequest& request) override;
    std::string SaveFile(const platform::FileDialogRequest& request) override;
    int ExecModal(QDialog* dialog) override;
    // Records the document instead of opening it.
    bool OpenDocument(const std::string& path) override;
    void EndOpenBoxes() override;

    // The texts of the message boxes shown so far.
    std::vector<std::string> MessageTexts() const;

private:
    std::string FileAnswer(int kind, const platform::FileDialogRequest& request);
    std::vector<QEventLoop*> holding_;
};
