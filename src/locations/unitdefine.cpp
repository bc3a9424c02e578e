/*
 * Runs the window where the user defines a location's display types: for each type, a name, a
 * width and height, and a firmware file for each module row. Each type lives in a slot of
 * DisplayTypes and gets a page in PageControlDisplays, plus a page in the main window's palette
 * (FormKVR->PageControlAvailDisplays) when that window exists; both pages carry a picture composed
 * by FormKVR->DrawDisplayPicture. One set of editing controls is built on the window, and
 * PageControlDisplaysChange moves it onto whichever type page is current; the main window's
 * palette labels and Add button move between palette pages the same way. Tab changes made in code
 * run with signals blocked, and the handler is then called explicitly. Every edit sets
 * FormKVR->LocationModified through MarkModified.
 */
#include "locations/unitdefine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <cmath>
#include <optional>

#include "locations/displaytypes.h"
#include "locations/unitcomponents.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"

TFormDefine* FormDefine = nullptr;

using namespace displaytypes;

namespace {

// Plain-text format keeps captions from being read as rich text; every label is 18 pixels tall,
// and the width defaults to 120.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w = 120) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, 18);
    return label;
}

// The combo is editable, so the user may type sizes that are not in the list; the handlers parse
// whatever text is shown.
QComboBox* MakeSizeCombo(QWidget* parent, const char* name,
                         std::initializer_list<const char*> items, const char* text,
                         const char* hint) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    for (const char* item : items) combo->addItem(QString::fromLatin1(item));
    inputrules::ShowInList(combo, QString::fromLatin1(text));
    SetHint(combo, hint);
    return combo;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(name);
    SetHint(button, hint);
    return button;
}

// Null when the main window does not exist; every caller that touches the palette checks for that
// first.
QTabWidget* Palette() {
    return FormKVR ? FormKVR->PageControlAvailDisplays : nullptr;
}

// The palette page's inner width. A new page keeps QWidget's default size until the page stack
// lays it out, so the width is the stack's (a page's parent), which has the pages' size once
// the palette was shown; a page control not shown has no geometry yet.
int PalettePageWidth(QWidget* page) {
    QTabWidget* palette = Palette();
    if (!palette) return page->width();
    if (palette->isVisible() && page->parentWidget())
        return page->parentWidget()->contentsRect().width();
    return palette->contentsRect().width() - 4;
}

// Every palette picture stands centred across its page.
void CentreOnPalettePage(TImage* image, QWidget* page, int top) {
    // Centres horizontally at the given top; for example, a page 300 wide and a picture 160 wide
    // put the picture at x = 70.
    image->move((PalettePageWidth(page) - image->width()) / 2, top);
}

// The picture DrawDisplayPicture left in ImageTheDisplay.
QImage ComposedPicture(int width, int height) {
    // Yields an empty image when the main window, FormComponents or its ImageTheDisplay is
    // missing, so callers get a null picture rather than a crash.
    if (!FormKVR) return {};
    FormKVR->DrawDisplayPicture(width, height);
    return FormComponents && FormComponents->ImageTheDisplay
               ? FormComponents->ImageTheDisplay->Picture
               : QImage();
}

// A placed display of type `slot`.
bool OfType(const display& d, int slot) {
    // Requires an icon, so a record emptied by deletion never counts as a display of the type.
    return d.Icon && d.TypeIndex == slot;
}

constexpr int TypePictureLeft = 568;
constexpr int TypePictureTop = 96;
// Row pitch inside a group box: row 2 of the PCB410 box sits at y = 22 + 2 * 26 = 74.
constexpr int ModuleRowHeight = 26;

}  // namespace

