/*
 * Moves a location between the main and type windows and its file text. The writer collects the
 * title, the type slots and the addressed displays into a locfile::Location and puts its text in
 * MemoIO. SaveMemoToFile then writes MemoIO with CR LF line ends. Going the other way,
 * LoadFileIntoMemo fills MemoIO, ButtonOpenLocationClick parses it, and ApplyLocation rebuilds the
 * types and displays, or only the types when TypesOnly is set. The two dialog settings remember
 * the last chosen path, so a save proposes the file that was opened.
 */
#include "locations/unitfile.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextDocument>
#include <algorithm>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/fileread.h"
#include "platform/filewrite.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/xmlflat.h"

TFormFile* FormFile = nullptr;

namespace {

const char* const LocationFilter = "Quillmoore KVR Location|*.loc";
const char* const AnyLocation = "*.loc";

// Errors go to both logs, each only when its window exists.
void LogError(const std::string& text) {
    if (FormLog) FormLog->AddToLog(true, 0, "ERROR", text, true, true);
    if (FormIOLog) FormIOLog->AddError(text);
}

// The memo's text as bytes. toPlainText would turn a no-break space (0xA0) into a blank, so the
// raw text is taken and only its paragraph separators become line feeds.
std::string MemoBytes(const QPlainTextEdit* memo) {
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return StdL1(text);
}

// Empty when the I/O log window does not exist.
std::string LocationsFolder() {
    return FormIOLog ? FormIOLog->LocationsFolder : std::string();
}

}  // namespace

TFormFile::TFormFile(QWidget* parent) : QDialog(parent) {
    FormFile = this;  // created with the main window: its global is set first
    setWindowTitle("FormFile");
    resize(400, 300);
    MemoIO = new QPlainTextEdit(this);
    MemoIO->setGeometry(8, 8, 188, 244);
    MemoIO->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoXMLtableIO = new QPlainTextEdit(this);
    MemoXMLtableIO->setGeometry(204, 8, 188, 244);
    MemoXMLtableIO->setLineWrapMode(QPlainTextEdit::NoWrap);
    ButtonSaveLocation = new QPushButton("SaveLocation", this);
    ButtonSaveLocation->setGeometry(8, 262, 120, 28);
    ButtonOpenLocation = new QPushButton("OpenLocation", this);
    ButtonOpenLocation->setGeometry(136, 262, 120, 28);
    connect(ButtonSaveLocation, &QPushButton::clicked, this, [this] { ButtonSaveLocationClick(); });
    connect(ButtonOpenLocation, &QPushButton::clicked, this, [this] { ButtonOpenLocationClick(); });

    // Both dialogs start with the bare pattern as file name, which RunSaveDialog counts as no
    // name.
    OpenDialogLocation = {"Open Quillmoore KVR Location", LocationFilter, "", AnyLocation, "loc"};
    SaveDialogLocation = {"Save Quillmoore KVR Location", LocationFilter, "", AnyLocation, "loc"};

    if (FormFixWin) FormFixWin->FixForm(this);
    MemoIO->clear();
    MemoXMLtableIO->clear();
}

TFormFile::~TFormFile() = default;

locfile::Location TFormFile::CollectLocation() const {
    locfile::Location loc;
    if (!FormKVR) return loc;
    loc.Title = StdL1(FormKVR->EditLocation->text());
    if (FormDefine) {
        // A slot counts as used exactly when its type page exists; every slot's record is copied,
        // used or not.
        for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
            loc.TypeUsed[slot] = FormDefine->TypeTabs[slot] != nullptr;
            loc.Types[slot] = FormDefine->DisplayTypes[slot];
        }
    }
    for (int i = 0; i <= FormKVR->HighestDisplay && i < MaxDisplays; ++i) {
        const display& d = FormKVR->Displays[i];
        // Only displays from 0 to HighestDisplay that have both an icon and an address are saved.
        if (!d.Icon || !d.HasAddress) continue;
        locfile::SavedDisplay s;
        s.Address = d.Address;
        s.Name = d.Name;
        s.Type = d.TypeIndex;
        s.X = d.Icon->x();
        s.Y = d.Icon->y();
        s.Locked = d.Locked;
        s.IsSerial = d.IsSerial;
        s.IPAddress = d.IPAddress;
        s.IPPort = d.IPPort;
        s.SerialPort = d.SerialPort;
        s.Baud = d.Baud;
        s.Lines = d.Lines;
        loc.Displays.push_back(s);
    }
    loc.ScrollOffsetX = FormKVR->ScrollOffsetX;
    loc.ScrollOffsetY = FormKVR->ScrollOffsetY;
    return loc;
}

