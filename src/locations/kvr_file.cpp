// The main menu and the commands that act on the location as a whole: new, open, save, close,
// the location name, and the close query of the main window.
#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollBar>

#include "link/unitquery.h"
#include "locations/unitdefine.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitabout.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "upload/unitactivitysummary.h"

namespace {

using platform::MsgIcon;

// Placeholder shown when there is no location; the name edit stays red for it, and saving refuses
// it as a name.
const char* const NoLocationName = "Enter Location Name";
const char* const SaveQuestion =
    "Changes have been made to the Kavera.\nDo you want to save your work?";

// True only when Yes is chosen.
bool AskYesNo(const std::string& text, const char* caption, MsgIcon icon) {
    return platform::Prompt().MessageBox(text, caption, icon, platform::MbYes | platform::MbNo) ==
           platform::MbYes;
}

void Inform(const std::string& text) {
    platform::Prompt().MessageBox(text, "Information", MsgIcon::Information, platform::MbOk);
}

void LogInformation(const std::string& text) {
    // Does nothing when the log window does not exist.
    if (FormLog) FormLog->AddToLog(true, 0, "INFORMATION", text, true, true);
}

void SetEditColour(QLineEdit* edit, QRgb rgb) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(rgb));
    edit->setPalette(palette);
}

// Every close of the main window asks FormCloseQuery first.
class CloseQueryFilter : public QObject {
public:
    using QObject::QObject;
    // Only close events of the window that owns the filter are examined; returning true with the
    // event ignored stops the close.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || watched != parent()) return false;
        bool canClose = true;
        static_cast<TFormKVR*>(parent())->FormCloseQuery(canClose);
        if (canClose) return false;
        event->ignore();
        return true;
    }
};

}  // namespace

// Items built with a null handler get lambdas instead, because FileNewClick and FileSaveClick take
// the sender. New and Close both run FileNewClick, with different senders.
void TFormKVR::CreateMainMenu() {
    QMenuBar* bar = menuBar();
    const auto item = [this](QMenu* menu, const char* caption, void (TFormKVR::*handler)()) {
        QAction* action = menu->addAction(caption);
        if (handler) connect(action, &QAction::triggered, this, handler);
        return action;
    };
    MenuFile = bar->addMenu("&File");
    FileNew = item(MenuFile, "&New", nullptr);
    connect(FileNew, &QAction::triggered, this, [this] { FileNewClick(FileNew); });
    FileOpen = item(MenuFile, "&Open", &TFormKVR::FileOpenClick);
    FileSave = item(MenuFile, "&Save", nullptr);
    connect(FileSave, &QAction::triggered, this, [this] { FileSaveClick(FileSave); });
    Close1 = item(MenuFile, "Close", nullptr);
    connect(Close1, &QAction::triggered, this, [this] { FileNewClick(Close1); });
    MenuFile->addSeparator();
    // Their commands are connected by the link and upload windows.
    Validate1 = item(MenuFile, "&Quick Validate", nullptr);
    SequentialUpload1 = item(MenuFile, "Sequential Upload", nullptr);
    ActivitySummary1 = item(MenuFile, "Activity Summary", nullptr);
    MenuFile->addSeparator();
    FileSettings = item(MenuFile, "Settings", &TFormKVR::FileSettingsClick);
    MenuFile->addSeparator();
    Exit1 = item(MenuFile, "Exit", &TFormKVR::Exit1Click);
    // Admin is an action on the bar itself, not a menu.
    MenuAdmin = bar->addAction("&Admin");
    MenuHelp = bar->addMenu("&Help");
    ShowLog2 = item(MenuHelp, "Show Log", &TFormKVR::ShowLog2Click);
    About1 = item(MenuHelp, "About", &TFormKVR::About1Click);
    MenuDevelopment = bar->addMenu("&Development");
    ShowLog1 = item(MenuDevelopment, "Show Log", &TFormKVR::ShowLog1Click);
    ShowQuery1 = item(MenuDevelopment, "Show Query", &TFormKVR::ShowQuery1Click);
    // The Development menu starts hidden.
    MenuDevelopment->menuAction()->setVisible(false);
    connect(MenuAdmin, &QAction::triggered, this, [this] { MenuAdminClick(); });
    connect(SequentialUpload1, &QAction::triggered, this, [this] { SequentialUpload1Click(); });
    connect(ActivitySummary1, &QAction::triggered, this, [this] { ActivitySummary1Click(); });
    // These start disabled; EditLocationChange enables Quick Validate and Sequential Upload once a
    // real name is set.
    for (QAction* off : {FileNew, FileSave, FileSettings, Validate1, SequentialUpload1,
                         ActivitySummary1, MenuAdmin})
        off->setEnabled(false);

    QWidget* area = centralWidget() ? centralWidget() : this;
    GroupBoxOpening = new QGroupBox("Opening location... please wait...", area);
    GroupBoxOpening->setGeometry(0, 120, 260, 60);
    GroupBoxOpening->setAutoFillBackground(true);
    GroupBoxOpening->hide();

    if (EditLocation) {
        EditLocation->setValidator(new LocationTextValidator(false, EditLocation));
        connect(EditLocation, &QLineEdit::textChanged, this, [this] { EditLocationChange(); });
        // The name is saved with the location: the user's typing is a change to ask about on
        // close. The name that File New, File Open and the type window set is not.
        connect(EditLocation, &QLineEdit::textEdited, this, [this] { LocationModified = true; });
    }
    // The filter is parented to the window, so it lives as long as the window.
    installEventFilter(new CloseQueryFilter(this));
}

