/*
 * Builds display types and displays in tests through the same forms the program uses.
 * DefineTestType must fill a slot before AddTestDisplay places a display from that slot's palette
 * image.
 */
#include "support/location_helpers.h"

#include <QTabWidget>

#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/timage.h"

void DefineTestType(int slot, const std::string& name, int width, int height) {
    AvailableDisplayType& type = FormDefine->DisplayTypes[size_t(slot)];
    type.Name = name;
    type.Width = width;
    type.Height = height;
    // Lines is a whole division by 8: a height of 16 gives 2 lines, and so does 20.
    type.Lines = height / 8;
    FormKVR->DrawDisplayPicture(width, height);
    const QImage& picture = FormComponents->ImageTheDisplay->Picture;
    FormDefine->TypeTabs[size_t(slot)] = new QWidget(FormDefine);
    FormDefine->TypeImages[size_t(slot)] = new TImage(FormDefine->TypeTabs[size_t(slot)]);
    FormDefine->TypeImages[size_t(slot)]->SetPicture(picture);
    auto* page = new QWidget;
    FormDefine->PaletteTabs[size_t(slot)] = page;
    FormDefine->PaletteImages[size_t(slot)] = new TImage(page);
    FormDefine->PaletteImages[size_t(slot)]->SetPicture(picture);
    // Centres the picture on a palette page 280 wide: a 96-wide picture lands at x 92.
    FormDefine->PaletteImages[size_t(slot)]->move((280 - picture.width()) / 2, 61);
    FormKVR->PageControlAvailDisplays->addTab(page, QString::fromStdString(name));
    FormKVR->PageControlAvailDisplays->setCurrentWidget(page);
}

int AddTestDisplay(int typeSlot) {
    FormDefine->SelectedPaletteType = typeSlot;
    return FormKVR->AddDisplay(FormDefine->PaletteImages[size_t(typeSlot)]);
}
