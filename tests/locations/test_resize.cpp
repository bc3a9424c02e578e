// The size-inconsistency dialog shown when a connected display reports another size.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "locations/unitdisplayresize.h"
#include "shell/unitsettings.h"
#include "test_filecommands_fixture.h"

namespace {

// Fixture with a location named Depot and two display types, index 0 at 128 x 16 and index 1 at 96
// x 32, plus one connected display in slot; the dialog's specified size of 128 x 16 shows that
// this display starts as type 0.
class ResizeDialog : public LocationFixture {
protected:
    // The base SetUp runs first because it creates the forms used below. The types are added
    // before AddDisplay because the display refers to type 0. The display is selected so that the
    // dialog's changes land on the record that Record() returns.
    void SetUp() override {
        LocationFixture::SetUp();
        FormKVR->EditLocation->setText("Depot");
        AddType(0, "Small", 128, 16);
        AddType(1, "Tall", 96, 32);
        slot = AddDisplay(0, "0A", 400, 60);
        FormKVR->SelectedDisplay = slot;
        // The display starts connected so the tests can see whether rejecting the dialog
        // disconnects it.
        FormKVR->Displays[slot].Connected = true;
    }

    display& Record() { return FormKVR->Displays[slot]; }

    // The reported size is stored before FormActivate because activation reads it to fill the
    // labels, choose a matching type and lay out the dialog.
    void Report(int width, int height) {
        FormKVR->ReportedWidth = width;
        FormKVR->ReportedHeight = height;
        FormResizeDisplay->FormActivate();
    }

    int slot = -1;
};

}  // namespace

// Each case gives a reported size, the text that offers a type, and the type index and line count
// the record must take once the type is accepted.
TEST_F(ResizeDialog, AMatchingTypeIsOfferedAndAdopted) {
    struct Case {
        int width, height;
        const char* offered;
        int type, lines;
    };
    // Height 20 composes the same picture as 16, so the 128 x 16 type takes it with 2 lines.
    const Case cases[] = {{128, 20, "Available as: Small", 0, 2},
                          {96, 32, "Available as: Tall", 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        Report(c.width, c.height);
        TFormResizeDisplay* dialog = FormResizeDisplay;
        EXPECT_EQ(dialog->LabelSpecified->text(), "128 x 16 pixels");
        EXPECT_EQ(dialog->LabelReported->text().toStdString(),
                  std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels");
        EXPECT_EQ(dialog->LabelAvailableDisplays->text(), c.offered);
        EXPECT_TRUE(dialog->BitBtnAccept->isEnabled() && !dialog->BitBtnAccept->isHidden());
        EXPECT_FALSE(dialog->LabelAccept->isHidden());
        EXPECT_TRUE(Record().SizeWarning);

        // The flag is cleared here so the later check proves that accepting set it, not the
        // fixture.
        FormKVR->LocationModified = false;
        dialog->BitBtnAcceptClick();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(Record().SizeWarning);
        EXPECT_EQ(Record().TypeIndex, c.type);
        EXPECT_EQ(Record().TypePicture, FormDefine->PaletteImages[c.type]);
        EXPECT_EQ(Record().Width, c.width);
        EXPECT_EQ(Record().Height, c.height);
        EXPECT_EQ(Record().Lines, c.lines);
        EXPECT_TRUE(Record().Connected);
        // The adopted type is saved with the location, so closing must ask to save it.
        EXPECT_TRUE(FormKVR->LocationModified);
        // Back to the original type for the next case.
        Record().TypeIndex = 0;
        // The size is reset along with the type so the next case starts from the 128 x 16
        // specified size.
        Record().Width = 128;
        Record().Height = 16;
    }
}

// The setting is tried off and then on, and Connected is set again at the start of each pass
// because the pass with the setting off disconnects the display.
TEST_F(ResizeDialog, NoMatchOffersOnlyNoWhichDisconnectsUnlessAllowed) {
    for (bool allowUnavailable : {false, true}) {
        SCOPED_TRACE(allowUnavailable);
        Record().Connected = true;
        FormSettings->CheckBoxConnectToUnavailable->setChecked(allowUnavailable);
        // A size of 200 x 64 matches neither Small nor Tall, so the dialog offers no type and
        // shows only the reject button.
        Report(200, 64);
        TFormResizeDisplay* dialog = FormResizeDisplay;
        EXPECT_EQ(dialog->LabelAvailableDisplays->text(), "Unavailable for Depot");
        EXPECT_TRUE(dialog->BitBtnAccept->isHidden());
        EXPECT_FALSE(dialog->BitBtnAccept->isEnabled());
        EXPECT_TRUE(dialog->LabelAccept->isHidden());
        EXPECT_FALSE(dialog->BitBtnReject->isHidden());

        dialog->BitBtnRejectClick();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        // Rejecting disconnects the display only while the setting is off. The warning stays and
        // the stored width remains 128 in both cases.
        EXPECT_EQ(Record().Connected, allowUnavailable);
        EXPECT_TRUE(Record().SizeWarning);
        EXPECT_EQ(Record().Width, 128);
    }
}

// The layout uses 20-pixel gaps between sections, puts the returned picture 18 pixels below its
// label, and ends the dialog 20 pixels below the accept button.
TEST_F(ResizeDialog, LaysItselfOutBelowThePictures) {
    Report(96, 32);
    TFormResizeDisplay* d = FormResizeDisplay;
    const int specifiedBottom = d->ImageSpecified->y() + d->ImageSpecified->height();
    EXPECT_EQ(d->LabelDisplayReported->y(), specifiedBottom + 20);
    EXPECT_EQ(d->LabelReported->y(), specifiedBottom + 20);
    EXPECT_EQ(d->ImageReturned->y(), d->LabelDisplayReported->y() + 18);
    // The returned picture is sized to the matched type's image, here Tall at index 1, because 96
    // x 32 matches it.
    EXPECT_EQ(d->ImageReturned->size(), FormDefine->PaletteImages[1]->Picture.size());
    EXPECT_EQ(d->LabelAvailableDisplays->y(),
              d->ImageReturned->y() + d->ImageReturned->height() + 20);
    EXPECT_EQ(d->BitBtnAccept->y(), d->LabelAccept->y() + 20);
    EXPECT_EQ(d->height(), d->BitBtnAccept->y() + d->BitBtnAccept->height() + 20);
    EXPECT_EQ(d->ImageSpecified->size(), Record().Icon->size());
    EXPECT_EQ(d->windowTitle(), "Display Inconsistency");
}