TFormDefine::TFormDefine(QWidget* parent) : QDialog(parent) {
    FormDefine = this;  // created with the main window: its global is set first
    setWindowTitle("Available Display Types");
    resize(900, 572);

    PageControlDisplays = new QTabWidget(this);
    PageControlDisplays->setObjectName("PageControlDisplays");
    PageControlDisplays->setGeometry(8, 8, 884, 520);

    // The type controls live on the window until a type page takes them.
    GroupBoxD410 = new QGroupBox(" PCB410 ", this);
    GroupBoxD410->setObjectName("GroupBoxD410");
    GroupBoxD630 = new QGroupBox(" PCB630/631 ", this);
    GroupBoxD630->setObjectName("GroupBoxD630");
    // Rows before FirstPcb630Row go into the PCB410 box and the rest go into the PCB630 box, each
    // box starting again at y = 22; row FirstPcb630Row + 1 lands at y = 48 in the second box.
    for (int row = 0; row < ModuleCount; ++row) {
        const ModuleRow& m = ModuleRows[row];
        const bool pcb410 = row < FirstPcb630Row;
        QGroupBox* box = pcb410 ? GroupBoxD410 : GroupBoxD630;
        const int y = 22 + (pcb410 ? row : row - FirstPcb630Row) * ModuleRowHeight;
        MakeLabel(box, m.label, 8, y + 3, 64);
        auto* edit = new QLineEdit(box);
        // Object names come from the row key: "EditPCB" + key for the edit, "BitBtn" + key for the
        // picker and the same with "D" appended for Clear.
        edit->setObjectName(QString("EditPCB") + m.key);
        edit->setReadOnly(true);
        edit->setGeometry(76, y, 300, 22);
        auto* pick = MakeButton(box, (std::string("BitBtn") + m.key).c_str(), "...",
                                "Select firmware file|Select location of firmware file.");
        pick->setGeometry(382, y, 40, 22);
        auto* clear = MakeButton(box, (std::string("BitBtn") + m.key + "D").c_str(), "Clear",
                                 "Clear firmware file|Clear location of firmware file.");
        clear->setGeometry(426, y, 52, 22);
        // Clear starts disabled; the textChanged link below enables it whenever the edit holds
        // text, so ShowModule's setText drives it.
        clear->setEnabled(false);
        ModuleEdits[row] = edit;
        ModulePickButtons[row] = pick;
        ModuleClearButtons[row] = clear;
        connect(edit, &QLineEdit::textChanged, clear,
                [clear](const QString& text) { clear->setEnabled(!text.isEmpty()); });
        // Each lambda captures its row, so one pair of handlers serves every module row.
        connect(pick, &QPushButton::clicked, this, [this, row] { ModulePickClick(row); });
        connect(clear, &QPushButton::clicked, this, [this, row] { ModuleClearClick(row); });
    }
    // Box height is 28 plus 26 per row it holds.
    GroupBoxD410->resize(486, 28 + FirstPcb630Row * ModuleRowHeight);
    GroupBoxD630->resize(486, 28 + (ModuleCount - FirstPcb630Row) * ModuleRowHeight);

    LabelAddDisplayName = MakeLabel(this, "Display Type Name.", TypePictureLeft, 4, 200);
    LabelAddDisplayName->setObjectName("LabelAddDisplayName");
    EditAddDisplayName = new QLineEdit(this);
    EditAddDisplayName->setValidator(new LocationTextValidator(true, EditAddDisplayName));
    EditAddDisplayName->setObjectName("EditAddDisplayName");
    EditAddDisplayName->setGeometry(TypePictureLeft, 22, 290, 22);
    SetHint(EditAddDisplayName,
            "Display Type Name|Optional name or description of this display type.");
    LabelAddDisplayW = MakeLabel(this, "Width (pixels).", TypePictureLeft, 48);
    LabelAddDisplayW->setObjectName("LabelAddDisplayW");
    LabelAddDisplayH = MakeLabel(this, "Height (pixels).", TypePictureLeft + 140, 48);
    LabelAddDisplayH->setObjectName("LabelAddDisplayH");
    // Width list index 4 is "128" and height list index 1 is "16"; BitBtnAddDisplayClick relies on
    // these positions.
    ComboBoxAddDisplayW = MakeSizeCombo(
        this, "ComboBoxAddDisplayW", {"48", "64", "96", "120", "128", "144", "176", "192", "256"},
        "128", "Display width|Display width in pixels.");
    ComboBoxAddDisplayW->setGeometry(TypePictureLeft, 66, 110, 24);
    ComboBoxAddDisplayH =
        MakeSizeCombo(this, "ComboBoxAddDisplayH", {"8", "16", "24", "32", "40", "48", "64", "128"},
                      "16", "Display height|Display height in pixels.");
    ComboBoxAddDisplayH->setGeometry(TypePictureLeft + 140, 66, 110, 24);
    BitBtnDeleteDisplay = MakeButton(this, "BitBtnDeleteDisplay", " Delete",
                                     "Delete available display|Delete this type of available "
                                     "display (and all displays of this type from the current "
                                     "location).");
    BitBtnDeleteDisplay->setGeometry(TypePictureLeft, 440, 110, 28);

    BitBtnAddDisplay =
        MakeButton(this, "BitBtnAddDisplay", " Add Display",
                   "Add a new display type|Add a new display type for this location.");
    BitBtnAddDisplay->setGeometry(8, 536, 130, 28);
    LabelLocation = MakeLabel(this, "Location:", 150, 541, 60);
    LabelLocation->setObjectName("LabelLocation");
    // Read-only here; Done copies its text to the main window's location edit.
    EditLocation = new QLineEdit("Enter Location Name", this);
    EditLocation->setObjectName("EditLocation");
    EditLocation->setReadOnly(true);
    EditLocation->setGeometry(212, 538, 250, 24);
    SetHint(EditLocation, "Loaction|Location name.");
    BitBtnLoadAvailable =
        MakeButton(this, "BitBtnLoadAvailable", "Copy Another Location's Displays",
                   "Copy available displays|Copy the available displays from "
                   "another location without copying the locations displays.");
    BitBtnLoadAvailable->setGeometry(474, 536, 260, 28);
    BitBtnExit = MakeButton(this, "BitBtnExit", "Done ",
                            "Exit|Finished defining available display types for the current "
                            "location.");
    BitBtnExit->setGeometry(792, 536, 100, 28);

    // Any page change the user makes reaches PageControlDisplaysChange; changes made in code block
    // this signal and call the handler directly.
    connect(PageControlDisplays, &QTabWidget::currentChanged, this,
            [this] { PageControlDisplaysChange(); });
    connect(EditAddDisplayName, &QLineEdit::textChanged, this,
            [this] { EditAddDisplayNameChange(); });
    // Both combos share one handler, which reads both texts each time.
    for (QComboBox* combo : {ComboBoxAddDisplayW, ComboBoxAddDisplayH})
        connect(combo, &QComboBox::currentTextChanged, this,
                [this] { ComboBoxAddDisplayWChange(); });
    connect(BitBtnAddDisplay, &QPushButton::clicked, this, [this] { BitBtnAddDisplayClick(); });
    connect(BitBtnDeleteDisplay, &QPushButton::clicked, this,
            [this] { BitBtnDeleteDisplayClick(); });
    connect(BitBtnLoadAvailable, &QPushButton::clicked, this,
            [this] { BitBtnLoadAvailableClick(); });
    connect(BitBtnExit, &QPushButton::clicked, this, [this] { BitBtnExitClick(); });
    // Leaving by Escape or the close box gives the main window back its palette as Done does.
    inputrules::CloseWith(this, BitBtnExit);

    // Logical DPI, rounded; if there is no screen or the value is not positive, 96 is used, the
    // density at which pictures are not scaled.
    if (auto* screen = this->screen())
        PixelsPerInch = int(std::lround(screen->logicalDotsPerInchY()));
    if (PixelsPerInch <= 0) PixelsPerInch = 96;
    // AllowResize is true only while FixForm runs.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;

    // Resets every slot through ClearDisplayType before any type is loaded.
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) ClearDisplayType(slot);
    // Parks the shared controls on the window, hidden, until a type page is shown.
    MoveTypeControls(this, false);
}

