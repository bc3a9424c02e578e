// The main window's canvas: adding, deleting, drawing, dragging, scrolling and the palette.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/location_helpers.h"

namespace {

// Each test drives the one shared window through FormKVR; the helpers only forward to the support
// functions, so a test's checks read the window's own state and not a copy.
class CanvasTest : public AppFixture {
protected:
    void DefineType(int slot, const std::string& name, int width, int height) {
        DefineTestType(slot, name, width, height);
    }
    // Returns the slot the new display took, or -1 when the add is refused, as the refusal test
    // relies on.
    int Add(int typeSlot) { return AddTestDisplay(typeSlot); }

    canvas::Rect Bevel() { return FormKVR->BevelRect(); }
    // A reference into FormKVR->Displays, so writes through it change the record the window itself
    // draws, deletes and saves.
    display& D(int slot) { return FormKVR->Displays[slot]; }
};

// Matches on a substring of any logged line, so a message is found whatever text the log adds
// around it.
bool LogHas(const std::string& text) {
    for (const std::string& line : FormLog->Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// FormCreate runs first, so the empty state checked here is what it leaves: no display selected
// (-1) and HighestDisplay 0 even though no slot is used.
TEST_F(CanvasTest, FreshWindowIsEmptyAndFixedInSize) {
    FormKVR->FormCreate();
    EXPECT_EQ(FormKVR->HighestDisplay, 0);
    EXPECT_EQ(FormKVR->SelectedDisplay, -1);
    EXPECT_EQ(D(0).Icon, nullptr);
    EXPECT_FALSE(FormKVR->FormCanResize());
    // The client area ends at the scroll bars.
    EXPECT_EQ(FormKVR->ClientArea->width(),
              FormKVR->ScrollBarDisplayV->x() + FormKVR->ScrollBarDisplayV->width());
    EXPECT_EQ(FormKVR->ClientArea->height(),
              FormKVR->ScrollBarDisplayH->y() + FormKVR->ScrollBarDisplayH->height());
}

// A 128 x 24 type gives a 160 x 64 icon; the first sits 10 in from the bevel's top left, and the
// second goes 11 below the first's bottom, at top 10 + 64 + 11 = 85 from the bevel.
TEST_F(CanvasTest, AddedDisplaysArePlacedAndTakeTheirTypeAndDefaults) {
    DefineType(3, "Platform", 128, 24);
    const int first = Add(3);
    const int second = Add(3);
    // Asserted, because every later check reads the displays by these slot numbers.
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    EXPECT_EQ(FormKVR->HighestDisplay, 1);
    const canvas::Rect a = FormKVR->IconRect(0), b = FormKVR->IconRect(1);
    EXPECT_EQ(a.left, Bevel().left + 10);
    EXPECT_EQ(a.top, Bevel().top + 10);
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.top, a.Bottom() + 11);
    EXPECT_EQ(a.width, 160);
    EXPECT_EQ(a.height, 64);
    EXPECT_EQ(FormKVR->Displays[0].Icon->parentWidget(), FormKVR->ClientArea);

    const display& d = D(1);
    EXPECT_EQ(d.TypeIndex, 3);
    EXPECT_EQ(d.TypePicture, FormDefine->PaletteImages[3]);
    EXPECT_EQ(d.Width, 128);
    EXPECT_EQ(d.Height, 24);
    EXPECT_EQ(d.Lines, 3);
    EXPECT_EQ(d.BoardType, -1);
    EXPECT_EQ(d.ContentLines[3], "Line four.");
    EXPECT_EQ(d.ShownLines[0], "Line one");
    EXPECT_EQ(d.ScrollPos[2], -1);
    EXPECT_EQ(d.LineColour[1], ColourRed);
    EXPECT_TRUE(LogHas("Display 1 added to Location."));
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "Display 1 added to Location.");
    // Adding a display must leave the location unmodified, unlike dragging and locking below.
    EXPECT_FALSE(FormKVR->LocationModified);
}

// With no picture the add is refused before any slot is taken; filling every slot leaves
// HighestDisplay at 255, so the last call finds no free slot and returns -1.
TEST_F(CanvasTest, AddRefusesWithoutPictureOrFreeSlot) {
    DefineType(0, "", 48, 8);
    EXPECT_EQ(FormKVR->AddDisplay(nullptr), -1);
    for (int i = 0; i < MaxDisplays; ++i) ASSERT_EQ(Add(0), i);
    EXPECT_EQ(Add(0), -1);
    EXPECT_EQ(FormKVR->FirstFreeDisplaySlot(), -1);
    EXPECT_EQ(FormKVR->HighestDisplay, 255);
}

// Slot 3 gets values in both kinds of field, so the test can tell which ones a delete clears and
// which it keeps.
TEST_F(CanvasTest, DeletingLowersTheHighestSlotAndKeepsWhatItDoesNotOwn) {
    DefineType(0, "", 128, 16);
    for (int i = 0; i < 4; ++i) Add(0);
    display& d = D(3);
    d.HasAddress = true;
    d.Address = "0C";
    d.ContentLines[0] = "Kept";
    d.ScrollPos[0] = 2;
    d.LineColour[0] = ColourGreen;
    d.SocketSlot = 5;
    d.SerialSlot = 6;
    d.ReportedWidth = 96;
    d.ColourKind = 2;
    d.SizeWarning = true;

    FormKVR->DeleteDisplay(2);
    EXPECT_EQ(FormKVR->HighestDisplay, 3);
    // Deleting the highest slot scans downward for the next used one, passing the already freed
    // slot 2, and so lands on 1.
    FormKVR->DeleteDisplay(3);
    EXPECT_EQ(FormKVR->HighestDisplay, 1);  // slot 2 is free: the next used one is 1
    EXPECT_EQ(d.Icon, nullptr);
    EXPECT_EQ(d.Address, "");
    EXPECT_FALSE(d.HasAddress);
    EXPECT_FALSE(d.SizeWarning);
    EXPECT_EQ(d.TypeIndex, -1);
    EXPECT_EQ(d.Width, 0);
    EXPECT_EQ(d.SerialSlot, -1);
    // Content lines, scroll positions, colours, SocketSlot, ReportedWidth and ColourKind are not
    // cleared; the icon, address, type and SerialSlot are.
    EXPECT_EQ(d.ContentLines[0], "Kept");
    EXPECT_EQ(d.ScrollPos[0], 2);
    EXPECT_EQ(d.LineColour[0], ColourGreen);
    EXPECT_EQ(d.SocketSlot, 5);
    EXPECT_EQ(d.ReportedWidth, 96);
    EXPECT_EQ(d.ColourKind, 2);
    EXPECT_TRUE(LogHas("Display 3 deleted from Location."));

    FormKVR->DeleteDisplay(1);
    FormKVR->DeleteDisplay(0);
    EXPECT_EQ(FormKVR->HighestDisplay, 0);
    // Slots outside the array are ignored rather than indexed.
    FormKVR->DeleteDisplay(-1);   // ignored
    FormKVR->DeleteDisplay(256);  // ignored
}

// Local QActions stand in for the menu items, so the test can read the enabled state that deleting
// sets.
TEST_F(CanvasTest, DeletingUpdatesTheUploadMenuItems) {
    QAction sequential, validate, summary;
    FormKVR->SequentialUpload1 = &sequential;
    FormKVR->Validate1 = &validate;
    FormKVR->ActivitySummary1 = &summary;
    DefineType(0, "", 128, 16);
    for (int i = 0; i < 3; ++i) Add(0);
    D(1).HasAddress = true;

    // Display 1 still has an address, so sequential upload and validation stay enabled while the
    // activity summary is disabled; once it is gone only an address-less display remains and both
    // turn off.
    FormKVR->DeleteDisplay(2);
    EXPECT_TRUE(sequential.isEnabled());
    EXPECT_TRUE(validate.isEnabled());
    EXPECT_FALSE(summary.isEnabled());
    FormKVR->DeleteDisplay(1);
    EXPECT_FALSE(sequential.isEnabled());
    EXPECT_FALSE(validate.isEnabled());
    // Reset so the window keeps no pointers to these local actions after they are destroyed.
    FormKVR->SequentialUpload1 = FormKVR->Validate1 = FormKVR->ActivitySummary1 = nullptr;
}

TEST_F(CanvasTest, DrawingRebuildsTheHint) {
    DefineType(0, "", 128, 16);
    Add(0);
    FormKVR->DrawDisplay(0);
    EXPECT_EQ(D(0).Icon->toolTip(), "right-click to edit");
    EXPECT_EQ(D(0).Icon->statusTip(), "Right-click to edit display.");
    D(0).HasAddress = true;
    D(0).Address = "1A";
    D(0).Width = 128;
    D(0).Height = 16;
    FormKVR->DrawDisplay(0);
    // Empty serial and network fields still take their places in the hint, leaving the double
    // spaces seen here.
    EXPECT_EQ(D(0).Icon->toolTip(), "1A  128 x 16 pixels.  on port  disconnected.");
    EXPECT_EQ(D(0).Icon->statusTip(), "Display 1A  128 x 16 pixels.  on port  disconnected.");
    // A name holding the bar that parts a hint stays whole in both parts.
    D(0).Name = "Hall|East";
    // The Short and Long parts are split on '|', so a bar inside the name must not split the hint
    // there.
    FormKVR->DrawDisplay(0);
    EXPECT_EQ(D(0).Icon->toolTip(), "1A 'Hall|East'  128 x 16 pixels.  on port  disconnected.");
    EXPECT_EQ(D(0).Icon->statusTip(),
              "Display 1A 'Hall|East'  128 x 16 pixels.  on port  disconnected.");
}

TEST_F(CanvasTest, ScrollingContentLinesRedrawsTheIcon) {
    DefineType(0, "", 128, 32);
    Add(0);
    D(0).ContentShown = true;
    D(0).ContentLines[1] = "ABC";
    D(0).ScrollPos[1] = 0;
    std::vector<std::string> shown;
    for (int tick = 0; tick < 6; ++tick) {
        FormKVR->TimerOncePerSecondTimer();
        shown.push_back(D(0).ShownLines[1]);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"ABC", "BC", "C", "ABC", "ABC", "BC"}));
    EXPECT_EQ(D(0).ShownLines[0], "Line one");  // not scrolling
}