bool TFormFile::ButtonSaveLocationClick() {
    std::string text, error;
    if (!locfile::Write(CollectLocation(), text, error)) {
        platform::Prompt().MessageBox("The location cannot be saved.\n" + error, "Kavera",
                                      platform::MsgIcon::Warning, platform::MbOk);
        return false;
    }
    // Every line ends with CR LF; the memo keeps the lines, the file gets the CR LF back.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // The final line feed is dropped so the memo shows no empty last line; SaveMemoToFile puts a
    // CR LF after the last line again.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    MemoIO->setPlainText(L1(text));
    return true;
}

bool TFormFile::SaveMemoToFile(const std::string& path, std::string& error) {
    std::string bytes = MemoBytes(MemoIO);
    std::string out;
    // Room for one added CR per eight bytes plus the closing pair; more line feeds than that only
    // cause a reallocation.
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    // Each LF gets a CR before it: memo text "a\nb" becomes "a\r\nb\r\n" once the closing pair is
    // added.
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    // An empty memo gives an empty file, without a lone CR LF.
    if (!out.empty()) out += "\r\n";
    // Written beside the target and renamed over it, so a failure leaves any earlier file whole.
    return platform::ReplaceFileContents(path, out, error);
}

bool TFormFile::LoadFileIntoMemo(const std::string& path, std::string& error) {
    // Only a regular file of a bounded size: the dialog offers a FIFO or a device named *.loc
    // like any file, and reading one would never end.
    std::string text;
    if (!platform::ReadRegularFile(path, locfile::MaxFileBytes, text, error)) return false;
    // CRs are removed so the memo holds LF-separated lines, which SaveMemoToFile turns back into
    // CR LF.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    MemoIO->setPlainText(L1(text));
    return true;
}

void TFormFile::ButtonOpenLocationClick() {
    // With TypesOnly set, the reader is told to take only the display types.
    const locfile::ReadResult read = locfile::Read(MemoBytes(MemoIO), TypesOnly != 0);
    ApplyLocation(read);
}

void TFormFile::ApplyLocation(const locfile::ReadResult& read) {
    if (!FormKVR || !FormDefine) return;
    const locfile::Location& loc = read.location;
    std::string table;
    // The reader's flattened table goes to the second memo, one entry per line.
    for (const std::string& line : read.table) table += line + "\n";
    MemoXMLtableIO->setPlainText(L1(table));
    // With TypesOnly the title edits keep their text, as they also do when the file has no title.
    if (!TypesOnly && read.title) {
        if (FormDefine->EditLocation) FormDefine->EditLocation->setText(L1(*read.title));
        FormKVR->EditLocation->setText(L1(*read.title));
    }
    // Every slot is emptied before the file's types are placed, so a type the file does not use
    // cannot survive from the previous location.
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
    for (int n = 0; n < MaxDisplayTypes; ++n) {
        if (!loc.TypeUsed[n]) continue;
        const AvailableDisplayType& type = loc.Types[n];
        FormDefine->DisplayTypes[n] = type;
        // The caption reads like "128x64 Front" for a 128 by 64 type named Front.
        FormDefine->CreateTypePages(
            n, std::to_string(type.Width) + "x" + std::to_string(type.Height) + " " + type.Name);
        for (auto [combo, value] : {std::pair{FormDefine->ComboBoxAddDisplayW, type.Width},
                                    std::pair{FormDefine->ComboBoxAddDisplayH, type.Height}}) {
            if (!combo) continue;
            // Blocking signals keeps the combos' change handlers from running while each type's
            // size is shown; the combos end up on the last used type's width and height.
            const QSignalBlocker block(combo);
            inputrules::ShowInList(combo, QString::number(value));
        }
        FormDefine->CurrentType = FormDefine->SelectedPaletteType = n;
    }

    if (!TypesOnly) {
        // Every display record is deleted before the file's displays are added.
        for (int i = 0; i < MaxDisplays; ++i) FormKVR->DeleteDisplay(i);
        for (const locfile::SavedDisplay& s : loc.Displays) {
            FormDefine->SelectedPaletteType = s.Type;
            const int slot = FormKVR->AddDisplay(FormDefine->TypeImages[s.Type]);
            // A display that gets no slot is logged and skipped, and the rest still load.
            if (slot < 0) {
                LogError("Location file: display " + s.Address + " could not be placed.");
                continue;
            }
            display& d = FormKVR->Displays[slot];
            d.Address = s.Address;
            d.Name = s.Name;
            // Saved positions are on the whole canvas; the window shows it from the scroll offsets.
            d.Icon->move(s.X - FormKVR->ScrollOffsetX, s.Y - FormKVR->ScrollOffsetY);
            d.Locked = s.Locked;
            d.IsSerial = s.IsSerial;
            // Only the fields of the saved connection kind are taken; the others keep what
            // AddDisplay gave them.
            if (s.IsSerial) {
                d.SerialPort = s.SerialPort;
                d.Baud = s.Baud;
            } else {
                d.IPAddress = s.IPAddress;
                d.IPPort = s.IPPort;
            }
            d.Lines = s.Lines;
            // Marked as addressed, so CollectLocation writes it again on the next save.
            d.HasAddress = true;
            FormKVR->ResizeDisplayIcon(slot);
            // The upload and validation menu items are enabled once any display has been loaded.
            for (QAction* item : {FormKVR->SequentialUpload1, FormKVR->Validate1})
                if (item) item->setEnabled(true);
        }
    }
    // The reader's errors are logged after everything that could be applied has been applied.
    for (const std::string& e : read.errors) LogError(e);

    // Afterwards nothing is selected and slot 0 and page 0 are active, and the two change handlers
    // bring both windows in line; the location counts as unmodified because it now matches the
    // file.
    FormKVR->SelectedDisplay = -1;
    FormDefine->CurrentType = FormDefine->SelectedPaletteType = 0;
    FormDefine->CurrentPage = FormDefine->PalettePage = 0;
    FormDefine->PageControlDisplaysChange();
    FormKVR->PageControlAvailDisplaysChange();
    FormKVR->LocationModified = false;
}