// Answers false when the user backs out or a requested save fails; FileOpenClick then stops.
bool TFormKVR::FileNewClick(QObject* sender) {
    CloseDialogs();
    if (LocationModified) {
        // A save that was asked for but did not happen must not be followed by clearing.
        if (AskYesNo(SaveQuestion, "Warning", MsgIcon::Warning) && !FileSaveClick(sender))
            return false;
        // When opening a file the clearing is not confirmed separately; every other sender is
        // asked.
        if (sender != FileOpen && !AskYesNo("Are you sure you want to clear your current location?",
                                            "Confirmation", MsgIcon::Question))
            return false;
    }
    // Every slot up to HighestDisplay is deleted, bounded by MaxDisplays.
    for (int i = 0; i <= HighestDisplay && i < MaxDisplays; ++i) DeleteDisplay(i);
    if (FormDefine) {
        // All 16 type slots are cleared and the type and page indices reset to -1.
        for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
        FormDefine->CurrentType = FormDefine->SelectedPaletteType = -1;
        FormDefine->CurrentPage = FormDefine->PalettePage = -1;
    }
    // The scroll bars and stored offsets are reset together so icons redraw from the canvas
    // origin.
    ScrollBarDisplayH->setValue(0);
    ScrollBarDisplayV->setValue(0);
    ScrollOffsetX = ScrollOffsetY = 0;
    // This is cleared before the name is set; setText raises textChanged but not textEdited, so
    // the new name does not mark the location modified.
    LocationModified = false;
    SelectedDisplay = -1;
    HighestDisplay = 0;
    EditLocation->setText(NoLocationName);
    // Called directly because setText raises no signal when the name is already the placeholder.
    EditLocationChange();
    RedrawAllDisplays();
    DisableActivitySummaryMenu();
    return true;
}

// Checks in order: a real name, at least one type page, FormFile's own acceptance, a chosen path,
// then the write. Any failure returns false and leaves LocationModified set.
bool TFormKVR::FileSaveClick(QObject*) {
    CloseDialogs();
    const std::string name = StdL1(EditLocation->text());
    if (name.empty() || name == NoLocationName) {
        Inform("There is no location name specified.");
        return false;
    }
    bool anyType = false;
    // A type exists when any page pointer is non-null.
    if (FormDefine)
        for (QWidget* page : FormDefine->TypeTabs) anyType = anyType || page;
    if (!anyType) {
        Inform("There are no available displays for this location.");
        return false;
    }
    // Refused before the dialog: a location the file cannot keep is not worth a file name.
    if (!FormFile->ButtonSaveLocationClick()) return false;
    const std::string path = FormFile->RunSaveDialog();
    if (path.empty()) return false;
    std::string error;
    // A failed write is reported in the status bar, the log, the IO log and a message box.
    if (!FormFile->SaveMemoToFile(path, error)) {
        const std::string text = "Location " + path + " could not be saved: " + error;
        StatusBarMain->showMessage(ShownQ(text));
        if (FormLog) FormLog->AddToLog(true, 0, "ERROR", text, true, true);
        if (FormIOLog) FormIOLog->AddError(text);
        platform::Prompt().MessageBox(text, "Error", MsgIcon::Error, platform::MbOk);
        return false;
    }
    LocationModified = false;
    const std::string text = "Location " + path + " saved.";
    StatusBarMain->showMessage(ShownQ(text));
    LogInformation(text);
    return true;
}