// A 48 x 16 type gives 80 x 52 icons; pressing at (10, 10) and moving to (30, 15) shifts the icon
// by (20, 5), from 300, 200 to 320, 205 within the bevel.
TEST_F(CanvasTest, DraggingMovesHoldsAndUndoesOverlaps) {
    DefineType(0, "", 48, 16);  // icons 80 x 52
    Add(0);
    Add(0);
    TImage* icon = D(1).Icon;
    const canvas::Rect bevel = Bevel();
    icon->move(bevel.left + 300, bevel.top + 200);
    D(0).Icon->move(bevel.left + 100, bevel.top + 200);

    FormKVR->LocationModified = false;
    FormKVR->DisplayMouseDown(icon, Qt::LeftButton, QPoint(10, 10));
    EXPECT_EQ(FormKVR->SelectedDisplay, 1);
    EXPECT_TRUE(FormKVR->FirmwarePanelStale);
    EXPECT_FALSE(FormKVR->LocationModified);  // a press alone moves nothing
    FormKVR->DisplayMouseMove(icon, QPoint(30, 15));
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 320, bevel.top + 205));
    EXPECT_TRUE(FormKVR->LocationModified);  // the moved position is saved with the location

    // Touching the other icon's right edge counts as overlap: the move is undone.
    FormKVR->LocationModified = false;
    // Mouse x of 10 - 140 would put the left edge at 180, exactly the other icon's right edge (100
    // + 80); the spans are closed, so that touch counts as overlap and the position stays.
    FormKVR->DisplayMouseMove(icon, QPoint(10 - (320 - 180), 10));
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 320, bevel.top + 205));
    EXPECT_FALSE(FormKVR->LocationModified);
    // One pixel further right, at 181, there is a gap, so the move is kept.
    FormKVR->DisplayMouseMove(icon, QPoint(10 - (320 - 181), 10));
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 181, bevel.top + 205));

    // Dragged far past the top left it is held 5 inside.
    FormKVR->DisplayMouseMove(icon, QPoint(10 - 1000, 10 - 1000));
    // A drag far past the top left is held 5 inside the bevel, as HoldInside does for positions
    // more than 5 outside.
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 5, bevel.top + 5));

    // With overlapping allowed the icon may sit on another.
    FormSettings->CheckBoxOverlap->setChecked(true);
    // From 5, 5 the shift (95, 195) lands exactly on icon 0 at 100, 200, which is accepted only
    // because overlapping is now allowed.
    FormKVR->DisplayMouseMove(icon, QPoint(10 + 95, 10 + 195));
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 100, bevel.top + 200));

    // After the button is released, further moves are ignored and the icon stays put.
    FormKVR->DisplayMouseUp();
    FormKVR->DisplayMouseMove(icon, QPoint(60, 60));
    EXPECT_EQ(icon->pos(), QPoint(bevel.left + 100, bevel.top + 200));
}