TFormDefine::~TFormDefine() {
    // Palette pages live on the main window; they go with the types they show.
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) ClearDisplayType(slot);
}

// Only raises the main window's flag; nothing is saved here.
void TFormDefine::MarkModified() {
    if (FormKVR) FormKVR->LocationModified = true;
}

// setParent hides a widget, so visibility is set again after each move; the position is kept
// relative to the new parent.
void TFormDefine::MoveTypeControls(QWidget* parent, bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             GroupBoxD410, GroupBoxD630, EditAddDisplayName, ComboBoxAddDisplayW,
             ComboBoxAddDisplayH, LabelAddDisplayW, LabelAddDisplayH, LabelAddDisplayName,
             BitBtnDeleteDisplay}) {
        if (w->parentWidget() != parent) {
            const QPoint at = w->pos();
            w->setParent(parent);
            w->move(at);
        }
        w->setVisible(visible);
    }
}

// Returns the main window's palette controls to the tab control itself, hidden, so that deleting a
// palette page cannot take them with it.
void TFormDefine::MovePaletteControlsHome() {
    QTabWidget* palette = Palette();
    if (!palette) return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             FormKVR->LabelDisplayType, FormKVR->LabelDisplaySize, FormKVR->BitBtnAdd2Location}) {
        if (!w) continue;
        if (w->parentWidget() != palette) w->setParent(palette);
        w->hide();
    }
}

