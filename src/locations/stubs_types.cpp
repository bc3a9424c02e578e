// TEMPORARY stubs for the canvas methods the display-type window calls, until the canvas lands.
#include <QLabel>
#include <QPainter>

#include "locations/displaytypes.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/timage.h"

namespace {
// TEMPORARY: the canvas creates these with the main window.
void EnsureCanvasControlsStub(TFormKVR* kvr) {
    // Each control is made only while null and starts hidden, so repeated calls change nothing;
    // both labels are parented to the palette.
    if (!kvr->ImageTheDisplay) {
        kvr->ImageTheDisplay = new TImage(kvr);
        kvr->ImageTheDisplay->hide();
    }
    if (!kvr->LabelDisplayType) {
        kvr->LabelDisplayType = new QLabel(kvr->PageControlAvailDisplays);
        kvr->LabelDisplayType->hide();
    }
    if (!kvr->LabelDisplaySize) {
        kvr->LabelDisplaySize = new QLabel(kvr->PageControlAvailDisplays);
        kvr->LabelDisplaySize->hide();
    }
}
}  // namespace

// TEMPORARY: a plain dark picture of the composed size.
void TFormKVR::DrawDisplayPicture(int width, int height) {
    // Runs first because SetPicture below needs ImageTheDisplay.
    EnsureCanvasControlsStub(this);
    // For 64 x 8 the height becomes 16, giving a 96 x 52 picture.
    if (height < 16) height = 16;
    if (width > 256) width = 256;
    QImage picture(width + 32, (height / 8) * 12 - 1 + 29, QImage::Format_ARGB32);
    picture.fill(QColor(30, 30, 30));
    ImageTheDisplay->SetPicture(picture);
}

// TEMPORARY
void TFormKVR::ResizeDisplayIcon(int slot) {
    if (slot < 0 || slot >= MaxDisplays || !Displays[slot].Icon || !FormDefine) return;
    const int type = Displays[slot].TypeIndex;
    if (type < 0 || type >= MaxDisplayTypes || !FormDefine->TypeImages[type]) return;
    Displays[slot].Icon->SetPicture(FormDefine->TypeImages[type]->Picture);
}

// TEMPORARY
void TFormKVR::DeleteDisplay(int slot) {
    if (slot < 0 || slot >= MaxDisplays) return;
    delete Displays[slot].Icon;
    Displays[slot] = display{};
    if (HighestDisplay == slot) {
        HighestDisplay = 0;
        // Searches every lower slot down to 0 and stops at the first with an icon; HighestDisplay
        // stays 0 if none has one.
        for (int i = slot - 1; i >= 0; --i)
            if (Displays[i].Icon) {
                HighestDisplay = i;
                break;
            }
    }
}

// TEMPORARY
void TFormKVR::PageControlAvailDisplaysChange() {
    EnsureCanvasControlsStub(this);
    if (!FormDefine) return;
    QWidget* page = PageControlAvailDisplays->currentWidget();
    // With no current page, both palette indices become -1 and the labels and Add button are
    // hidden.
    if (!page) {
        FormDefine->SelectedPaletteType = FormDefine->PalettePage = -1;
        LabelDisplayType->hide();
        LabelDisplaySize->hide();
        BitBtnAdd2Location->hide();
        return;
    }
    FormDefine->PalettePage = PageControlAvailDisplays->currentIndex();
    // The three controls move onto the shown page; setParent leaves them hidden until a caller
    // shows them, as PageControlDisplaysChange does.
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabelDisplayType, LabelDisplaySize, BitBtnAdd2Location})
        w->setParent(page);
    FormDefine->SelectedPaletteType = displaytypes::SlotOfPage(FormDefine->PaletteTabs, page);
    // Texts are set only when the page belongs to a type slot; otherwise the labels keep their old
    // texts.
    if (FormDefine->SelectedPaletteType >= 0) {
        const AvailableDisplayType& t = FormDefine->DisplayTypes[FormDefine->SelectedPaletteType];
        LabelDisplayType->setText(L1(t.Name));
        LabelDisplaySize->setText(L1(displaytypes::SizeText(t.Width, t.Height)));
    }
}
