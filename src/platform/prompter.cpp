#include "platform/prompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

namespace platform {

namespace {
QtPrompter g_qtPrompter;
Prompter* g_prompter = nullptr;
// The message boxes open now, innermost last.
std::vector<QPointer<QMessageBox>> g_openBoxes;
std::vector<QPointer<QDialog>> g_openModals;

// The window a box or dialog is shown over: the active one, but not a splash screen, which
// closes and frees itself a moment after start-up and would take a box it owns along.
QWidget* OwnerWindow() {
    QWidget* active = QApplication::activeWindow();
    return active && active->windowType() == Qt::SplashScreen ? nullptr : active;
}

// Runs a box or dialog made on the heap, listed among the open ones meanwhile, and deletes it;
// `take` reads what the caller needs of it first. Should its owner go while it is open, it goes
// too: there is no answer then.
template <typename Dialog, typename Listed, typename Take>
std::optional<int> RunOwned(Dialog* dialog, std::vector<QPointer<Listed>>& open, Take take) {
    QPointer<Dialog> guard(dialog);
    open.emplace_back(dialog);
    const int result = dialog->exec();
    std::erase_if(open, [&](const QPointer<Listed>& p) { return !p || p.data() == guard.data(); });
    if (!guard) return std::nullopt;
    take(*dialog);
    delete dialog;
    return result;
}

// An open dialog offers only files that exist; both add the default extension to a name typed
// without one.
std::string RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    // Paths are the file system's bytes, named to Qt in the file-name encoding.
    QString dir = PathQ(request.initialDir);
    if (!request.fileName.empty()) {
        // A proposed name may be the full path of a file chosen before: the dialog still starts
        // in its own folder, proposing that file's name.
        const QString name = PathQ(request.fileName);
        dir = dir.isEmpty() ? name : dir + "/" + name.mid(name.lastIndexOf('/') + 1);
    }
    if (EndRequested()) return {};
    auto* dlg = new QFileDialog(OwnerWindow(), L1(request.title), dir,
                                L1(QtFilterFromPipes(request.filter)));
    dlg->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) dlg->setFileMode(QFileDialog::ExistingFile);
    if (!request.defaultExt.empty()) dlg->setDefaultSuffix(L1(request.defaultExt));
    QStringList files;
    const std::optional<int> r =
        RunOwned(dlg, g_openModals, [&files](QFileDialog& d) { files = d.selectedFiles(); });
    if (r != QDialog::Accepted || files.isEmpty()) return {};
    return PathBytes(files.first());
}
}  // namespace

Prompter& Prompt() {
    return g_prompter ? *g_prompter : g_qtPrompter;
}

void SetPrompter(Prompter* prompter) {
    g_prompter = prompter;
}

std::string QtFilterFromPipes(const std::string& filter) {
    std::string out;
    size_t pos = 0;
    while (pos < filter.size()) {
        size_t bar = filter.find('|', pos);
        if (bar == std::string::npos) break;
        size_t next = filter.find('|', bar + 1);
        std::string name = filter.substr(pos, bar - pos);
        std::string pattern =
            filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        for (char& c : pattern)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += name + " (" + pattern + ")";
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return out;
}

int DismissedAnswer(int buttons) {
    return (buttons & MbCancel) ? MbCancel : (buttons & MbNo) ? MbNo : MbOk;
}

int QtPrompter::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                           int buttons) {
    // Nobody is there to answer any more: the box would only hold the program's end.
    if (EndRequested()) return DismissedAnswer(buttons);
    auto* made = new QMessageBox(OwnerWindow());
    QMessageBox& box = *made;
    box.setWindowTitle(L1(caption));
    // A box's text often names a file: its path shows as the file system names it.
    box.setText(ShownQ(text));
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::None:
            break;
    }
    struct Pair {
        int ours;
        QMessageBox::StandardButton qt;
    };
    static const Pair pairs[] = {{MbOk, QMessageBox::Ok},        {MbCancel, QMessageBox::Cancel},
                                 {MbYes, QMessageBox::Yes},      {MbNo, QMessageBox::No},
                                 {MbAbort, QMessageBox::Abort},  {MbRetry, QMessageBox::Retry},
                                 {MbIgnore, QMessageBox::Ignore}};
    QMessageBox::StandardButtons qtButtons;
    for (const Pair& p : pairs)
        if (buttons & p.ours) qtButtons |= p.qt;
    if (!qtButtons) qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    const std::optional<int> r = RunOwned(made, g_openBoxes, [](QMessageBox&) {});
    for (const Pair& p : pairs)
        if (r == p.qt) return p.ours;
    return DismissedAnswer(buttons);
}

void QtPrompter::EndOpenBoxes() {
    // No standard button has this code: the box answers as one closed without a button, whatever
    // buttons it offers (a box without Cancel or No cannot be closed otherwise).
    for (const QPointer<QMessageBox>& box : std::vector(g_openBoxes))
        if (box) box->done(-1);
    for (const QPointer<QDialog>& dialog : std::vector(g_openModals))
        if (dialog) dialog->reject();
}

std::string QtPrompter::OpenFile(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptOpen);
}

std::string QtPrompter::SaveFile(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptSave);
}

int QtPrompter::ExecModal(QDialog* dialog) {
    // As a box: a modal window would only hold the program's end.
    if (EndRequested()) return QDialog::Rejected;
    g_openModals.emplace_back(dialog);
    const int r = dialog->exec();
    std::erase(g_openModals, QPointer<QDialog>(dialog));
    return r;
}

bool QtPrompter::OpenDocument(const std::string& path) {
    // Its bytes are the file system's, as every path's: the desktop is asked for that very file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(PathQ(path)));
}

}  // namespace platform