// Order matters: clear the record, rescue shared controls from the pages, drop displays' pointers
// to the pictures, then delete the pages with tab signals blocked so that removing a tab does not
// run PageControlDisplaysChange on a half-cleared slot.
void TFormDefine::ClearDisplayType(int slot) {
    if (slot < 0 || slot >= MaxDisplayTypes) return;
    ClearRecord(DisplayTypes[slot]);
    // The shared controls must outlive the pages that carry them.
    if (TypeTabs[slot] && GroupBoxD410->parentWidget() == TypeTabs[slot])
        MoveTypeControls(this, false);
    // MovePaletteControlsHome moves all three controls, so one found on the page is enough;
    // calling it again is harmless.
    if (PaletteTabs[slot] && FormKVR) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 FormKVR->LabelDisplayType, FormKVR->LabelDisplaySize, FormKVR->BitBtnAdd2Location})
            if (w && w->parentWidget() == PaletteTabs[slot]) MovePaletteControlsHome();
        // Displays still holding this type's picture must not keep a dangling pointer.
        for (display& d : FormKVR->Displays)
            if (d.TypePicture &&
                (d.TypePicture == PaletteImages[slot] || d.TypePicture == TypeImages[slot]))
                d.TypePicture = nullptr;
    }
    const QSignalBlocker blockTypes(PageControlDisplays);
    // Optional because the palette may not exist, and a QSignalBlocker needs an object.
    std::optional<QSignalBlocker> blockPalette;
    if (Palette()) blockPalette.emplace(Palette());
    // The image is deleted before its page, so the page's own deletion does not delete it a second
    // time.
    delete TypeImages[slot];
    delete TypeTabs[slot];
    // Without the main window its palette pages are already gone with it.
    if (FormKVR) {
        delete PaletteImages[slot];
        delete PaletteTabs[slot];
    }
    // All four pointers are nulled even when the palette pages were not deleted here, so the slot
    // reads as free.
    TypeImages[slot] = nullptr;
    PaletteImages[slot] = nullptr;
    TypeTabs[slot] = nullptr;
    PaletteTabs[slot] = nullptr;
}

