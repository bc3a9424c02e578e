// Every message box, file dialog and modal window goes through one Prompter, so tests can script
// the answers and never block on a dialog.
#pragma once

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons offered (flags) and the answer given, in the message-box sense.
enum MsgButton : int {
    MbOk = 1,
    MbCancel = 2,
    MbYes = 4,
    MbNo = 8,
    MbAbort = 16,
    MbRetry = 32,
    MbIgnore = 64,
};

struct FileDialogRequest {
    std::string title;
    std::string filter;      // "Description|*.ext|Other|*.x" as the dialogs are described
    std::string initialDir;  // may be empty
    std::string fileName;    // proposed file name, may be empty
    std::string defaultExt;  // without the dot, may be empty
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a message box and answers the button pressed (one MsgButton value).
    virtual int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                           int buttons) = 0;
    // Answer the chosen path, or an empty string when cancelled.
    virtual std::string OpenFile(const FileDialogRequest& request) = 0;
    virtual std::string SaveFile(const FileDialogRequest& request) = 0;
    // Runs a window modally; answers QDialog::Accepted (1) or Rejected (0) or the dialog's result.
    virtual int ExecModal(QDialog* dialog) = 0;
    // Opens a file with the desktop's handler for its kind (a report in the spreadsheet program).
    // Only the Qt prompter opens anything; other prompters open nothing unless they say so.
    virtual bool OpenDocument(const std::string& path) { return false; }
    // The program is ending: every message box open now ends as if closed without a button
    // (DismissedAnswer), and every file dialog or modal window as if cancelled, so that its
    // caller can take the way out. Those asked for once an end is requested are not shown.
    virtual void EndOpenBoxes() {}
};

// The answer of a message box closed without a button: Cancel, else No, else OK.
int DismissedAnswer(int buttons);

// The prompter in force; the Qt one unless a test installed another.
Prompter& Prompt();
// Installs a prompter (not owned); nullptr restores the Qt one.
void SetPrompter(Prompter* prompter);

// The Qt implementation used by the program.
class QtPrompter : public Prompter {
public:
    int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                   int buttons) override;
    std::string OpenFile(const FileDialogRequest& request) override;
    std::string SaveFile(const FileDialogRequest& request) override;
    int ExecModal(QDialog* dialog) override;
    bool OpenDocument(const std::string& path) override;
    void EndOpenBoxes() override;
};

// "Text files|*.txt|All|*" -> "Text files (*.txt);;All (*)"
std::string QtFilterFromPipes(const std::string& filter);

}  // namespace platform
