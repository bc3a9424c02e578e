// The two link-failure help windows: their texts, all of them readable in full.
#include <QFontMetrics>
#include <cstdlib>

#include "link/unitethernetfail.h"
#include "link/unitserialfail.h"
#include "platform/text.h"
#include "support/app_fixture.h"

namespace {

// The fixture adds nothing to AppFixture; the test below runs both dialogs through the same checks
// with different expected texts.
class FailureHelp : public AppFixture {};

using Rows = std::vector<std::pair<std::string, std::string>>;

// Every label shows its whole text inside its own box, inside the window, and no two overlap.
void ExpectReadable(FailureHelpDialog* d) {
    // The three fixed labels and every reason and resolution label go into one list, so the
    // overlap check below compares every pair across headings, intro and rows alike.
    std::vector<QLabel*> labels = {d->LabelIntro, d->LabelReasonHeading, d->LabelResolutionHeading};
    labels.insert(labels.end(), d->ReasonLabels.begin(), d->ReasonLabels.end());
    labels.insert(labels.end(), d->ResolutionLabels.begin(), d->ResolutionLabels.end());
    const QRect window = d->rect();
    for (QLabel* l : labels) {
        // The trace names the failing label by its own text, since each label is otherwise
        // anonymous in the loop.
        SCOPED_TRACE(StdL1(l->text()));
        EXPECT_TRUE(l->isVisibleTo(d));
        EXPECT_TRUE(window.contains(l->geometry()));
        // heightForWidth at the label's current width is the height its wrapped text needs; if
        // that is more than the label's real height, the last lines are clipped.
        EXPECT_LE(l->heightForWidth(l->width()), l->height());
        // No word is wider than the box (word wrap cannot break it).
        const QFontMetrics fm(l->font());
        // Splitting is on spaces only, so punctuation stays attached to its word and is measured
        // with it.
        for (const QString& word : l->text().split(' '))
            EXPECT_LE(fm.horizontalAdvance(word), l->width());
        // Each ordered pair is compared, so every overlap fails twice, once from each label's
        // side.
        for (QLabel* other : labels)
            if (other != l) {
                EXPECT_FALSE(other->geometry().intersects(l->geometry()));
            }
    }
    // The button and the warning image are only required to sit inside the window; they are not
    // part of the label overlap check.
    for (QWidget* w : {static_cast<QWidget*>(d->ButtonOK), static_cast<QWidget*>(d->ImageWarning)})
        EXPECT_TRUE(window.contains(w->geometry()));
    // A null picture would mean the warning image loaded nothing, which the geometry checks alone
    // would not catch.
    EXPECT_FALSE(d->ImageWarning->Picture.isNull());
}

TEST_F(FailureHelp, BothWindowsShowTheirReasonsAndRemediesInFull) {
    // One case per dialog: the dialog, its expected title, whether it must stay above other
    // windows, and its reason/remedy rows in top-to-bottom order.
    const struct {
        FailureHelpDialog* dialog;
        std::string caption;
        bool onTop;
        Rows rows;
    } cases[] = {
        {FormSerialFail,
         "Serial Communications Failure",
         true,
         {{"Display still initialising.", "Wait a minute for the display to become ready."},
          {"Wrong address.", "Supply the correct address for the display."},
          {"Wrong communication speed.", "Supply the correct baud rate for the display."},
          {"No power/not turned on.", "Rectify the power issue or turn the display on."},
          {"Display in 'loader mode'.",
           "Wait for loader mode to time-out (10 mins) or power-cycle the display."},
          {"Communication hardware issue.", "Check communication cable."}}},
        {FormEthernetFail,
         "Ethernet Communications Failure",
         false,
         {{"Wrong IP address.", "Supply the correct IP address for the display."},
          {"Wrong IP port.", "Supply the correct port number for the IP to serial device."},
          {"Address/Port in use.",
           "Close the other application that is using this address/port combination."},
          {"No power/not turned on.", "Rectify the power issue or turn the display on."},
          {"Slow network.", "Adjust Ethernet time-out parameter in settings."},
          {"Communication hardware issue.", "Check communication cable."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        FailureHelpDialog* d = c.dialog;
        // ASSERT ends the whole test here, so a missing first dialog also skips the second case.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(StdL1(d->windowTitle()), c.caption);
        // Both dialogs share this intro exactly, including the space before the first full stop.
        EXPECT_EQ(StdL1(d->LabelIntro->text()),
                  "The display has failed to respond . There can be many reasons for this. The "
                  "most common are:");
        EXPECT_EQ(StdL1(d->LabelReasonHeading->text()), "Reason");
        EXPECT_EQ(StdL1(d->LabelResolutionHeading->text()), "Suggested resolution");
        Rows shown;
        // Reasons and remedies are paired by index and the loop stops at the shorter of the two
        // lists.
        for (size_t i = 0; i < d->ReasonLabels.size() && i < d->ResolutionLabels.size(); ++i) {
            shown.emplace_back(StdL1(d->ReasonLabels[i]->text()),
                               StdL1(d->ResolutionLabels[i]->text()));
            // Top to bottom, each remedy beside its reason.
            EXPECT_EQ(d->ReasonLabels[i]->y(), d->ResolutionLabels[i]->y());
            if (i > 0) {
                // Strictly increasing y means the rows appear on screen in the same order as the
                // expected table.
                EXPECT_GT(d->ReasonLabels[i]->y(), d->ReasonLabels[i - 1]->y());
            }
        }
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(StdL1(d->ButtonOK->text()), "OK");
        // The background must be exactly RGB 240, 240, 240, not whatever the style would give.
        EXPECT_EQ(d->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
        // WA_Resized is only set once a size has been given to the widget explicitly.
        EXPECT_EQ(d->testAttribute(Qt::WA_Resized), true);
        EXPECT_GE(d->width(), 400);
        EXPECT_GE(d->height(), 300);
        EXPECT_EQ(d->minimumSize(), d->maximumSize());  // the user cannot resize it
        EXPECT_FALSE(d->FormCanResize());
        EXPECT_EQ(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        ExpectReadable(d);

        // The dialog is shown first so that the grab has something painted and the OK click has a
        // visible window to close.
        d->show();
        // Setting the environment variable saves a screenshot per dialog, named by its class, into
        // that directory.
        if (const char* dir = std::getenv("KAVERA_GRAB_DIR"))
            d->grab().save(QString(dir) + "/" + d->metaObject()->className() + ".png");
        d->ButtonOK->click();
        EXPECT_FALSE(d->isVisible());
        // Closing through OK must count as acceptance, not as a rejection or a plain hide.
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
}

}  // namespace