// A slot that already has pages is left alone, so pages are never duplicated; LowestFreeSlot
// treats a null TypeTabs entry as a free slot.
void TFormDefine::CreateTypePages(int slot, const std::string& caption) {
    if (slot < 0 || slot >= MaxDisplayTypes || TypeTabs[slot]) return;
    const AvailableDisplayType& type = DisplayTypes[slot];
    const QImage picture = ComposedPicture(type.Width, type.Height);

    auto* page = new QWidget;
    {
        // Adding the first tab makes it current and emits currentChanged; blocking it keeps the
        // handler from running before TypeTabs[slot] is set.
        const QSignalBlocker block(PageControlDisplays);
        PageControlDisplays->addTab(page, L1(caption));
    }
    page->setEnabled(true);
    auto* image = new TImage(page);
    image->Transparent = true;
    image->SetPicture(picture);
    // Fixed spot to the right of the group boxes, which end at x = 502.
    image->move(TypePictureLeft, TypePictureTop);
    image->show();
    TypeTabs[slot] = page;
    TypeImages[slot] = image;

    QTabWidget* palette = Palette();
    // Without the main window only the type page exists, and PaletteTabs[slot] stays null.
    if (!palette) return;
    auto* palettePage = new QWidget;
    {
        const QSignalBlocker block(palette);
        palette->addTab(palettePage, L1(caption));
    }
    palettePage->setEnabled(true);
    auto* paletteImage = new TImage(palettePage);
    paletteImage->Transparent = true;
    paletteImage->SetPicture(image->Picture);
    // Top scales with density: 61 at 96 dpi, and round(61 * 120 / 96) = 76 at 120 dpi.
    CentreOnPalettePage(paletteImage, palettePage, int(std::lround(61.0 * PixelsPerInch / 96.0)));
    paletteImage->show();
    PaletteTabs[slot] = palettePage;
    PaletteImages[slot] = paletteImage;
}

void TFormDefine::BitBtnAddDisplayClick() {
    // The first slot with no type page; -1 when all MaxDisplayTypes slots are taken.
    const int slot = LowestFreeSlot(TypeTabs);
    if (slot < 0) {
        platform::Prompt().MessageBox(
            "The maximum of " + std::to_string(MaxDisplayTypes) + " displays have been defined.",
            "Warning", platform::MsgIcon::Warning, platform::MbOk);
        return;
    }
    {
        const QSignalBlocker blockW(ComboBoxAddDisplayW), blockH(ComboBoxAddDisplayH);
        // Selects "128" and "16" to match the defaults below; signals are blocked because
        // CurrentType does not point at the new slot yet.
        ComboBoxAddDisplayW->setCurrentIndex(4);
        ComboBoxAddDisplayH->setCurrentIndex(1);
    }
    AvailableDisplayType& type = DisplayTypes[slot];
    // Module texts stay as the last clear left them: empty.
    type.Name.clear();
    type.Width = 128;
    type.Height = 16;
    // 16 / 8 gives 2 lines.
    type.Lines = type.Height / 8;
    // The name is empty, so the size text serves as both tab captions.
    CreateTypePages(slot, SizeText(type.Width, type.Height));
    CurrentType = slot;
    {
        const QSignalBlocker block(PageControlDisplays);
        PageControlDisplays->setCurrentWidget(TypeTabs[slot]);
    }
    // The palette switches to the new type too, and the main window's labels and Add button move
    // onto its page and are shown, since setParent hides them.
    if (QTabWidget* palette = Palette()) {
        {
            const QSignalBlocker block(palette);
            palette->setCurrentWidget(PaletteTabs[slot]);
        }
        PalettePage = palette->indexOf(PaletteTabs[slot]);
        SelectedPaletteType = slot;
        for (QWidget* w :
             std::initializer_list<QWidget*>{FormKVR->LabelDisplayType, FormKVR->LabelDisplaySize,
                                             FormKVR->BitBtnAdd2Location}) {
            if (!w) continue;
            w->setParent(PaletteTabs[slot]);
            w->show();
        }
        if (FormKVR->LabelDisplayType) FormKVR->LabelDisplayType->setText(L1(type.Name));
        if (FormKVR->LabelDisplaySize)
            FormKVR->LabelDisplaySize->setText(L1(SizeText(type.Width, type.Height)));
    }
    MarkModified();
    // The page switch above was silent, so the handler runs here to fill the controls and sync the
    // palette.
    PageControlDisplaysChange();
}

