// A whole session as the user has it: types defined, displays placed from the palette, edited,
// dragged, locked and scrolled, the location saved; the program stopped and started again and
// the location opened with every display where it was.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "locations/unitcomponents.h"
#include "locations/unitfile.h"
#include "platform/text.h"
#include "shell/unitsettings.h"
#include "test_filecommands_fixture.h"

using platform::MbNo;
using platform::MbYes;

namespace {

struct Placed {
    std::string address;
    std::string name;
    int type;
    int canvasX, canvasY;  // position on the whole canvas, scroll offsets added
    bool locked;
};

std::vector<Placed> PlacedDisplays() {
    std::vector<Placed> all;
    for (int i = 0; i <= FormKVR->HighestDisplay; ++i) {
        const display& d = FormKVR->Displays[size_t(i)];
        if (!d.Icon) continue;
        all.push_back({d.Address, d.Name, d.TypeIndex, d.Icon->x() + FormKVR->ScrollOffsetX,
                       d.Icon->y() + FormKVR->ScrollOffsetY, d.Locked});
    }
    return all;
}

bool operator==(const Placed& a, const Placed& b) {
    return a.address == b.address && a.name == b.name && a.type == b.type &&
           a.canvasX == b.canvasX && a.canvasY == b.canvasY && a.locked == b.locked;
}

std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << p.address << " '" << p.name << "' type " << p.type << " at " << p.canvasX << ","
               << p.canvasY << (p.locked ? " locked" : "");
}

// Gives the selected display an address and a name through the edit panel.
void EditSelected(const std::string& address, const std::string& name) {
    FormComponents->PopupMenuDisplayPopup();
    ASSERT_TRUE(FormComponents->PopupEdit->isEnabled());
    FormComponents->PopupEdit->trigger();
    ASSERT_TRUE(FormKVR->GroupBoxDisplay->isVisible());
    FormKVR->EditDisplayName->setText(L1(name));
    FormKVR->ComboBoxDisplayAddress->setCurrentIndex(
        FormKVR->ComboBoxDisplayAddress->findText(L1(address)));
    FormKVR->BitBtnEditDone->click();
}

}  // namespace

class LocationSession : public LocationFixture {
protected:
    void SetUp() override {
        LocationFixture::SetUp();
        FormKVR->SetAdministratorMode(false);
        FormKVR->show();
    }
};