// The lock toggle acts on the display selected by the press, and it takes effect only once that
// display has an address.
TEST_F(CanvasTest, LockedIconStaysAndLockNeedsAnAddress) {
    DefineType(0, "", 48, 16);
    Add(0);
    TImage* icon = D(0).Icon;
    const QPoint start = icon->pos();
    FormKVR->DisplayMouseDown(icon, Qt::LeftButton, QPoint(5, 5));
    FormKVR->ToggleDisplayLock();
    EXPECT_FALSE(D(0).Locked);  // no address yet
    D(0).HasAddress = true;
    FormKVR->LocationModified = false;
    FormKVR->ToggleDisplayLock();
    EXPECT_TRUE(D(0).Locked);
    EXPECT_TRUE(FormKVR->LocationModified);  // the lock is saved with the location
    FormKVR->DisplayMouseMove(icon, QPoint(55, 45));
    EXPECT_EQ(icon->pos(), start);
    FormKVR->ToggleDisplayLock();
    EXPECT_FALSE(D(0).Locked);
}

// Scroll offsets move every icon by their negative; the wheel steps the vertical bar by 10 and
// stops at 0, so from 5 a step up gives 0, not -5.
TEST_F(CanvasTest, ScrollBarsMoveTheIconsAndTheWheelStepsByTen) {
    DefineType(0, "", 48, 16);
    Add(0);
    TImage* icon = D(0).Icon;
    const QPoint start = icon->pos();
    FormKVR->ScrollBarDisplayV->setValue(40);
    FormKVR->ScrollBarDisplayH->setValue(100);
    EXPECT_EQ(icon->pos(), start - QPoint(100, 40));
    EXPECT_EQ(FormKVR->ScrollOffsetX, 100);
    EXPECT_EQ(FormKVR->ScrollOffsetY, 40);
    FormKVR->FormMouseWheelDown();
    EXPECT_EQ(FormKVR->ScrollBarDisplayV->value(), 50);
    EXPECT_EQ(icon->pos(), start - QPoint(100, 50));
    FormKVR->ScrollBarDisplayV->setValue(5);
    FormKVR->FormMouseWheelUp();
    EXPECT_EQ(FormKVR->ScrollBarDisplayV->value(), 0);
    EXPECT_EQ(icon->pos(), start - QPoint(100, 0));
}

