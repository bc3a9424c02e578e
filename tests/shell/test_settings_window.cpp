/*
 * Tests the settings window: integer conversion of field text, clamping of bounded fields when
 * they are left, key-by-key typing, every way out of the window, the checkbox interlocks, and the
 * settings that act on the main window at once. SettingsWindowTest works on the global windows
 * that AppFixture starts (FormSettings, FormKVR, FormFile, FormLog). Message boxes go to the
 * fixture's prompter and are read back through Errors(). Those messages pile up, so a test clears
 * prompter->prompts before any step that expects an exact error list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/settingsfields.h"
#include "shell/settingsstore.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/input_events.h"
#include "support/location_helpers.h"

namespace {

using settingsfields::StrToInt;

// The table covers both ends of a 32-bit int. The largest and smallest values pass, one past
// either end gives no value, and so do a sign alone, any letter, and a leading or trailing space.
TEST(SettingsFields, ConversionTakesWholeIntegersOnly) {
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
    // -2147483648 would negate a wider literal.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"0", 0},
                 {"250", 250},
                 {"-5", -5},
                 {"+7", 7},
                 {"2147483647", 2147483647},
                 {"-2147483648", -2147483647 - 1},
                 {"2147483648", {}},
                 {"99999999999999999999", {}},
                 {"", {}},
                 {"-", {}},
                 {"12a", {}},
                 {"a12", {}},
                 {" 5", {}},
                 {"5 ", {}}};
    // The streamed text quotes the input, so a failing case names itself even when it is empty or
    // padded with spaces.
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
    // The later tests expect this same message text from the prompter whenever a field holds no
    // integer.
    EXPECT_EQ(settingsfields::ConversionError("x1"), "'x1' is not a valid integer value");
}

class SettingsWindowTest : public AppFixture {
protected:
    TFormSettings& f() { return *FormSettings; }
    // Returns every message text shown since prompter->prompts was last cleared, not just the
    // latest one.
    std::vector<std::string> Errors() const { return prompter->MessageTexts(); }
    // Reads the main window's address combo box item by item, so a test can compare the whole list
    // after a refill.
    static std::vector<std::string> AddressItems() {
        std::vector<std::string> items;
        for (int i = 0; i < FormKVR->ComboBoxDisplayAddress->count(); ++i)
            items.push_back(StdL1(FormKVR->ComboBoxDisplayAddress->itemText(i)));
        return items;
    }
    // Shows the window and makes it the active one, so focus moves as a user's would.
    void ShowActive() {
        f().show();
        QApplication::setActiveWindow(&f());
        // A fatal assertion inside a void helper returns only from the helper, so a test that
        // calls it goes on even when the window never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f()));
    }
    // Runs the event loop for a while.
    static void Spin(int ms) { PumpFor(ms); }
};

TEST_F(SettingsWindowTest, LeavingABoundedFieldClampsItOrShowsTheConversionError) {
    const struct {
        // A pointer to member lets one table drive every field; `f().*c.field` then picks that
        // field from the form.
        QLineEdit* TFormSettings::*field;
        int lower, upper;
    } fields[] = {{&TFormSettings::EditSerialReadAttempts, 8, 1024},
                  {&TFormSettings::EditSerialReadDelay, 5, 250},
                  {&TFormSettings::EditQSerialReadAttempts, 4, 32},
                  {&TFormSettings::EditQSerialReadDelay, 5, 25},
                  {&TFormSettings::EditBurnReadAttempts, 16, 256},
                  {&TFormSettings::EditBurnReadDelay, 500, 8000},
                  {&TFormSettings::EditHighestCOMport, 9, 256},
                  {&TFormSettings::EditIPtimeoutSecs, 1, 10},
                  {&TFormSettings::EditIPreadDelay, 25, 3000},
                  {&TFormSettings::EditIPreadAttempts, 16, 1024},
                  {&TFormSettings::EditLoaderBootDelay, 2, 8},
                  {&TFormSettings::EditDisplayBootDelay, 30, 90}};
    // Ties the table to BoundedFields, so a field added to BoundedFields without a row here makes
    // the test fail.
    ASSERT_EQ(f().BoundedFields.size(), std::size(fields));
    for (const auto& c : fields) {
        QLineEdit* edit = f().*c.field;
        const std::string lo = std::to_string(c.lower), hi = std::to_string(c.upper);
        // For EditSerialReadDelay (5..250) this gives "4"→"5", "5"→"5", "6"→"6", "250"→"250",
        // "251"→"250", "0"→"5" and "123456789"→"250".
        const std::pair<std::string, std::string> expected[] = {
            {std::to_string(c.lower - 1), lo},
            {lo, lo},
            {std::to_string(c.lower + 1), std::to_string(c.lower + 1)},
            {hi, hi},
            {std::to_string(c.upper + 1), hi},
            {"0", lo},
            {"123456789", hi}};
        for (const auto& [typed, shown] : expected) {
            edit->setText(L1(typed));
            // The exit check is called directly, so it runs without the window being shown or any
            // focus change.
            f().BoundedFieldExit(edit);
            EXPECT_EQ(StdL1(edit->text()), shown) << typed;
        }
        // No number, in range or out of it, raises a message; only text that converts to nothing
        // does.
        EXPECT_TRUE(Errors().empty());
        // No number: the error names the text, which stays as it is.
        for (const char* bad : {"", "12ab", "99999999999"}) {
            // Cleared before each bad text, so Errors() holds exactly this one message.
            prompter->prompts.clear();
            edit->setText(bad);
            f().BoundedFieldExit(edit);
            EXPECT_EQ(edit->text().toStdString(), bad);
            ASSERT_EQ(Errors().size(), 1u) << bad;
            EXPECT_EQ(Errors()[0], std::string("'") + bad + "' is not a valid integer value");
        }
        prompter->prompts.clear();
    }
}

// A user types into every numeric field with real keys and tabs away: letters are dropped as
// typed and the value left behind is clamped.
TEST_F(SettingsWindowTest, TypedDigitsOnlyAndClampedOnLeaving) {
    // Real key events and Tab move focus only in the active window.
    ShowActive();
    std::map<QLineEdit*, std::string> expected;
    for (const auto& [field, bounds] : f().BoundedFields)
        expected[field] = std::to_string(std::min(bounds.upper, 99999));
    expected[f().EditThumbDecay] = "99999";
    expected[f().EditMessageTimerInterval] = "99999";
    ASSERT_EQ(f().NumericFields.size(), 14u);
    // The two fields outside BoundedFields have no clamp, so they keep the typed 99999 after
    // leaving.
    for (QLineEdit* field : f().NumericFields) {
        // A field on a page that is not shown cannot take focus, so the page holding it is made
        // current first.
        for (int i = 0; i < f().PageControlSettings->count(); ++i)
            if (f().PageControlSettings->widget(i)->isAncestorOf(field))
                f().PageControlSettings->setCurrentIndex(i);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
        field->selectAll();
        // Five 9s are mixed with a letter, a dot, a space and a minus. Only the digits stay, so a
        // minus sign can never be typed.
        QTest::keyClicks(field, "9a9.9 -9x9");
        EXPECT_EQ(field->text(), "99999");
        // Backspace and then 9 check that editing keys still work past the filter, ending again at
        // "99999".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_9);
        QTest::keyClick(field, Qt::Key_Tab);  // leave it
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(StdL1(field->text()), expected[field]);
    }
    EXPECT_TRUE(Errors().empty());
    // Leaving the two unbounded fields applies them to the main window: the thumbnail delay and
    // the thread-message timer interval.
    EXPECT_EQ(FormKVR->ThumbnailDelay, 99999);
    EXPECT_EQ(FormKVR->TimerThreadMessages->interval(), 99999);

    // Another window taking the focus is no leaving: an emptied field shows no error then.
    f().EditSerialReadAttempts->setFocus(Qt::TabFocusReason);
    // The field is left empty on purpose: activating another window must not run the exit check,
    // or an error would be shown here.
    f().EditSerialReadAttempts->clear();
    FormFile->show();
    QApplication::setActiveWindow(FormFile);
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormFile));
    EXPECT_TRUE(Errors().empty());
    FormFile->hide();
    ShowActive();
    // A valid value goes back in, so later steps do not leave an empty field and raise an error.
    f().EditSerialReadAttempts->setText("7");

    // Below the lower bound, then to another control with the mouse.
    f().PageControlSettings->setCurrentWidget(f().TabSheetSerial);
    f().EditSerialReadDelay->setFocus(Qt::TabFocusReason);
    f().EditSerialReadDelay->selectAll();
    QTest::keyClicks(f().EditSerialReadDelay, "3");
    // Clicking another control takes the focus, which runs the exit check: "3" is below 5 and
    // becomes "5".
    QTest::mouseClick(f().EditBurnReadDelay, Qt::LeftButton);
    EXPECT_EQ(f().EditSerialReadDelay->text(), "5");
}

// Leaving the window leaves the field being edited: Escape, the close box and Done apply its
// exit check as tabbing away does (a field holding no number shows the conversion error).
TEST_F(SettingsWindowTest, EveryWayOutOfTheWindowAppliesTheFieldsExitCheck) {
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"Escape", [this] { QTest::keyClick(&f(), Qt::Key_Escape); }},
        {"close box", [this] { PressCloseBox(&f()); }},
        {"Done", [this] { QTest::mouseClick(f().BitBtnExit, Qt::LeftButton); }},
    };
    // The same three checks run once for each way out; the window is shown again each round
    // because every way hides it.
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        ShowActive();
        f().PageControlSettings->setCurrentWidget(f().TabSheetSerial);
        f().EditSerialReadDelay->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(f().EditSerialReadDelay->hasFocus());
        // setText, not typing, so the value stays below its bound until the leave step runs.
        f().EditSerialReadDelay->setText("3");
        w.leave();
        EXPECT_FALSE(f().isVisible());
        EXPECT_EQ(f().EditSerialReadDelay->text(), "5");
        EXPECT_TRUE(Errors().empty());

        ShowActive();
        f().PageControlSettings->setCurrentWidget(f().TabSheetVisual);
        f().EditThumbDecay->setFocus(Qt::TabFocusReason);
        // 200 is under the thumbnail minimum, so leaving raises both the field and the delay in
        // force to 500.
        f().EditThumbDecay->setText("200");
        w.leave();
        EXPECT_FALSE(f().isVisible());
        EXPECT_EQ(f().EditThumbDecay->text(), "500");
        EXPECT_EQ(FormKVR->ThumbnailDelay, 500);

        ShowActive();
        f().PageControlSettings->setCurrentWidget(f().TabSheetSerial);
        f().EditSerialReadAttempts->setFocus(Qt::TabFocusReason);
        // With an empty field the window still closes, but the one conversion error appears and
        // the text stays empty.
        f().EditSerialReadAttempts->setText("");
        w.leave();
        EXPECT_FALSE(f().isVisible());
        EXPECT_EQ(Errors(), std::vector<std::string>{"'' is not a valid integer value"});
        EXPECT_EQ(f().EditSerialReadAttempts->text(), "");
        // Restores a number and clears the messages, so the next way out starts from a clean
        // window.
        f().EditSerialReadAttempts->setText("64");
        prompter->prompts.clear();
    }
}

TEST_F(SettingsWindowTest, DifferencesGreysOutConnectToUnavailableButKeepsItsTick) {
    f().CheckBoxConnectToUnavailable->setChecked(true);
    f().CheckBoxDifferences->click();
    EXPECT_FALSE(f().CheckBoxConnectToUnavailable->isEnabled());
    EXPECT_TRUE(f().CheckBoxConnectToUnavailable->isChecked());
    bool saved = false;
    // Looks for the key in the settings as they would be saved, proving that the greyed-out box's
    // tick is still stored.
    for (const auto& e : CurrentSettings())
        if (e.key == "ALLOW_CONNECT_TO_UNAVAILABLE_DISPLAY_TYPES") saved = e.value == "TRUE";
    EXPECT_TRUE(saved);
    f().CheckBoxDifferences->click();
    EXPECT_TRUE(f().CheckBoxConnectToUnavailable->isEnabled());
}

TEST_F(SettingsWindowTest, IconBoxesInterlock) {
    QCheckBox *warning = f().CheckBoxShowWarning, *lock = f().CheckBoxShowLock,
              *comms = f().CheckBoxShowCommunications, *all = f().CheckBoxIconsShowAll,
              *none = f().CheckBoxIconsHideAll;
    auto state = [&] {
        std::string s;
        for (QCheckBox* b : {warning, lock, comms, all, none}) s += b->isChecked() ? '1' : '0';
        return s;
    };
    // At the start the three icon boxes are ticked and neither "show all" nor "hide all" is.
    ASSERT_EQ(state(), "11100");
    const struct {
        QCheckBox* clicked;
        const char* after;            // warning, lock, communications, show all, hide all
    } steps[] = {{none, "00001"},     // hide all
                 {lock, "01000"},     // an icon box unticks "Hide all icons." again
                 {all, "11110"},      // show all stays ticked while it ticks the three
                 {warning, "01100"},  // an untick drops "Show all icons."
                 {all, "11110"},     {all, "11100"},    // unticking it still ticks the three
                 {none, "00001"},    {none, "00000"}};  // unticking it unticks the three as well
    // click() toggles the box as a user would, so the interlock handlers run; a failure names the
    // box by its label.
    for (const auto& s : steps) {
        s.clicked->click();
        EXPECT_EQ(state(), s.after) << StdL1(s.clicked->text());
    }
}

TEST_F(SettingsWindowTest, LastAddressRefillsTheMainWindowsAddressList) {
    // Before any change the main window has its full list of 52 addresses.
    EXPECT_EQ(AddressItems().size(), 52u);  // nothing refilled at start
    f().ComboBoxLastAddress->setCurrentText("0C");
    // Choosing a last address refills the list to end at it; here it ends at "0C".
    EXPECT_EQ(AddressItems(), (std::vector<std::string>{"0A", "0B", "0C"}));
    f().ComboBoxLastAddress->setCurrentText("1B");
    ASSERT_EQ(AddressItems().size(), 28u);
    EXPECT_EQ(AddressItems().back(), "1B");
    f().ComboBoxLastAddress->setCurrentText("0A");
    EXPECT_EQ(AddressItems(), std::vector<std::string>{"0A"});
}

TEST_F(SettingsWindowTest, AddressListRefillLeavesTheSelectedDisplayAlone) {
    DefineTestType(0, "T", 128, 16);
    const int slot = AddTestDisplay(0);
    ASSERT_GE(slot, 0);
    display& d = FormKVR->Displays[slot];
    d.Address = "0B";
    d.HasAddress = true;
    d.SerialPort = "ttyS3";
    FormKVR->SelectedDisplay = slot;
    // Cleared first, so any write the refill made to the selected display would show up as a
    // modification.
    FormKVR->LocationModified = false;
    f().ComboBoxLastAddress->setCurrentText("0C");
    EXPECT_EQ(d.Address, "0B");
    EXPECT_TRUE(d.HasAddress);
    EXPECT_EQ(d.SerialPort, "ttyS3");
    EXPECT_FALSE(FormKVR->LocationModified);
}

TEST_F(SettingsWindowTest, ThumbnailDelayActsAtOnceAndIsRaisedTo500OnLeaving) {
    ShowActive();
    f().PageControlSettings->setCurrentWidget(f().TabSheetVisual);
    QLineEdit* edit = f().EditThumbDecay;
    const struct {
        const char* typed;
        int inForce;
        const char* shown;
    } cases[] = {{"300", 500, "500"},
                 {"3000", 3000, "3000"},
                 {"499", 500, "500"},
                 {"500", 500, "500"},
                 {"0", 500, "500"}};
    for (const auto& c : cases) {
        edit->setFocus(Qt::TabFocusReason);
        edit->setText(c.typed);
        // While the field holds focus, the typed number is in force at once, even below 500 (for
        // example 300).
        EXPECT_EQ(FormKVR->ThumbnailDelay, std::stoi(c.typed)) << c.typed;
        // Moving focus away runs the exit check: 300, 499 and 0 become 500 both in force and in
        // the timer interval, while 3000 stays as it is.
        f().CheckBoxScrollThumbNail->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(FormKVR->ThumbnailDelay, c.inForce) << c.typed;
        EXPECT_EQ(FormKVR->TimerThumbnail->interval(), c.inForce) << c.typed;
        EXPECT_EQ(edit->text().toStdString(), c.shown);
    }
    EXPECT_TRUE(Errors().empty());

    // Emptied: the error, and the delay in force stays until the field holds a number again.
    edit->setText("");
    ASSERT_EQ(Errors(), std::vector<std::string>{"'' is not a valid integer value"});
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(FormKVR->ThumbnailDelay, 500);
}

TEST_F(SettingsWindowTest, ThumbnailDelayOfZeroHoldsTheThumbnailInsteadOfFiring) {
    DefineTestType(0, "T", 128, 16);
    AddTestDisplay(0);
    FormKVR->ScrollBarDisplayH->setValue(100);
    // Scrolling the display area starts the thumbnail timer, which is what a delay of 0 must then
    // stop.
    FormKVR->ScrollBarDisplayHScroll();
    ASSERT_TRUE(FormKVR->TimerThumbnail->isActive());
    f().EditThumbDecay->setText("0");
    EXPECT_FALSE(FormKVR->TimerThumbnail->isActive());
    // With the timer stopped nothing fires, so the thumbnail is still shown after 50 ms.
    Spin(50);
    EXPECT_TRUE(FormKVR->ThumbnailActive);
    // A delay of 20 restarts the timer at 20 ms, so 200 ms later the thumbnail is gone.
    f().EditThumbDecay->setText("20");
    EXPECT_TRUE(FormKVR->TimerThumbnail->isActive());
    EXPECT_EQ(FormKVR->TimerThumbnail->interval(), 20);
    Spin(200);
    EXPECT_FALSE(FormKVR->ThumbnailActive);
    // Scrolling never starts it below 500 ms.
    FormKVR->ScrollBarDisplayHScroll();
    EXPECT_EQ(FormKVR->TimerThumbnail->interval(), 500);
}

TEST_F(SettingsWindowTest, MessageTimerIntervalChangesOnlyWithANumberAndZeroStopsIt) {
    QLineEdit* edit = f().EditMessageTimerInterval;
    QTimer* timer = FormKVR->TimerThreadMessages;
    ASSERT_TRUE(timer->isActive());
    // 50 ms is the interval in force before the field is touched.
    EXPECT_EQ(timer->interval(), 50);
    edit->setText("120");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 120);
    for (const char* bad : {"", "12x"}) {
        prompter->prompts.clear();
        edit->setText(bad);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], std::string("'") + bad + "' is not a valid integer value");
        EXPECT_EQ(edit->text().toStdString(), bad);
        // Waiting past a tick shows that the bad text did not stop or retime the timer.
        Spin(150);  // a tick of the timer changes nothing either
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 120);
    }
    prompter->prompts.clear();

    // 0 stops the mailbox: a posted text waits until the timer runs again.
    edit->setText("0");
    EXPECT_FALSE(timer->isActive());
    // Looks in the log for the posted text wrapped in THREAD_INFORMATION tags.
    auto logged = [] {
        for (const std::string& line : FormLog->Lines())
            if (line.find("<THREAD_INFORMATION>posted</THREAD_INFORMATION>") != std::string::npos)
                return true;
        return false;
    };
    // With the timer stopped, the posted text stays queued: 150 ms later it is still not logged.
    FormKVR->ThreadMessages.Post("posted");
    Spin(150);
    EXPECT_FALSE(logged());
    EXPECT_FALSE(timer->isActive());
    // A nonzero interval restarts the timer, and the queued text shows up within 150 ms.
    edit->setText("10");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
    Spin(150);
    EXPECT_TRUE(logged());
    EXPECT_TRUE(Errors().empty());
}

// Done, and every other way out of the window (Escape, the close box), redraws the displays.
TEST_F(SettingsWindowTest, LeavingRedrawsTheDisplaysWithTheVisualSettings) {
    DefineTestType(0, "T", 128, 16);
    const int slot = AddTestDisplay(0);
    ASSERT_GE(slot, 0);
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"Done", [this] { QTest::mouseClick(f().BitBtnExit, Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(f().focusWidget(), Qt::Key_Escape); }},
        {"close box", [this] { PressCloseBox(&f()); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Taken fresh each round, since every earlier round has already redrawn the icon.
        const QImage before = FormKVR->Displays[slot].Icon->Picture;
        // Black or blue titles, with or without the serial number.
        f().ColorBoxTitle->setCurrentIndex(f().ColorBoxTitle->currentIndex() == 0 ? 1 : 0);
        f().CheckBoxShowSerial->setChecked(!f().CheckBoxShowSerial->isChecked());
        // Changing the controls alone does not redraw; only leaving the window does.
        EXPECT_EQ(FormKVR->Displays[slot].Icon->Picture, before);
        ShowActive();
        f().PageControlSettings->setCurrentWidget(f().TabSheetVisual);
        // Gives the window a focused widget, which the Escape way needs as the target for its key.
        f().ColorBoxText->setFocus(Qt::TabFocusReason);
        w.leave();
        EXPECT_FALSE(f().isVisible());
        EXPECT_NE(FormKVR->Displays[slot].Icon->Picture, before);
    }
}

TEST_F(SettingsWindowTest, DoubleClickOnTheIconTogglesShowFile) {
    f().show();
    // The file button is hidden until the icon is double-clicked.
    EXPECT_FALSE(f().BitBtnFile->isVisible());
    f().PageControlSettings->setCurrentWidget(f().TabSheetDevelopment);
    QTest::mouseDClick(f().ImageSettings32x32, Qt::LeftButton);
    ASSERT_TRUE(f().BitBtnFile->isVisible());
    EXPECT_FALSE(FormFile->isVisible());
    // Clicking the revealed button shows the file window.
    QTest::mouseClick(f().BitBtnFile, Qt::LeftButton);
    EXPECT_TRUE(FormFile->isVisible());
    FormFile->hide();
    // A second double-click hides the button again.
    QTest::mouseDClick(f().ImageSettings32x32, Qt::LeftButton);
    EXPECT_FALSE(f().BitBtnFile->isVisible());
}

}  // namespace