TEST_F(LocationSession, BuiltLocationReopensAfterARestartWithEveryDisplayInPlace) {
    // Administrator mode is reached by the label's double-click and the menu item.
    QTest::mouseDClick(FormKVR->LabelLocation, Qt::LeftButton);
    ASSERT_TRUE(FormKVR->MenuAdmin->isEnabled());
    FormKVR->MenuAdmin->trigger();
    ASSERT_TRUE(FormKVR->AdministratorMode);
    FormKVR->EditLocation->setText("Terminal");

    // Two types on the type window: 128 x 16 and 96 x 32.
    prompter->modalAnswers.push_back([](QDialog*) {
        FormDefine->BitBtnAddDisplay->click();
        FormDefine->BitBtnAddDisplay->click();
        FormDefine->ComboBoxAddDisplayW->setCurrentText("96");
        FormDefine->ComboBoxAddDisplayH->setCurrentText("32");
        FormDefine->EditAddDisplayName->setText("Platform");
        FormDefine->BitBtnExit->click();
        return 1;
    });
    FormKVR->BitBtnAddDisplays->click();
    ASSERT_EQ(FormKVR->PageControlAvailDisplays->count(), 2);

    // Three displays from the palette: two of the first type, one of the second.
    FormKVR->PageControlAvailDisplays->setCurrentIndex(0);
    FormKVR->BitBtnAdd2Location->click();
    FormKVR->BitBtnAdd2Location->click();
    FormKVR->PageControlAvailDisplays->setCurrentIndex(1);
    FormKVR->BitBtnAdd2Location->click();
    ASSERT_EQ(DisplayCount(), 3);
    EXPECT_EQ(FormKVR->Displays[2].Width, 96);
    EXPECT_EQ(FormKVR->Displays[2].Height, 32);

    const std::pair<const char*, const char*> edits[] = {
        {"0A", "Gate 1"}, {"0B", ""}, {"1C", "Platform 4"}};
    for (int slot = 0; slot < 3; ++slot) {
        TImage* icon = FormKVR->Displays[size_t(slot)].Icon;
        QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_EQ(FormKVR->SelectedDisplay, slot);
        EditSelected(edits[slot].first, edits[slot].second);
    }
    EXPECT_TRUE(FormKVR->LocationModified);

    // Drag the third display to the right, then lock the first with a double-click.
    TImage* third = FormKVR->Displays[2].Icon;
    const QPoint before = third->pos();
    QTest::mousePress(third, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(third, QPoint(10 + 300, 10 + 40));
    QTest::mouseRelease(third, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(third->pos(), before + QPoint(300, 40));
    TImage* first = FormKVR->Displays[0].Icon;
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(FormKVR->Displays[0].Locked);

    // Scroll the canvas; positions are saved on the whole canvas.
    FormKVR->ScrollBarDisplayH->setValue(40);
    FormKVR->ScrollBarDisplayV->setValue(25);
    const std::vector<Placed> built = PlacedDisplays();

    prompter->fileAnswers = {LocationPath("terminal.loc")};
    FormKVR->FileSave->trigger();
    EXPECT_FALSE(FormKVR->LocationModified);

    // Closing asks only the close question now, then the program starts again.
    prompter->prompts.clear();
    prompter->messageAnswers = {MbYes};
    EXPECT_TRUE(FormKVR->close());
    EXPECT_EQ(prompter->MessageTexts(),
              std::vector<std::string>{"Are you sure you want to close the application?"});
    StopForms();
    StartForms();
    ASSERT_EQ(DisplayCount(), 0);

    prompter->fileAnswers = {LocationPath("terminal.loc")};
    FormKVR->FileOpen->trigger();
    EXPECT_EQ(FormKVR->EditLocation->text(), "Terminal");
    EXPECT_EQ(PlacedDisplays(), built);
    EXPECT_EQ(FormDefine->DisplayTypes[1].Name, "Platform");
    EXPECT_EQ(FormKVR->PageControlAvailDisplays->count(), 2);
    EXPECT_FALSE(FormKVR->LocationModified);
}

TEST_F(LocationSession, TypeWindowCopiesAnotherLocationsTypesOnly) {
    BuildDepot();
    prompter->fileAnswers = {LocationPath("depot.loc")};
    ASSERT_TRUE(FormKVR->FileSaveClick(nullptr));

    // A second location with a type of its own and one display.
    ASSERT_TRUE(FormKVR->FileNewClick(FormKVR->FileNew));
    FormKVR->EditLocation->setText("Yard");
    AddType(0, "Yard sign", 256, 64);
    AddDisplay(0, "0C", 420, 80);
    FormKVR->LocationModified = true;

    prompter->prompts.clear();
    prompter->messageAnswers = {MbNo, MbYes};  // no save, clear
    prompter->fileAnswers = {LocationPath("depot.loc")};
    prompter->modalAnswers.push_back([](QDialog*) {
        FormDefine->BitBtnLoadAvailable->click();
        return 1;
    });
    FormKVR->BitBtnAddDisplays->click();
    EXPECT_EQ(prompter->MessageTexts().size(), 2u);

    // Depot's two types, in their own slots, on both page controls; no display, and the palette
    // waits for Done.
    EXPECT_EQ(FormDefine->DisplayTypes[0].Name, "Small");
    EXPECT_EQ(FormDefine->DisplayTypes[0].Width, 128);
    EXPECT_EQ(FormDefine->DisplayTypes[1].Width, 96);
    EXPECT_EQ(FormDefine->DisplayTypes[1].Height, 32);
    EXPECT_EQ(FormDefine->PageControlDisplays->count(), 2);
    EXPECT_EQ(FormKVR->PageControlAvailDisplays->count(), 2);
    EXPECT_EQ(DisplayCount(), 0);
    EXPECT_FALSE(FormKVR->PageControlAvailDisplays->isEnabled());

    FormDefine->EditLocation->setText("Yard");
    FormDefine->BitBtnExit->click();
    EXPECT_TRUE(FormKVR->PageControlAvailDisplays->isEnabled());
    EXPECT_EQ(FormKVR->EditLocation->text(), "Yard");
    FormKVR->PageControlAvailDisplays->setCurrentIndex(1);
    FormKVR->BitBtnAdd2Location->click();
    ASSERT_EQ(DisplayCount(), 1);
    EXPECT_EQ(FormKVR->Displays[0].TypeIndex, 1);
    EXPECT_EQ(FormKVR->Displays[0].Width, 96);
}