void TFormKVR::FileOpenClick() {
    CloseDialogs();
    // Runs the clearing with FileOpen as sender, which may save first and skips the clear
    // confirmation; a cancel there ends the open.
    if (!FileNewClick(FileOpen)) return;
    FormFile->TypesOnly = 0;
    const std::string path = FormFile->RunOpenDialog();
    if (path.empty()) return;

    // The notice is centred horizontally over the bevel, and repaint makes it visible before the
    // load runs.
    GroupBoxOpening->move(
        BevelLocation->x() + (BevelLocation->width() - GroupBoxOpening->width()) / 2, 120);
    GroupBoxOpening->show();
    GroupBoxOpening->raise();
    repaint();
    std::string error;
    std::string text;
    // The file is read into FormFile's memo first; ButtonOpenLocationClick then builds the
    // location from it.
    if (FormFile->LoadFileIntoMemo(path, error)) {
        FormFile->ButtonOpenLocationClick();
        text = "Location " + path + " opened.";
        LogInformation(text);
    } else {
        text = "Location " + path + " could not be opened: " + error;
        if (FormLog) FormLog->AddToLog(true, 0, "ERROR", text, true, true);
        platform::Prompt().MessageBox(text, "Error", MsgIcon::Error, platform::MbOk);
    }
    StatusBarMain->showMessage(ShownQ(text));
    GroupBoxOpening->hide();
    repaint();
}

// The name edit turns red and the add and upload commands are disabled until a real name is
// present. The placeholder returns early without a status message; an empty name stays red but is
// still reported in the status bar.
void TFormKVR::EditLocationChange() {
    SetEditColour(EditLocation, qRgb(255, 0, 0));
    const auto enable = [this](bool on) {
        if (BitBtnAddDisplays) BitBtnAddDisplays->setEnabled(on);
        if (LabelAvailableDisplays) LabelAvailableDisplays->setEnabled(on);
        for (QAction* a : {SequentialUpload1, Validate1})
            if (a) a->setEnabled(on);
    };
    enable(false);
    const QString text = EditLocation->text();
    // The type window's copy follows every name, the cleared one too: its Done copies it back,
    // which must not bring the previous location's name into a new one.
    if (FormDefine && FormDefine->EditLocation) FormDefine->EditLocation->setText(text);
    if (text == NoLocationName) return;
    if (!text.isEmpty()) {
        SetEditColour(EditLocation, qRgb(0xF0, 0xF0, 0xF0));
        enable(true);
    }
    StatusBarMain->showMessage("Location: " + text);
}

// When CloseConfirmed is already set the close passes at once. Otherwise the user is offered a
// save and then asked to confirm. The save's result is not checked, so a failed save still goes on
// to the confirmation.
void TFormKVR::FormCloseQuery(bool& canClose) {
    CloseDialogs();
    if (CloseConfirmed) {
        canClose = true;
        return;
    }
    canClose = false;
    // A termination request while a question is open ends the question and confirms the close
    // (CloseConfirmed): the close goes on as one the user confirmed, with nothing saved.
    if (LocationModified && AskYesNo(SaveQuestion, "Warning", MsgIcon::Warning) && !CloseConfirmed)
        FileSaveClick(nullptr);
    // Answering No leaves canClose false and the window open; CloseConfirmed is tested again after
    // the box so that a close confirmed while it was open still goes ahead.
    if (!CloseConfirmed &&
        platform::Prompt().MessageBox("Are you sure you want to close the application?",
                                      "Confirmation", MsgIcon::Question,
                                      platform::MbYes | platform::MbNo) == platform::MbNo &&
        !CloseConfirmed)
        return;
    // The log window is closed before the main window.
    if (FormLog) FormLog->close();
    canClose = true;
    // Once set, later close queries pass straight through.
    CloseConfirmed = true;
}

void TFormKVR::FileSettingsClick() {
    CloseDialogs();
    // The settings window is shown modally.
    if (FormSettings) platform::Prompt().ExecModal(FormSettings);
}

void TFormKVR::Exit1Click() {
    CloseDialogs();
    close();
}

void TFormKVR::BitBtnExitClick() {
    // No CloseDialogs here: close() passes through the filter to FormCloseQuery, which closes
    // them.
    close();
}

void TFormKVR::ShowLog2Click() {
    CloseDialogs();
    // The Help entry closes open panels first; the Development entry only shows the log.
    ShowLog1Click();
}

void TFormKVR::ShowLog1Click() {
    if (FormLog) FormLog->show();
}

void TFormKVR::ShowQuery1Click() {
    // Shown without closing any open panels.
    if (FormQuery) FormQuery->show();
}

void TFormKVR::About1Click() {
    CloseDialogs();
    if (FormAbout) platform::Prompt().ExecModal(FormAbout);
}