void TFormDefine::ShowModule(int row, const std::string& file, const canvas::Hint& hint) {
    // Setting the text also enables or disables the row's Clear button through its textChanged
    // link.
    ModuleEdits[row]->setText(PathQ(file));
    SetPathHint(ModuleEdits[row], hint);
}

void TFormDefine::PageControlDisplaysChange() {
    QTabWidget* palette = Palette();
    const int page = PageControlDisplays->currentIndex();
    const int slot = SlotOfPage(TypeTabs, PageControlDisplays->currentWidget());
    // With no pages, or a current page that belongs to no slot, all four indices become -1 and
    // every shared control is parked and hidden.
    if (PageControlDisplays->count() == 0 || slot < 0) {
        CurrentPage = CurrentType = PalettePage = SelectedPaletteType = -1;
        MoveTypeControls(this, false);
        MovePaletteControlsHome();
        return;
    }
    CurrentPage = page;
    CurrentType = slot;
    const AvailableDisplayType& type = DisplayTypes[slot];
    // Triggers EditAddDisplayNameChange if the text differs; CurrentType is already this slot and
    // the name matches the record, so nothing is marked modified.
    EditAddDisplayName->setText(L1(type.Name));
    {
        const QSignalBlocker blockW(ComboBoxAddDisplayW), blockH(ComboBoxAddDisplayH);
        inputrules::ShowInList(ComboBoxAddDisplayW, QString::number(type.Width));
        inputrules::ShowInList(ComboBoxAddDisplayH, QString::number(type.Height));
    }
    for (int row = 0; row < ModuleCount; ++row)
        ShowModule(row, type.ModuleFile[row], {type.ModuleFile[row], type.ModulePath[row]});
    // PCB410 box at (16, 16), with the PCB630 box 8 pixels below its bottom edge.
    GroupBoxD410->move(16, 16);
    GroupBoxD630->move(16, GroupBoxD410->y() + GroupBoxD410->height() + 8);
    MoveTypeControls(TypeTabs[slot], true);

    // Takes the palette index to be the type page's index, which holds because CreateTypePages and
    // ClearDisplayType add and remove the two pages together.
    PalettePage = CurrentPage;
    SelectedPaletteType = CurrentType;
    if (!palette) return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             FormKVR->LabelDisplayType, FormKVR->LabelDisplaySize, FormKVR->BitBtnAdd2Location})
        if (w) w->show();
    {
        const QSignalBlocker block(palette);
        palette->setCurrentIndex(PalettePage);
    }
    // The main window's handler then moves its labels onto the palette page and fills them.
    FormKVR->PageControlAvailDisplaysChange();
}

bool TFormDefine::DisplaysOfTypeExist(int slot) const {
    if (!FormKVR) return false;
    for (const display& d : FormKVR->Displays)
        if (OfType(d, slot)) return true;
    return false;
}

// Every placed display of the type gets its icon refitted to the type's current picture.
void TFormDefine::RefitIconsOfType(int slot) {
    if (!FormKVR) return;
    for (int i = 0; i < MaxDisplays; ++i)
        if (OfType(FormKVR->Displays[i], slot)) FormKVR->ResizeDisplayIcon(i);
}

void TFormDefine::CaptionPages(int slot, const std::string& caption) {
    // Either page may be absent, and each one is recaptioned only if it exists.
    if (TypeTabs[slot])
        PageControlDisplays->setTabText(PageControlDisplays->indexOf(TypeTabs[slot]), L1(caption));
    if (PaletteTabs[slot] && Palette())
        Palette()->setTabText(Palette()->indexOf(PaletteTabs[slot]), L1(caption));
}