// While scrolling, the thumbnail replaces the Exit button; a decay setting below 500 ms is raised
// to 500.
TEST_F(CanvasTest, ThumbnailShowsWhileScrollingAndHidesAfterTheDelay) {
    DefineType(0, "", 128, 16);
    Add(0);
    FormKVR->BitBtnAddDisplays->show();
    FormSettings->EditThumbDecay->setText("100");  // raised to the 500 ms floor
    FormKVR->ScrollBarDisplayH->setValue(300);
    FormKVR->ScrollBarDisplayHScroll();
    EXPECT_TRUE(FormKVR->ThumbnailActive);
    EXPECT_FALSE(FormKVR->ImageThumb->isHidden());
    EXPECT_TRUE(FormKVR->BitBtnExit->isHidden());
    EXPECT_TRUE(FormKVR->TimerThumbnail->isActive());
    EXPECT_EQ(FormKVR->TimerThumbnail->interval(), 500);
    // The red frame starts at offset x 10 / the canvas-to-thumbnail scale.
    const QImage& thumb = FormKVR->ImageThumb->Picture;
    // The expected frame edge is the scroll offset scaled by 10 and divided by the window's scale,
    // with integer division dropping the fraction.
    const int left = 300 * 10 / FormKVR->CanvasToThumbScaleX;
    EXPECT_EQ(thumb.pixelColor(left, 20), QColor(255, 0, 0));
    EXPECT_EQ(thumb.pixelColor(0, 20), QColor(0, 0, 0));

    FormKVR->TimerThumbnailTimer();
    EXPECT_FALSE(FormKVR->ThumbnailActive);
    EXPECT_TRUE(FormKVR->ImageThumb->isHidden());
    EXPECT_FALSE(FormKVR->BitBtnExit->isHidden());
    // After the thumbnail hides, the add-displays button stays hidden here, since it shows only in
    // administrator mode.
    EXPECT_TRUE(FormKVR->BitBtnAddDisplays->isHidden());  // only in administrator mode
    EXPECT_FALSE(FormKVR->TimerThumbnail->isActive());

    // With the thumbnail setting off, scrolling does not show the thumbnail.
    FormSettings->CheckBoxScrollThumbNail->setChecked(false);
    FormKVR->ScrollBarDisplayHScroll();
    EXPECT_FALSE(FormKVR->ThumbnailActive);
}

