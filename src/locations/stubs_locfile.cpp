// TEMPORARY stubs for the canvas, the display-type window and the link commands, so that this
// branch builds and its tests run before those branches are merged. Delete at merge.
#include <QImage>
#include <QTabWidget>
#include <QWidget>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/timage.h"

namespace {
// TEMPORARY: a plain picture of the composed display size.
QImage StubPicture(int width, int height) {
    // Height is raised to at least 16 and width capped at 256 before sizing: 128 x 16 gives 160 x
    // 52, and a height of 8 gives the same 52 rows.
    if (height < 16) height = 16;
    if (width > 256) width = 256;
    QImage picture(width + 32, (height / 8) * 12 - 1 + 29, QImage::Format_ARGB32);
    picture.fill(QColor(30, 30, 30));
    return picture;
}
}  // namespace

// TEMPORARY
void TFormKVR::DrawDisplayPicture(int width, int height) {
    // Made once, hidden, on first use; later calls only replace its picture.
    if (!ImageTheDisplay) {
        ImageTheDisplay = new TImage(this);
        ImageTheDisplay->hide();
    }
    ImageTheDisplay->SetPicture(StubPicture(width, height));
}

// TEMPORARY
int TFormKVR::AddDisplay(TImage* palettePicture) {
    // Returns -1 when there is no picture, no FormDefine or no free slot.
    if (!palettePicture || !FormDefine) return -1;
    int slot = -1;
    // Takes the lowest slot without an icon; the loop stops as soon as one is found.
    for (int i = 0; i < MaxDisplays && slot < 0; ++i)
        if (!Displays[i].Icon) slot = i;
    if (slot < 0) return -1;
    // HighestDisplay only ever rises here.
    if (slot > HighestDisplay) HighestDisplay = slot;
    display& d = Displays[slot];
    d.Icon = new TImage(this);
    d.Icon->SetPicture(palettePicture->Picture);
    // Every new icon starts at the same fixed spot, (322, 10).
    d.Icon->move(322, 10);
    d.TypePicture = palettePicture;
    // The type comes from the palette selection, and the new display copies its lines, width and
    // height from that type's record.
    d.TypeIndex = FormDefine->SelectedPaletteType;
    const AvailableDisplayType& type = FormDefine->DisplayTypes[d.TypeIndex];
    d.Lines = type.Lines;
    d.Width = type.Width;
    d.Height = type.Height;
    return slot;
}

// TEMPORARY
void TFormKVR::DeleteDisplay(int slot) {
    if (slot < 0 || slot >= MaxDisplays) return;
    delete Displays[slot].Icon;
    // After the icon is deleted, the whole record is reset to its default.
    Displays[slot] = display();
    // When the highest display goes, the lower slots are searched for the next one with an icon;
    // HighestDisplay falls back to 0 if none is found.
    if (HighestDisplay == slot) {
        HighestDisplay = 0;
        for (int i = slot - 1; i > 0 && !HighestDisplay; --i)
            if (Displays[i].Icon) HighestDisplay = i;
    }
}

// TEMPORARY
void TFormKVR::ResizeDisplayIcon(int slot) {
    if (slot < 0 || slot >= MaxDisplays || !Displays[slot].Icon || !FormDefine) return;
    const int type = Displays[slot].TypeIndex;
    if (type < 0 || type >= MaxDisplayTypes || !FormDefine->TypeImages[type]) return;
    Displays[slot].Icon->SetPicture(FormDefine->TypeImages[type]->Picture);
}

// TEMPORARY
void TFormKVR::RedrawAllDisplays() {}
// TEMPORARY
void TFormKVR::PageControlAvailDisplaysChange() {}
// TEMPORARY
void TFormKVR::CloseDialogs() {}

// TEMPORARY: the link branch disconnects the selected display.
void TFormKVR::BitBtnDisconnectClick() {
    // Only the Connected flag is cleared, and only for an in-range selection.
    if (SelectedDisplay >= 0 && SelectedDisplay < MaxDisplays)
        Displays[SelectedDisplay].Connected = false;
}

// TEMPORARY
void TFormDefine::ClearDisplayType(int slot) {
    if (slot < 0 || slot >= MaxDisplayTypes) return;
    DisplayTypes[slot] = AvailableDisplayType();
    // Pointers to this slot's pictures are cleared before the pages go, since each image is a
    // child of its page and is deleted with it.
    for (display& d : FormKVR->Displays)
        if (d.TypePicture == PaletteImages[slot] || d.TypePicture == TypeImages[slot])
            d.TypePicture = nullptr;
    delete TypeTabs[slot];
    delete PaletteTabs[slot];
    TypeTabs[slot] = PaletteTabs[slot] = nullptr;
    TypeImages[slot] = PaletteImages[slot] = nullptr;
}

// TEMPORARY
void TFormDefine::CreateTypePages(int slot, const std::string&) {
    // Does nothing out of range or when the pages exist; these pages are not added to any tab
    // control.
    if (slot < 0 || slot >= MaxDisplayTypes || TypeTabs[slot]) return;
    TypeTabs[slot] = new QWidget;
    TypeImages[slot] = new TImage(TypeTabs[slot]);
    TypeImages[slot]->SetPicture(StubPicture(DisplayTypes[slot].Width, DisplayTypes[slot].Height));
    PaletteTabs[slot] = new QWidget;
    PaletteImages[slot] = new TImage(PaletteTabs[slot]);
    // The palette image gets the same picture as the type image.
    PaletteImages[slot]->SetPicture(TypeImages[slot]->Picture);
}

// TEMPORARY
void TFormDefine::PageControlDisplaysChange() {}