void TFormDefine::EditAddDisplayNameChange() {
    // Ignores changes while no type page is current, such as text set while the window is empty.
    if (CurrentType < 0 || !TypeTabs[CurrentType]) return;
    AvailableDisplayType& type = DisplayTypes[CurrentType];
    const std::string name = StdL1(EditAddDisplayName->text());
    // Marks modified only on a real change, so repeated calls from the size handler or from page
    // switches leave the flag alone.
    if (name != type.Name) {
        type.Name = name;
        MarkModified();
    }
    CaptionPages(CurrentType, TypeCaption(type));
    if (FormKVR && FormKVR->LabelDisplayType) FormKVR->LabelDisplayType->setText(L1(name));
    RefitIconsOfType(CurrentType);
}

void TFormDefine::ComboBoxAddDisplayWChange() {
    // Needs a current page and a type that has pages, since TypeImages[CurrentType] is used below.
    if (CurrentPage < 0 || CurrentType < 0 || !TypeTabs[CurrentType]) return;
    // Only whole positive sizes are taken; a half-typed or foreign text leaves the type alone.
    const auto width = ParsePixelSize(StdL1(ComboBoxAddDisplayW->currentText()));
    const auto height = ParsePixelSize(StdL1(ComboBoxAddDisplayH->currentText()));
    // If either text does not parse, nothing changes, not even the pictures.
    if (!width || !height) return;
    AvailableDisplayType& type = DisplayTypes[CurrentType];

    // The record keeps the typed sizes; only the pictures follow the screen's density.
    QImage picture = ComposedPicture(*width, *height);
    // At 96 dpi the composed picture is used as is; at other densities both sides are scaled
    // through ScaleToScreen.
    if (PixelsPerInch != 96 && !picture.isNull())
        picture = picture.scaled(ScaleToScreen(picture.width(), PixelsPerInch),
                                 ScaleToScreen(picture.height(), PixelsPerInch),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TypeImages[CurrentType]->SetPicture(picture);
    if (PaletteImages[CurrentType]) {
        TImage* paletteImage = PaletteImages[CurrentType];
        paletteImage->SetPicture(picture);
        // Re-centred at its old top because the picture's width may have changed.
        CentreOnPalettePage(paletteImage, PaletteTabs[CurrentType], paletteImage->y());
    }
    // The flag is compared before the sizes are stored; without that the check would always see
    // them equal.
    if (type.Width != *width || type.Height != *height) MarkModified();
    type.Width = *width;
    type.Height = *height;
    // Integer division: a height of 24 gives 3 lines, and 20 gives 2.
    type.Lines = *height / 8;
    // The displays of the type take its new size before the name handler refits their icons,
    // so their records, icon texts and hints follow it.
    if (FormKVR)
        for (display& d : FormKVR->Displays)
            if (OfType(d, CurrentType) && TakeTypeSize(d, type)) MarkModified();
    // The main window's size label changes only while its palette shows this type.
    if (FormKVR && FormKVR->LabelDisplaySize && SelectedPaletteType == CurrentType)
        FormKVR->LabelDisplaySize->setText(L1(SizeText(type.Width, type.Height)));
    // Runs last, so captions and icon refits see the new width and height.
    EditAddDisplayNameChange();
}

void TFormDefine::BitBtnDeleteDisplayClick() {
    const int page = PageControlDisplays->currentIndex();
    // The slot of the current type page; nothing happens when no type page is current.
    const int slot = SlotOfPage(TypeTabs, PageControlDisplays->widget(page));
    if (slot < 0) return;
    if (DisplaysOfTypeExist(slot)) {
        const int answer = platform::Prompt().MessageBox(
            "Displays of this type exist in the current location.\n"
            "Do you want to delete these displays?",
            "Warning", platform::MsgIcon::Warning, platform::MbYes | platform::MbNo);
        // Answering No leaves both the type and its displays untouched.
        if (answer != platform::MbYes) return;
        // A panel left open on a display that goes would store into its emptied slot: it is
        // closed first and the display deselected, as the popup menu's delete does.
        const display* selected = FormKVR->Selected();
        const bool selectedGoes = selected && OfType(*selected, slot);
        if (selectedGoes) FormKVR->CloseDialogs();
        // Each placed display of the type is removed through the main window.
        for (int i = 0; i < MaxDisplays; ++i)
            if (OfType(FormKVR->Displays[i], slot)) FormKVR->DeleteDisplay(i);
        if (selectedGoes) FormKVR->SelectedDisplay = -1;
    }
    // Controls are parked before ClearDisplayType deletes the pages that may carry them.
    MoveTypeControls(this, false);
    MovePaletteControlsHome();
    ClearDisplayType(slot);
    MarkModified();
    // The page to show next, worked out from the deleted page's index and the new page count; both
    // tab controls switch to it silently.
    const int next = PageAfterDelete(page, PageControlDisplays->count());
    {
        const QSignalBlocker block(PageControlDisplays);
        PageControlDisplays->setCurrentIndex(next);
    }
    if (QTabWidget* palette = Palette()) {
        const QSignalBlocker block(palette);
        palette->setCurrentIndex(next);
    }
    // Refreshes the controls for the newly current page, or parks them if no page is left.
    PageControlDisplaysChange();
}

void TFormDefine::ModulePickClick(int row) {
    // Row and current type are checked before the record is touched.
    if (row < 0 || row >= ModuleCount || CurrentType < 0 || !TypeTabs[CurrentType]) return;
    const ModuleRow& m = ModuleRows[row];
    platform::FileDialogRequest request;
    request.title = m.title;
    request.filter = m.filter;
    request.defaultExt = "hex";
    request.fileName = "*.hex";
    const std::string path = platform::Prompt().OpenFile(request);
    // An empty path means the dialog was cancelled, and the record stays unchanged.
    if (path.empty()) return;
    AvailableDisplayType& type = DisplayTypes[CurrentType];
    type.ModulePath[row] = path;
    // The edit shows only the bare name; the full path is kept in the record and in the hint.
    type.ModuleFile[row] = BareFileName(path);
    ShowModule(row, type.ModuleFile[row], {type.ModuleFile[row], path});
    MarkModified();
}

void TFormDefine::ModuleClearClick(int row) {
    if (row < 0 || row >= ModuleCount || CurrentType < 0 || !TypeTabs[CurrentType]) return;
    AvailableDisplayType& type = DisplayTypes[CurrentType];
    type.ModulePath[row].clear();
    type.ModuleFile[row].clear();
    // The edit is emptied, which disables Clear, and both parts of the hint read "No file
    // selected.".
    ShowModule(row, "", {"No file selected.", "No file selected."});
    MarkModified();
}

void TFormDefine::BitBtnLoadAvailableClick() {
    // The button is handed to FormFile along with the request.
    FormFile->CopyTypesFromLocation(BitBtnLoadAvailable);
}

void TFormDefine::FormActivate() {
    // An empty name is used when the main window or its location edit is missing.
    const QString location = FormKVR && FormKVR->EditLocation ? FormKVR->EditLocation->text() : "";
    setWindowTitle("Available Display Types for " + location);
    PageControlDisplaysChange();
}

// Every showing re-titles the window and re-syncs the controls with the current page.
void TFormDefine::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TFormDefine::BitBtnExitClick() {
    if (FormKVR) {
        // Copies the location name back and re-enables the main window's palette; Escape and the
        // close box also land here.
        if (FormKVR->EditLocation) FormKVR->EditLocation->setText(EditLocation->text());
        if (FormKVR->PageControlAvailDisplays) FormKVR->PageControlAvailDisplays->setEnabled(true);
    }
    accept();
}
