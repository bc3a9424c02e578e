/*
 * Tests TFormFixWin, which fits windows to the screen. It derives ScaleX and ScaleY from measured
 * sizes, and FixForm scales control geometry and fonts, then fixes each window to one size. The
 * pure arithmetic helpers are checked first. FixForm is then run on hand-built dialogs at scaled
 * and at unit ratios. Finally, every TForm window made by the application fixture is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>

#include "shell/colorbox.h"
#include "shell/unitfixwin.h"
#include "support/app_fixture.h"

namespace {

TEST(FixWinArithmetic, ScalesAndConvertsFontHeights) {
    struct Case {
        int value;
        float ratio;
        int scaled;
    };
    // ScaleValue rounds to the nearest integer: 121 * 0.8 = 96.8 gives 97, and 3 * 0.5 = 1.5 gives
    // 2.
    for (const Case& c : {Case{13, 0.8f, 10}, Case{121, 0.8f, 97}, Case{0, 0.8f, 0},
                          Case{100, 1.25f, 125}, Case{3, 0.5f, 2}})
        EXPECT_EQ(fixwin::ScaleValue(c.value, c.ratio), c.scaled) << c.value << " x " << c.ratio;

    // HeightForPoints gives a negative pixel height at 96 dpi: 8 * 96 / 72 = 10.67.
    EXPECT_EQ(fixwin::HeightForPoints(8), -10);  // -10.67 truncated toward zero
    EXPECT_EQ(fixwin::HeightForPoints(12), -16);
    // PointsForHeight uses the given dpi: 13 * 72 / 120 = 7.8.
    EXPECT_EQ(fixwin::PointsForHeight(-13, 120), 8);  // 7.8 rounded
    EXPECT_EQ(fixwin::PointsForHeight(-11, 96), 8);   // 8.25 rounded
}

// A scaling form whose grid was measured at 550 by 150: both ratios 0.8.
class FixWinScaled : public testing::Test {
protected:
    void SetUp() override {
        fix.SetMeasuredSizes(550, 150, 21);
        // A fixed 96 dpi keeps the font conversions in the checks below independent of the test
        // machine.
        fix.DpiY = 96;
    }
    TFormFixWin fix;
};

TEST_F(FixWinScaled, ScalesControlsByGroupAndSizesTheForm) {
    EXPECT_FLOAT_EQ(fix.ScaleX, 0.8f);
    EXPECT_FLOAT_EQ(fix.ScaleY, 0.8f);

    QDialog form;
    auto* group = new QGroupBox(&form);
    group->setGeometry(13, 13, 121, 121);
    auto* label = new QLabel("text", group);
    label->setGeometry(13, 13, 121, 21);
    QFont eight = label->font();
    eight.setPointSize(8);
    label->setFont(eight);
    auto* colours = new TColorBox({{"Red", Qt::red}}, "Red", &form);
    colours->setGeometry(13, 200, 121, 21);
    colours->setFont(eight);
    auto* other = new QToolButton(&form);  // a kind the scaling leaves alone
    other->setGeometry(300, 300, 50, 50);

    fix.FixForm(&form);

    EXPECT_EQ(group->geometry(), QRect(10, 10, 97, 97));
    // The label's height of 21 becomes 17 (16.8 rounded). Its 8-point font becomes a pixel size of
    // 10, as HeightForPoints gives.
    EXPECT_EQ(label->geometry(), QRect(10, 10, 97, 17));
    EXPECT_EQ(label->font().pixelSize(), 10);
    // The colour box is moved and resized like any other control, but its font keeps its point
    // size.
    EXPECT_EQ(colours->geometry(), QRect(10, 160, 97, 17));
    EXPECT_EQ(colours->font().pointSize(), 8);
    EXPECT_EQ(other->geometry(), QRect(300, 300, 50, 50));
    // The client size is the farthest child edge plus 8: the tool button ends at 300 + 50 = 350,
    // giving 358.
    EXPECT_EQ(form.minimumSize(), QSize(358, 358));
    EXPECT_EQ(form.maximumSize(), QSize(358, 358));
}

TEST(FixWin, AtUnitRatiosOnlyTheClientIsSized) {
    TFormFixWin fix;
    ASSERT_EQ(fix.ScaleX, 1.0f);
    ASSERT_EQ(fix.ScaleY, 1.0f);

    QDialog plain;
    auto* label = new QLabel("text", &plain);
    label->setGeometry(13, 21, 121, 21);
    const QFont before = label->font();
    auto* hidden = new QLabel("hidden", &plain);
    hidden->setGeometry(200, 5, 40, 10);
    hidden->hide();
    fix.FixForm(&plain);
    EXPECT_EQ(label->geometry(), QRect(13, 21, 121, 21));
    EXPECT_EQ(label->font(), before);
    // The hidden label's right edge of 240, plus 8, gives 248. The visible label's bottom edge of
    // 42, plus 8, gives 50.
    EXPECT_EQ(plain.minimumSize(), QSize(248, 50));  // the hidden label counts

    QDialog withBar;
    auto* edit = new QLabel("text", &withBar);
    edit->setGeometry(10, 10, 100, 100);
    auto* bar = new QStatusBar(&withBar);
    bar->resize(50, 19);
    fix.FixForm(&withBar);
    // The status bar is placed below the contents at y 118, as wide as the client, and its height
    // is added to the form.
    EXPECT_EQ(withBar.minimumSize(), QSize(118, 118 + 19));
    EXPECT_EQ(bar->geometry(), QRect(0, 118, 118, 19));
}

TEST(FixWin, ScaledWindowsCannotBeResizedOrMaximised) {
    TFormFixWin fix;
    QMainWindow main;
    auto* central = new QWidget;
    main.setCentralWidget(central);
    (new QLabel("x", central))->setGeometry(0, 0, 200, 100);
    main.setStatusBar(new QStatusBar);
    fix.FixForm(&main);
    // The central widget gets the label's size plus the 8 margin: 208 by 108.
    EXPECT_EQ(central->size(), QSize(208, 108));

    QDialog dialog;
    (new QLabel("x", &dialog))->setGeometry(0, 0, 200, 100);
    fix.FixForm(&dialog);

    for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&dialog)}) {
        window->show();
        const QSize size = window->size();
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        window->resize(size + QSize(150, 90));
        EXPECT_EQ(window->size(), size);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    }
    // The main window must also make room for the status bar beneath the central widget.
    EXPECT_GE(main.height(), 108 + main.statusBar()->sizeHint().height());
}

using FixWinAllForms = AppFixture;

TEST_F(FixWinAllForms, EveryWindowKeepsItsSize) {
    std::vector<std::string> checked;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const std::string name = window->metaObject()->className();
        // Only the program's TForm windows are checked, skipping the fixer itself.
        if (name.rfind("TForm", 0) != 0 || name == "TFormFixWin") continue;
        const QSize size = window->size();
        window->resize(size + QSize(40, 40));
        EXPECT_EQ(window->size(), size) << name;
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << name;
        checked.push_back(name);
    }
    // Each of these forms must have been among the windows checked.
    for (const char* form : {"TFormKVR", "TFormSettings", "TFormLog", "TFormAbout"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), form), checked.end()) << form;
}

}  // namespace
