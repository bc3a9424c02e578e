/*
 * Drives the display-type window and the main window's palette through their click handlers and
 * widgets. Each type slot has one page on each of the two tab widgets, so adds, deletes, renames
 * and resizes must keep slots, pages, pictures and the location's modified flag in step. The
 * fixture takes both tab widgets only after the shared application fixture has built the forms.
 * Its prompter records every question and file dialog and returns scripted answers in order; when
 * no answer is left, a dialog counts as cancelled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "support/app_fixture.h"
#include "support/input_events.h"

namespace {

// `types` is the type window's page control and `palette` is the main window's available-displays
// page control, so every test can compare the two.
class DefineTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_NE(FormDefine, nullptr);
        ASSERT_NE(FormKVR, nullptr);
        types = FormDefine->PageControlDisplays;
        palette = FormKVR->PageControlAvailDisplays;
    }

    void AddTypes(int n) {
        // Each click adds one type with the defaults checked below. After 16 types a click is
        // refused with a warning.
        for (int i = 0; i < n; ++i) FormDefine->BitBtnAddDisplayClick();
    }

    // A display of `type` in display slot `slot`, as the canvas would leave it.
    void PlaceDisplay(int slot, int type) {
        // The slot gets an icon, its type index and that type's palette picture. HighestDisplay is
        // raised so that loops over displays reach this slot.
        display& d = FormKVR->Displays[slot];
        d.Icon = new TImage(FormKVR);
        d.TypeIndex = type;
        d.TypePicture = FormDefine->PaletteImages[type];
        FormKVR->HighestDisplay = std::max(FormKVR->HighestDisplay, slot);
    }

    // Reads tab captions back through StdL1, so they can be compared with plain string literals.
    std::string TypeTab(int page) const { return StdL1(types->tabText(page)); }
    std::string PaletteTab(int page) const { return StdL1(palette->tabText(page)); }

    QTabWidget* types = nullptr;
    QTabWidget* palette = nullptr;
};

// At start no slot has a page and every width is 0. A value of -1 marks that there is no current
// type and no current page.
TEST_F(DefineTest, StartsWithNoTypesAndNoPages) {
    EXPECT_EQ(types->count(), 0);
    EXPECT_EQ(FormDefine->CurrentType, -1);
    EXPECT_EQ(FormDefine->CurrentPage, -1);
    for (int slot = 0; slot < MaxDisplayTypes; ++slot) {
        EXPECT_EQ(FormDefine->TypeTabs[slot], nullptr);
        EXPECT_EQ(FormDefine->DisplayTypes[slot].Width, 0);
    }
}

TEST_F(DefineTest, AddOnAnEmptyTableMakesSlotZeroActiveOnBothPageControls) {
    // On an empty table the first add fills slot 0 and makes its page current on both tab widgets.
    FormDefine->BitBtnAddDisplayClick();

    const AvailableDisplayType& t = FormDefine->DisplayTypes[0];
    EXPECT_EQ(t.Width, 128);
    EXPECT_EQ(t.Height, 16);
    EXPECT_EQ(t.Lines, 2);
    EXPECT_EQ(t.Name, "");
    ASSERT_EQ(types->count(), 1);
    ASSERT_EQ(palette->count(), 1);
    EXPECT_EQ(types->currentWidget(), FormDefine->TypeTabs[0]);
    EXPECT_EQ(palette->currentWidget(), FormDefine->PaletteTabs[0]);
    EXPECT_EQ(FormDefine->CurrentType, 0);
    EXPECT_EQ(FormDefine->CurrentPage, 0);
    EXPECT_EQ(FormDefine->SelectedPaletteType, 0);
    EXPECT_EQ(FormDefine->PalettePage, 0);
    // The caption set by an add has no trailing blank, unlike TypeCaption for a nameless type.
    // After a size change the blank appears (see SizeChange below).
    EXPECT_EQ(TypeTab(0), "128x16");
    EXPECT_EQ(PaletteTab(0), "128x16");
    EXPECT_TRUE(FormKVR->LocationModified);

    // Both pictures carry the composed picture at its own size.
    TImage* typeImage = FormDefine->TypeImages[0];
    TImage* paletteImage = FormDefine->PaletteImages[0];
    ASSERT_TRUE(typeImage && paletteImage && FormComponents->ImageTheDisplay);
    EXPECT_EQ(typeImage->parentWidget(), FormDefine->TypeTabs[0]);
    EXPECT_EQ(paletteImage->parentWidget(), FormDefine->PaletteTabs[0]);
    EXPECT_EQ(typeImage->Picture.size(), FormComponents->ImageTheDisplay->Picture.size());
    EXPECT_EQ(paletteImage->Picture, typeImage->Picture);
    // The picture's position on its page is fixed, and this value is compared exactly as it
    // stands.
    EXPECT_EQ(typeImage->pos(), QPoint(568, 96));

    // The type controls sit on the new page, the palette controls on the palette page.
    EXPECT_EQ(FormDefine->GroupBoxD410->parentWidget(), FormDefine->TypeTabs[0]);
    // GroupBoxD410 and BitBtnAdd2Location are shared controls that move to the current page.
    // Besides being reparented, they must also be visible there.
    EXPECT_FALSE(FormDefine->GroupBoxD410->isHidden());
    EXPECT_EQ(FormKVR->BitBtnAdd2Location->parentWidget(), FormDefine->PaletteTabs[0]);
    EXPECT_FALSE(FormKVR->BitBtnAdd2Location->isHidden());
    EXPECT_EQ(StdL1(FormKVR->LabelDisplaySize->text()), "128x16");
}

TEST_F(DefineTest, SeventeenthTypeIsRefused) {
    // Fills all 16 slots. The flag and the prompts are then reset, so that only the refused click
    // is measured.
    AddTypes(MaxDisplayTypes);
    FormKVR->LocationModified = false;
    prompter->prompts.clear();

    FormDefine->BitBtnAddDisplayClick();

    // The refusal is one warning with an OK button only. It leaves both page counts and the
    // modified flag as they were.
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].text, "The maximum of 16 displays have been defined.");
    EXPECT_EQ(prompter->prompts[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(prompter->prompts[0].buttons, platform::MbOk);
    EXPECT_EQ(types->count(), MaxDisplayTypes);
    EXPECT_EQ(palette->count(), MaxDisplayTypes);
    EXPECT_FALSE(FormKVR->LocationModified);
}

// Deleting slot 1 of three and then adding again reuses slot 1, but its new pages go after slot
// 2's pages. Slot 1 then sits on page 2, so CurrentType holds the slot while CurrentPage and
// PalettePage hold the page.
TEST_F(DefineTest, DeletedSlotIsReusedButItsPagesComeLast) {
    AddTypes(3);
    types->setCurrentIndex(1);
    ASSERT_EQ(FormDefine->CurrentType, 1);
    FormDefine->BitBtnDeleteDisplayClick();
    EXPECT_EQ(FormDefine->TypeTabs[1], nullptr);
    EXPECT_EQ(FormDefine->DisplayTypes[1].Width, 0);

    FormDefine->BitBtnAddDisplayClick();

    ASSERT_NE(FormDefine->TypeTabs[1], nullptr);
    EXPECT_EQ(types->indexOf(FormDefine->TypeTabs[1]), 2);
    EXPECT_EQ(palette->indexOf(FormDefine->PaletteTabs[1]), 2);
    EXPECT_EQ(FormDefine->CurrentType, 1);
    EXPECT_EQ(FormDefine->CurrentPage, 2);
    EXPECT_EQ(FormDefine->SelectedPaletteType, 1);
    EXPECT_EQ(palette->currentIndex(), 2);

    FormKVR->LocationModified = false;
    // The name edit writes straight into the current slot's type. It recaptions only that slot's
    // pages, on both tab widgets, and shows the name in the main window's type label.
    FormDefine->EditAddDisplayName->setText("Lobby");
    EXPECT_EQ(FormDefine->DisplayTypes[1].Name, "Lobby");
    EXPECT_EQ(TypeTab(2), "128x16 Lobby");
    EXPECT_EQ(PaletteTab(2), "128x16 Lobby");
    EXPECT_EQ(TypeTab(1), "128x16");  // slot 2's page is untouched
    EXPECT_EQ(StdL1(FormKVR->LabelDisplayType->text()), "Lobby");
    EXPECT_TRUE(FormKVR->LocationModified);
}

// Pages 0, 1 and 2 hold slots 0, 1 and 2. Deleting page 0 shows the old page 1, now at index 0,
// which is slot 1. This agrees with PageAfterDelete.
TEST_F(DefineTest, ActivePageAfterDelete) {
    const struct {
        int deletedPage;
        int shownPage;
        int shownSlot;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deletedPage);
        // State carries over between loop passes, so each case starts from an empty table by
        // clearing every slot.
        for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
        AddTypes(3);
        types->setCurrentIndex(c.deletedPage);
        FormKVR->LocationModified = false;

        FormDefine->BitBtnDeleteDisplayClick();

        EXPECT_EQ(types->count(), 2);
        EXPECT_EQ(palette->count(), 2);
        EXPECT_EQ(types->currentIndex(), c.shownPage);
        EXPECT_EQ(palette->currentIndex(), c.shownPage);
        EXPECT_EQ(FormDefine->CurrentType, c.shownSlot);
        EXPECT_EQ(FormDefine->SelectedPaletteType, c.shownSlot);
        // The shared type controls must follow the page that is now shown.
        EXPECT_EQ(FormDefine->GroupBoxD410->parentWidget(), types->currentWidget());
        EXPECT_TRUE(FormKVR->LocationModified);
    }
}

TEST_F(DefineTest, DeletingTheLastTypeHidesTypeAndPaletteControls) {
    // Once the only type is deleted, all four counters go back to -1 and the type and palette
    // controls are hidden on both windows.
    FormDefine->BitBtnAddDisplayClick();
    FormDefine->BitBtnDeleteDisplayClick();

    EXPECT_EQ(types->count(), 0);
    EXPECT_EQ(palette->count(), 0);
    EXPECT_EQ(FormDefine->CurrentType, -1);
    EXPECT_EQ(FormDefine->CurrentPage, -1);
    EXPECT_EQ(FormDefine->SelectedPaletteType, -1);
    EXPECT_EQ(FormDefine->PalettePage, -1);
    EXPECT_TRUE(FormDefine->GroupBoxD410->isHidden());
    EXPECT_TRUE(FormDefine->BitBtnDeleteDisplay->isHidden());
    EXPECT_TRUE(FormKVR->LabelDisplayType->isHidden());
    EXPECT_TRUE(FormKVR->BitBtnAdd2Location->isHidden());
}

// The location reader clears every slot while the shared controls sit on a type page.
TEST_F(DefineTest, ClearingSlotsKeepsTheSharedControls) {
    AddTypes(2);
    // A QPointer turns null when its widget is destroyed. The assert below therefore proves that
    // the shared controls outlived the pages they sat on.
    QPointer<QGroupBox> group = FormDefine->GroupBoxD630;
    QPointer<QComboBox> width = FormDefine->ComboBoxAddDisplayW;
    QPointer<QLabel> typeLabel = FormKVR->LabelDisplayType;
    QPointer<QPushButton> add = FormKVR->BitBtnAdd2Location;

    for (int slot = 0; slot < MaxDisplayTypes; ++slot) FormDefine->ClearDisplayType(slot);
    // Slots -1 and 16 lie outside the table and must be ignored without harm.
    FormDefine->ClearDisplayType(-1);
    FormDefine->ClearDisplayType(MaxDisplayTypes);

    ASSERT_TRUE(group && width && typeLabel && add);
    EXPECT_EQ(types->count(), 0);
    EXPECT_EQ(palette->count(), 0);
    // A later add must find the same controls and move them onto its new pages.
    FormDefine->BitBtnAddDisplayClick();
    EXPECT_EQ(group->parentWidget(), FormDefine->TypeTabs[0]);
    EXPECT_EQ(add->parentWidget(), FormDefine->PaletteTabs[0]);
}

TEST_F(DefineTest, DeleteAsksFirstWhenDisplaysOfTheTypeExist) {
    AddTypes(3);
    // Slot 0 holds a display of type 0, and slots 3 and 5 hold displays of type 1. Type 2, current
    // after three adds, has none.
    PlaceDisplay(0, 0);
    PlaceDisplay(3, 1);
    PlaceDisplay(5, 1);
    // Type 2 has no displays: it goes without a question.
    FormDefine->BitBtnDeleteDisplayClick();
    EXPECT_TRUE(prompter->prompts.empty());
    EXPECT_EQ(FormDefine->TypeTabs[2], nullptr);
    types->setCurrentIndex(1);

    // Answering No keeps the type and both of its displays. The question offers Yes and No
    // buttons.
    prompter->messageAnswers = {platform::MbNo};
    FormDefine->BitBtnDeleteDisplayClick();
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_EQ(prompter->MessageTexts()[0],
              "Displays of this type exist in the current location.\n"
              "Do you want to delete these displays?");
    EXPECT_EQ(prompter->prompts[0].buttons, platform::MbYes | platform::MbNo);
    EXPECT_NE(FormDefine->TypeTabs[1], nullptr);
    EXPECT_NE(FormKVR->Displays[3].Icon, nullptr);
    EXPECT_NE(FormKVR->Displays[5].Icon, nullptr);

    prompter->messageAnswers = {platform::MbYes};
    // Yes deletes the type together with every display of that type. HighestDisplay drops back to
    // 0 because slot 0 is the last display left.
    FormDefine->BitBtnDeleteDisplayClick();
    EXPECT_EQ(FormDefine->TypeTabs[1], nullptr);
    EXPECT_EQ(FormKVR->Displays[3].Icon, nullptr);
    EXPECT_EQ(FormKVR->Displays[5].Icon, nullptr);
    EXPECT_NE(FormKVR->Displays[0].Icon, nullptr);  // another type's display stays
    EXPECT_EQ(FormKVR->HighestDisplay, 0);
}

// Each row's pick button opens a file dialog whose title and filter belong to that row. The chosen
// path is kept whole in ModulePath, and only its bare name goes into ModuleFile.
TEST_F(DefineTest, ModulePickerStoresPathAndBareNameOfItsRow) {
    AddTypes(2);
    types->setCurrentIndex(0);
    const int fontRow = 14;
    // File answers are used in order: the first goes to row 0 and the second to row 14.
    prompter->fileAnswers = {"C:\\hex\\fw.hex", "/opt/hex/f4.hex"};
    FormDefine->ModulePickButtons[0]->click();
    FormDefine->ModulePickButtons[fontRow]->click();

    ASSERT_EQ(prompter->prompts.size(), 2u);
    const auto& request = prompter->prompts[1].file;
    // The file request offers only .hex files, with "*.hex" as the proposed name.
    EXPECT_EQ(request.title, "Open 630 Font File");
    EXPECT_EQ(request.filter, "630 Font|*.hex");
    EXPECT_EQ(request.defaultExt, "hex");
    EXPECT_EQ(request.fileName, "*.hex");
    EXPECT_EQ(prompter->prompts[0].file.title, "Open 410 FirmWare File");

    const AvailableDisplayType& t = FormDefine->DisplayTypes[0];
    EXPECT_EQ(t.ModulePath[0], "C:\\hex\\fw.hex");
    EXPECT_EQ(t.ModuleFile[0], "fw.hex");
    EXPECT_EQ(t.ModulePath[fontRow], "/opt/hex/f4.hex");
    EXPECT_EQ(t.ModuleFile[fontRow], "f4.hex");
    // The row's edit shows the bare name as its text and tooltip, and the full path as its status
    // tip. Only rows that hold a file enable their clear button.
    QLineEdit* edit = FormDefine->ModuleEdits[0];
    EXPECT_EQ(edit->objectName(), "EditPCB410fw");
    EXPECT_EQ(StdL1(edit->text()), "fw.hex");
    EXPECT_EQ(StdL1(edit->toolTip()), "fw.hex");
    EXPECT_EQ(StdL1(edit->statusTip()), "C:\\hex\\fw.hex");
    EXPECT_TRUE(FormDefine->ModuleClearButtons[0]->isEnabled());
    EXPECT_FALSE(FormDefine->ModuleClearButtons[1]->isEnabled());
    EXPECT_TRUE(FormKVR->LocationModified);

    // The other type shows its own, empty modules; coming back shows these again.
    types->setCurrentIndex(1);
    // The module edits are shared by all types, so switching pages refills them from the newly
    // current type.
    EXPECT_EQ(StdL1(edit->text()), "");
    EXPECT_FALSE(FormDefine->ModuleClearButtons[0]->isEnabled());
    types->setCurrentIndex(0);
    EXPECT_EQ(StdL1(edit->text()), "fw.hex");

    // A cancelled dialog changes nothing.
    FormDefine->ModulePickButtons[0]->click();
    // Both scripted file answers are used up, so this pick returns no file and the stored path
    // stays.
    EXPECT_EQ(t.ModulePath[0], "C:\\hex\\fw.hex");
}

TEST_F(DefineTest, ClearButtonEmptiesPathAndBareName) {
    // Row 8 gets a file first, so that clearing it has something to empty.
    FormDefine->BitBtnAddDisplayClick();
    prompter->fileAnswers = {"C:\\hex\\cfg.hex"};
    FormDefine->ModulePickButtons[8]->click();
    FormKVR->LocationModified = false;

    // Clearing puts back the "No file selected." tooltip, disables the row's clear button and
    // still counts as a change to the location.
    FormDefine->ModuleClearButtons[8]->click();

    const AvailableDisplayType& t = FormDefine->DisplayTypes[0];
    EXPECT_EQ(t.ModulePath[8], "");
    EXPECT_EQ(t.ModuleFile[8], "");
    EXPECT_EQ(StdL1(FormDefine->ModuleEdits[8]->text()), "");
    EXPECT_EQ(StdL1(FormDefine->ModuleEdits[8]->toolTip()), "No file selected.");
    EXPECT_FALSE(FormDefine->ModuleClearButtons[8]->isEnabled());
    EXPECT_TRUE(FormKVR->LocationModified);
}

TEST_F(DefineTest, SizeChangeStoresTypedSizesAndScalesOnlyPictures) {
    // Runs once at 96 and once at 120 pixels per inch. The stored size is always what was typed,
    // and only the pictures scale by dpi/96. For example, at 120 dpi a composed picture 100 pixels
    // wide is shown 125 wide.
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        // Clearing slot 0 lets each pass add its type into slot 0 again.
        FormDefine->ClearDisplayType(0);
        FormDefine->PixelsPerInch = dpi;
        FormDefine->BitBtnAddDisplayClick();
        FormKVR->LocationModified = false;

        FormDefine->ComboBoxAddDisplayH->setCurrentText("24");

        const AvailableDisplayType& t = FormDefine->DisplayTypes[0];
        EXPECT_EQ(t.Width, 128);
        EXPECT_EQ(t.Height, 24);
        // Lines follow the height in steps of 8 pixels: 16 gives 2 lines and 24 gives 3.
        EXPECT_EQ(t.Lines, 3);
        EXPECT_TRUE(FormKVR->LocationModified);
        // A caption set by a size change keeps the trailing blank of a nameless type.
        EXPECT_EQ(TypeTab(0), "128x24 ");
        EXPECT_EQ(PaletteTab(0), "128x24 ");
        EXPECT_EQ(StdL1(FormKVR->LabelDisplaySize->text()), "128x24");
        const QSize composed = FormComponents->ImageTheDisplay->Picture.size();
        const QSize expected(composed.width() * dpi / 96, composed.height() * dpi / 96);
        EXPECT_EQ(FormDefine->TypeImages[0]->Picture.size(), expected);
        EXPECT_EQ(FormDefine->PaletteImages[0]->Picture.size(), expected);
    }
}

TEST_F(DefineTest, TypedSizesThatAreNotPositiveWholeNumbersAreIgnored) {
    FormDefine->BitBtnAddDisplayClick();
    FormKVR->LocationModified = false;
    // Zero, negative, non-numeric, empty and fractional texts leave both stored sizes at 128x16.
    // None of them marks the location modified or recaptions the page.
    for (const char* text : {"0", "-64", "abc", "", "12.5"}) {
        FormDefine->ComboBoxAddDisplayW->setCurrentText(text);
        FormDefine->ComboBoxAddDisplayH->setCurrentText(text);
        EXPECT_EQ(FormDefine->DisplayTypes[0].Width, 128) << text;
        EXPECT_EQ(FormDefine->DisplayTypes[0].Height, 16) << text;
    }
    EXPECT_FALSE(FormKVR->LocationModified);
    EXPECT_EQ(TypeTab(0), "128x16");
}

// Only the icons of the resized type are refitted to its new picture size. The icon of type 1
// keeps its picture unchanged.
TEST_F(DefineTest, SizeChangeRefitsTheIconsOfThatTypeOnly) {
    AddTypes(2);
    PlaceDisplay(0, 0);
    PlaceDisplay(1, 1);
    types->setCurrentIndex(0);
    const QImage before = FormKVR->Displays[1].Icon->Picture;

    FormDefine->ComboBoxAddDisplayW->setCurrentText("256");

    EXPECT_EQ(FormKVR->Displays[0].Icon->size(), FormDefine->TypeImages[0]->size());
    EXPECT_EQ(FormKVR->Displays[1].Icon->Picture, before);
}

// Each type's palette picture stands centred on its own page of the shown palette, from the
// moment the type is added and after its size changes.
TEST_F(DefineTest, PalettePicturesStandCentredOnTheirPages) {
    // Administrator mode and a shown main window make the palette visible, so its pages get real
    // sizes when they are laid out.
    FormKVR->SetAdministratorMode(true);
    FormKVR->show();
    ASSERT_TRUE(palette->isVisible());
    // The picture must lie inside its page, and its left and right margins may differ by at most
    // one pixel, for an odd leftover.
    const auto expectCentred = [](int slot) {
        SCOPED_TRACE(slot);
        QApplication::processEvents();  // the page stack lays out its pages
        const QWidget* page = FormDefine->PaletteTabs[slot];
        const QRect picture = FormDefine->PaletteImages[slot]->geometry();
        EXPECT_TRUE(page->rect().contains(picture)) << picture.x() << " on " << page->width();
        EXPECT_LE(std::abs(picture.left() - (page->width() - 1 - picture.right())), 1)
            << picture.x() << " on " << page->width();
    };
    for (int slot = 0; slot < 3; ++slot) {
        FormDefine->BitBtnAddDisplayClick();
        // After each add every earlier page is checked again, because a new page must not move the
        // older pictures.
        for (int shown = 0; shown <= slot; ++shown) expectCentred(shown);
    }
    // This width change acts on slot 2, the type added last and still current.
    FormDefine->ComboBoxAddDisplayW->setCurrentText("64");
    expectCentred(2);
}

TEST_F(DefineTest, ViewingPagesDoesNotMarkTheLocationModified) {
    // Switching pages and activating the window refill the controls from the stored type. None of
    // this counts as an edit, so the typed name and the width survive.
    AddTypes(2);
    FormDefine->EditAddDisplayName->setText("Hall");
    FormKVR->LocationModified = false;
    types->setCurrentIndex(0);
    types->setCurrentIndex(1);
    FormDefine->FormActivate();
    EXPECT_FALSE(FormKVR->LocationModified);
    EXPECT_EQ(StdL1(FormDefine->EditAddDisplayName->text()), "Hall");
    EXPECT_EQ(FormDefine->ComboBoxAddDisplayW->currentText(), "128");
}

// The size lists show a type's size as their item, so that the wheel (or a key) steps on from
// the size shown: from 128 to 144, from 16 to 24.
TEST_F(DefineTest, AFocusedSizeListStepsFromTheSizeItShows) {
    // Even before any type exists, each size list's index already points at the item matching its
    // text.
    for (QComboBox* list : {FormDefine->ComboBoxAddDisplayW, FormDefine->ComboBoxAddDisplayH})
        EXPECT_EQ(list->currentIndex(), list->findText(list->currentText()));
    AddTypes(2);
    // These sizes go to slot 1, current after the second add, so slot 0 keeps 128x16.
    FormDefine->ComboBoxAddDisplayW->setCurrentText("96");
    FormDefine->ComboBoxAddDisplayH->setCurrentText("32");
    ASSERT_EQ(FormDefine->DisplayTypes[1].Width, 96);
    types->setCurrentIndex(0);
    ASSERT_EQ(FormDefine->CurrentType, 0);
    FormDefine->show();
    QApplication::setActiveWindow(FormDefine);
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormDefine));
    const struct {
        QComboBox* list;
        const char* shown;
        const char* next;
        // A member pointer to the stored field that the list writes to.
        int AvailableDisplayType::*size;
    } lists[] = {
        {FormDefine->ComboBoxAddDisplayW, "128", "144", &AvailableDisplayType::Width},
        {FormDefine->ComboBoxAddDisplayH, "16", "24", &AvailableDisplayType::Height},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.list->currentText(), c.shown);
        c.list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.list->hasFocus());
        // A wheel step of -1 over the focused list moves to the next item, and the stored size
        // must follow it.
        WheelOver(c.list, -1);
        EXPECT_EQ(c.list->currentText(), c.next);
        EXPECT_EQ(FormDefine->DisplayTypes[0].*c.size, c.list->currentText().toInt());
    }
    FormDefine->hide();
}

TEST_F(DefineTest, ActivationCaptionsWithTheLocationAndDoneHandsTheNameBack) {
    // Activation titles the window with the main window's location name. Done copies the type
    // window's own name back and enables the palette again.
    FormKVR->EditLocation->setText("North Yard");
    FormDefine->FormActivate();
    EXPECT_EQ(StdL1(FormDefine->windowTitle()), "Available Display Types for North Yard");

    FormDefine->EditLocation->setText("South Yard");
    palette->setEnabled(false);
    FormDefine->BitBtnExitClick();
    EXPECT_EQ(StdL1(FormKVR->EditLocation->text()), "South Yard");
    EXPECT_TRUE(palette->isEnabled());
}

}  // namespace