std::string TFormFile::RunOpenDialog() {
    // Each open starts in the locations folder with the bare pattern as file name; a chosen path
    // is kept, but after a cancel the pattern stays, which RunSaveDialog treats as no name.
    OpenDialogLocation.initialDir = LocationsFolder();
    OpenDialogLocation.fileName = AnyLocation;
    const std::string path = platform::Prompt().OpenFile(OpenDialogLocation);
    if (!path.empty()) OpenDialogLocation.fileName = path;
    return path;
}

std::string TFormFile::RunSaveDialog() {
    // A location that was opened is saved under its own name unless another was chosen before.
    const auto named = [](const std::string& name) { return !name.empty() && name != AnyLocation; };
    if (!named(SaveDialogLocation.fileName) && named(OpenDialogLocation.fileName))
        SaveDialogLocation.fileName = OpenDialogLocation.fileName;
    SaveDialogLocation.initialDir = LocationsFolder();
    const std::string path = platform::Prompt().SaveFile(SaveDialogLocation);
    if (!path.empty()) SaveDialogLocation.fileName = path;
    return path;
}

void TFormFile::CopyTypesFromLocation(QObject* sender) {
    // Goes on only when FileNewClick returns true, then brings in the chosen file's types through
    // MemoIO and the reader.
    if (!FormKVR || !FormKVR->FileNewClick(sender)) return;
    TypesOnly = 1;
    const std::string path = RunOpenDialog();
    if (path.empty()) return;
    std::string error;
    if (!LoadFileIntoMemo(path, error)) {
        const std::string text = "Location " + path + " could not be read: " + error;
        LogError(text);
        platform::Prompt().MessageBox(text, "Kavera", platform::MsgIcon::Warning, platform::MbOk);
        return;
    }
    ButtonOpenLocationClick();
    // After the types are copied, the main window's available-display tabs are disabled.
    FormKVR->PageControlAvailDisplays->setEnabled(false);
    const std::string text = "Available displays from Location " + path + " opened.";
    FormKVR->StatusBarMain->showMessage(ShownQ(text));
    if (FormLog) FormLog->AddToLog(true, 0, "INFORMATION", text, true, true);
    if (FormIOLog) FormIOLog->AddInformation(text);
}

// Checks in order: the Latin-1 range, the length limit, file-safe text, and then whether a trimmed
// or quote-closed form would be safe.
QValidator::State LocationTextValidator::validate(QString& input, int&) const {
    // The file is Latin-1: anything beyond it would be saved as "?".
    for (const QChar c : input)
        if (c.unicode() > 0xFF) return Invalid;
    const std::string text = StdL1(input);
    // Text longer than xmlflat::kMaxText is refused outright, even if it could be shortened later.
    if (text.size() > xmlflat::kMaxText) return Invalid;
    // Safe text is Acceptable, except a name that FileSafeName refuses, which stays Intermediate.
    if (locfile::FileSafeText(text))
        return isName_ && !locfile::FileSafeName(text) ? Intermediate : Acceptable;
    // Blanks at either end and a missing closing quote can still be mended by typing on.
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    // Bytes up to 32, that is blanks and control characters, are trimmed from both ends.
    const std::string core = text.substr(first, last - first);
    // Text that is safe once trimmed, or once a quote is added (say "hi becomes say "hi"), is
    // Intermediate so typing can go on; anything else is Invalid.
    return locfile::FileSafeText(core) || locfile::FileSafeText(core + '"') ? Intermediate
                                                                            : Invalid;
}