// Type 5 is defined first and takes page 0, type 2 takes page 1, so page index and type slot
// differ and the selection must map the page to its slot.
TEST_F(CanvasTest, PaletteSelectsTheTypeByPageNotByIndex) {
    DefineType(5, "Concourse", 192, 32);
    DefineType(2, "Gate", 96, 16);
    QTabWidget* palette = FormKVR->PageControlAvailDisplays;
    palette->setCurrentIndex(0);
    EXPECT_EQ(FormDefine->SelectedPaletteType, 5);
    EXPECT_EQ(FormDefine->PalettePage, 0);
    EXPECT_EQ(FormKVR->LabelDisplayType->text(), "Concourse");
    EXPECT_EQ(FormKVR->LabelDisplaySize->text(), "192x32");
    EXPECT_EQ(FormKVR->BitBtnAdd2Location->parentWidget(), FormDefine->PaletteTabs[5]);

    palette->setCurrentIndex(1);
    FormKVR->BitBtnAdd2LocationClick();
    EXPECT_EQ(D(0).TypeIndex, 2);
    EXPECT_EQ(D(0).Width, 96);

    // Without pages nothing is selected and the add button does nothing.
    FormKVR->BitBtnAdd2Location->setParent(palette);
    FormKVR->LabelDisplayType->setParent(palette);
    FormKVR->LabelDisplaySize->setParent(palette);
    palette->clear();
    FormKVR->PageControlAvailDisplaysChange();
    EXPECT_EQ(FormDefine->SelectedPaletteType, -1);
    EXPECT_EQ(FormDefine->PalettePage, -1);
    EXPECT_TRUE(FormKVR->BitBtnAdd2Location->isHidden());
    FormKVR->BitBtnAdd2LocationClick();
    EXPECT_EQ(FormKVR->HighestDisplay, 0);
    EXPECT_EQ(D(1).Icon, nullptr);
}

TEST_F(CanvasTest, TypesButtonOpensTheTypeWindowModally) {
    FormKVR->BitBtnAddDisplaysClick();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].kind, Prompt::Modal);
}

// The first close frees the remaining icons and clears their pointers, including the already
// deleted slot 1; the second close finds only null pointers.
TEST_F(CanvasTest, ClosingFreesEveryIconOnce) {
    DefineType(0, "", 48, 8);
    for (int i = 0; i < 3; ++i) Add(0);
    FormKVR->DeleteDisplay(1);
    FormKVR->FormClose();
    for (const display& d : FormKVR->Displays) EXPECT_EQ(d.Icon, nullptr);
    FormKVR->FormClose();
}

// A 300 x 8 request has its width cut to 256 and its height raised to 16, giving a 288 x 52
// picture, and the widget takes that size too.
TEST_F(CanvasTest, PictureOfTheTypeWindowSize) {
    FormKVR->DrawDisplayPicture(300, 8);
    EXPECT_EQ(FormComponents->ImageTheDisplay->Picture.size(), QSize(288, 52));
    EXPECT_EQ(FormComponents->ImageTheDisplay->size(), QSize(288, 52));
}

// A double-click goes through the icon's own events as the system delivers them (press,
// release, press with the double-click): the press selects, the double-click locks. While an
// upload keeps the selection on its display, a double-click on another icon selects nothing and
// must not lock the display being uploaded to.
TEST_F(CanvasTest, ADoubleClickLocksOnlyTheDisplayItIsMadeOn) {
    // Sends the events in the order the system delivers a double-click: click, press,
    // double-click, release, all at (5, 5).
    const auto doubleClick = [](QWidget* icon, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at(5, 5);
        QTest::mouseClick(icon, button, {}, at);
        QTest::mousePress(icon, button, {}, at);
        QTest::mouseDClick(icon, button, {}, at);
        QTest::mouseRelease(icon, button, {}, at);
    };
    DefineType(0, "", 48, 16);
    Add(0);
    Add(0);
    D(0).HasAddress = D(1).HasAddress = true;
    // The window must be shown and exposed for the synthesized mouse events to reach the icons.
    FormKVR->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormKVR));

    doubleClick(D(1).Icon);
    EXPECT_EQ(FormKVR->SelectedDisplay, 1);
    EXPECT_TRUE(D(1).Locked);
    EXPECT_FALSE(D(0).Locked);

    // The middle button does not double-click: the lock stays as the left button left it.
    doubleClick(D(1).Icon, Qt::MiddleButton);
    EXPECT_TRUE(D(1).Locked);

    QTest::mouseClick(D(0).Icon, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(FormKVR->SelectedDisplay, 0);
    // Marking an upload to display 0 keeps the selection there, so the double-click on icon 1
    // neither changes the selection nor locks display 0.
    FormKVR->UploadTarget = 0;  // an upload to display 0 under way
    FormKVR->LocationModified = false;
    doubleClick(D(1).Icon);
    FormKVR->UploadTarget = -1;
    EXPECT_EQ(FormKVR->SelectedDisplay, 0);
    EXPECT_FALSE(D(0).Locked);
    EXPECT_TRUE(D(1).Locked);
    // No lock changed during the upload, so the location stays unmodified.
    EXPECT_FALSE(FormKVR->LocationModified);
}
