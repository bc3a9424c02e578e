/*
 * Tests for the sequenced upload window, run through an AppFixture. A helper fills the define and
 * main forms with serial displays of one type. Each test then shows or activates
 * FormSequencedUpload and drives it in one of two ways: it steps the upload timer by hand, or it
 * pumps events until the run ends. It then checks the grid's cells, the table widget, the
 * prompter's messages and the reports folder. Runs that must end quickly point displays at ports
 * that cannot be opened and shrink the platform time scale, setting it back to 1.0 afterwards. A
 * local paint device catches the text the table's delegate draws, so each cell's model text can be
 * compared with what it shows.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <climits>
#include <functional>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/input_events.h"
#include "upload/reports.h"
#include "upload/unitsequencedupload.h"

namespace {

// Fixture whose helper gives the sequenced window a set of serial displays to list.
class SequencedWindow : public AppFixture {
protected:
    // Gives display type 0 a name, a width and module paths in slots 0 and 7, then fills the first
    // count displays with type 0, an address, a serial port and a baud rate.
    void AddSerialDisplays(int count) {
        AvailableDisplayType& type = FormDefine->DisplayTypes[0];
        type.Name = "Hall sign";
        type.Width = 96;
        type.ModulePath[0] = "/m/app410.hex";
        type.ModulePath[7] = "/m/app630.hex";
        for (int i = 0; i < count; ++i) {
            display& d = FormKVR->Displays[size_t(i)];
            d.HasAddress = true;
            // The digit alternates and the letter cycles: i = 0 gives "0A", i = 1 gives "1B", i =
            // 2 gives "0C", and i = 26 gives "0A" again, so with more than 26 displays the
            // addresses repeat.
            d.Address = std::string(1, i % 2 ? '1' : '0') + char('A' + i % 26);
            d.IsSerial = true;
            // Ports cycle through ttyS0 to ttyS5, so displays share ports once count passes 6.
            d.SerialPort = "ttyS" + std::to_string(i % 6);
            d.Baud = "19200";
            d.TypeIndex = 0;
        }
        // HighestDisplay is the index of the last filled display, not the count.
        FormKVR->HighestDisplay = count - 1;
    }
};

}  // namespace

// With 130 displays the window keeps 127, and a single message counts the 130 - 127 = 3 left out.
TEST_F(SequencedWindow, MoreThan127DisplaysAreRefusedWithAMessage) {
    AddSerialDisplays(130);
    FormSequencedUpload->FormActivate();
    // The grid's row count and the table widget's row count must agree.
    EXPECT_EQ(FormSequencedUpload->Grid.DisplayRows, 127);
    EXPECT_EQ(FormSequencedUpload->StringGridSQ->rowCount(), 127);
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_NE(prompter->MessageTexts()[0].find("3 displays were left out"), std::string::npos);
}

TEST_F(SequencedWindow, ActivatingAgainDuringARunKeepsTheGrid) {
    AddSerialDisplays(3);
    // Ports that cannot be opened: the run ends within a few ticks.
    for (int i = 0; i < 3; ++i)
        FormKVR->Displays[size_t(i)].SerialPort = "/dev/kavera-no-such-port" + std::to_string(i);
    // A scale of 0.01 lets the run's waits pass a hundred times faster, so the failing ports end
    // it within the pump's limit.
    platform::SetTimeScale(0.01);
    FormSequencedUpload->show();
    ASSERT_EQ(FormSequencedUpload->Grid.DisplayRows, 3);
    // Toggling row 1 turns its module cell in column 6 from "Required." to "NO".
    FormSequencedUpload->ToggleRow(1);
    ASSERT_EQ(FormSequencedUpload->Grid.Cells[1][6], "NO");
    FormSequencedUpload->BitBtnUploadClick();
    ASSERT_TRUE(FormSequencedUpload->SequenceRunning);
    // One tick by hand advances the queues while the test is still in control.
    FormSequencedUpload->TimerUploadControlTimer();
    // Focus back from a message box, and the window hidden and shown again during the run,
    // rebuild nothing: the selection and the run's state stay.
    QEvent activate(QEvent::WindowActivate);
    // A WindowActivate event stands in for focus coming back from a message box.
    QApplication::sendEvent(FormSequencedUpload, &activate);
    FormSequencedUpload->hide();
    FormSequencedUpload->show();
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][6], "NO");
    EXPECT_TRUE(FormSequencedUpload->SequenceHasRun);
    EXPECT_FALSE(FormSequencedUpload->Queues[1].QueueComplete);
    EXPECT_FALSE(FormSequencedUpload->BitBtnUpload->isEnabled());
    // A running upload refuses to close, however it is asked to.
    EXPECT_FALSE(FormSequencedUpload->close());
    EXPECT_NE(prompter->MessageTexts().back().find("Attempting to close while uploading"),
              std::string::npos);
    // Escape and the close box are tried in turn; clearing the prompts first makes each way's
    // single refusal message countable.
    for (const auto& leave : std::initializer_list<std::function<void()>>{
             [] { QTest::keyClick(FormSequencedUpload, Qt::Key_Escape); },
             [] { PressCloseBox(FormSequencedUpload); }}) {
        prompter->prompts.clear();
        leave();
        EXPECT_TRUE(FormSequencedUpload->isVisible());
        ASSERT_EQ(prompter->MessageTexts().size(), 1u);
        EXPECT_NE(prompter->MessageTexts()[0].find("Attempting to close while uploading"),
                  std::string::npos);
    }
    // Pumps events for up to 60000 ms of wall time until the run stops.
    PumpUntil([] { return !FormSequencedUpload->SequenceRunning; }, 60000);
    platform::SetTimeScale(1.0);
    ASSERT_FALSE(FormSequencedUpload->SequenceRunning);
    // Row 2 was left selected, so its unopenable port ends as a negative acknowledgement in column
    // 6.
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[2][6], "NAK");
    EXPECT_TRUE(FormSequencedUpload->close());
    // A new opening starts afresh.
    FormSequencedUpload->show();
    // Showing after a completed close rebuilds the grid, so row 1 is back to "Required." and
    // Upload is enabled again.
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][6], "Required.");
    EXPECT_TRUE(FormSequencedUpload->BitBtnUpload->isEnabled());
    FormSequencedUpload->close();
}

// A display marked connected stops the upload before the run starts, and nothing counts as having
// run.
TEST_F(SequencedWindow, AConnectedDisplayBlocksTheStart) {
    AddSerialDisplays(2);
    FormKVR->Displays[1].Connected = true;
    FormKVR->Displays[1].Name = "Gate";
    FormSequencedUpload->FormActivate();
    FormSequencedUpload->BitBtnUploadClick();
    EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
    EXPECT_FALSE(FormSequencedUpload->SequenceHasRun);
    // Display index 1 has address "1B" from the helper, so the message names it "1B:Gate".
    EXPECT_EQ(prompter->MessageTexts().back(),
              "Currently connected to Display 1B:Gate.\nDisconnect from all displays before "
              "continuing.");
}

// Five displays on five ports split over at most two queues as 3 and 2, and queues 2 and 3 stay
// empty.
TEST_F(SequencedWindow, QueuePanelsFollowTheQueues) {
    AddSerialDisplays(5);  // ports ttyS0..ttyS4
    FormSettings->ComboBoxMaxQueues->setCurrentText("2");
    FormSequencedUpload->FormActivate();
    EXPECT_EQ(FormSequencedUpload->Grid.QueueDisplays, (std::array<int, 4>{3, 2, 0, 0}));
    EXPECT_EQ(FormSequencedUpload->LabelDisplaysIn[0]->text(), "3");
    EXPECT_EQ(FormSequencedUpload->LabelModulesIn[1]->text(), "2");
    // The panel of an unused queue is hidden, while each used queue's panel is shown.
    EXPECT_FALSE(FormSequencedUpload->PanelQueue[2]->isVisibleTo(FormSequencedUpload));
    EXPECT_TRUE(FormSequencedUpload->PanelQueue[1]->isVisibleTo(FormSequencedUpload));
}

// Spans split into hours, minutes and seconds; a count of one takes the singular word, and hours
// appear only when nonzero (3725 s gives 1 hour, 2 mins, 5 seconds).
TEST(SequencedSpan, TimeLabelText) {
    EXPECT_EQ(SpanText(0), "0 mins, 0 seconds.");
    EXPECT_EQ(SpanText(61), "1 min, 1 second. ");
    EXPECT_EQ(SpanText(3600 + 120 + 5), "1 hour, 2 mins, 5 seconds.");
    EXPECT_EQ(SpanText(7200), "2 hours, 0 mins, 0 seconds.");
}

// Exit, Escape and the close box all leave by Exit, which writes the summary.
TEST_F(SequencedWindow, LeavingWithoutAnUploadWritesOnlyTheCsvSummary) {
    // Each way of leaving is tried on a freshly shown window with two displays and no upload.
    AddSerialDisplays(2);
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"Exit", [] { QTest::mouseClick(FormSequencedUpload->BitBtnExit, Qt::LeftButton); }},
        {"Escape", [] { QTest::keyClick(FormSequencedUpload, Qt::Key_Escape); }},
        {"close box", [] { PressCloseBox(FormSequencedUpload); }},
    };
    // Summaries land in the reports subfolder of the fixture's temporary folder.
    QDir reports(QString::fromStdString(folder->Path() + "reports"));
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The folder is emptied before each way, so exactly one file must appear per leave.
        for (const QString& name : reports.entryList(QDir::Files)) reports.remove(name);
        FormSequencedUpload->show();
        w.leave();
        EXPECT_FALSE(FormSequencedUpload->isVisible());
        QStringList made = reports.entryList(QDir::Files);
        ASSERT_EQ(made.size(), 1) << made.join(",").toStdString();
        EXPECT_TRUE(made[0].startsWith("KVRSequencedUploadSummary"));
        QFile csv(reports.filePath(made[0]));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        // The CSV header row begins with a space before "Address".
        EXPECT_TRUE(csv.readLine().startsWith(" Address,Port/IP,Size,Name,Type,Loader,App"));
    }
}

// The longest texts the queue panels show fit their labels: a queue of many displays runs for
// hours.
TEST_F(SequencedWindow, QueuePanelTextsFitTheirLabels) {
    // The window must be shown so that its labels have their laid-out sizes.
    FormSequencedUpload->show();
    struct Case {
        QLabel* label;
        std::string text;
    };
    // The longest times tried are 2:59:59 for a queue and 23:59:59 for all displays, beside the
    // longest status and address texts.
    const std::vector<Case> cases = {
        {FormSequencedUpload->LabelElapsed[0], "Time elapsed " + SpanText(2 * 3600 + 59 * 60 + 59)},
        {FormSequencedUpload->LabelEstTime[0],
         "Est. time remaining: " + SpanText(2 * 3600 + 59 * 60 + 59)},
        {FormSequencedUpload->LabelElapsedDisplays[0],
         "Time elapsed " + SpanText(23 * 3600 + 59 * 60 + 59)},
        {FormSequencedUpload->LabelStatus[0], "Queue complete. 96 OK, 16 failed."},
        {FormSequencedUpload->LabelStatus[0], "Restart application successful."},
        {FormSequencedUpload->LabelDisplay[0], "0A:255.255.255.255"},
    };
    for (const Case& c : cases) {
        c.label->setText(QString::fromStdString(c.text));
        // A word-wrapping label must fit its text in its height at its width; any other label must
        // fit the text's pixel advance in its contents width.
        if (c.label->wordWrap())
            EXPECT_LE(c.label->heightForWidth(c.label->width()), c.label->height()) << c.text;
        else
            EXPECT_LE(c.label->fontMetrics().horizontalAdvance(c.label->text()),
                      c.label->contentsRect().width())
                << c.text;
        // Each label must also lie wholly inside its parent widget.
        EXPECT_TRUE(c.label->parentWidget()->rect().contains(c.label->geometry())) << c.text;
    }
}

// The end of a run sounds only when "Sound on completion." is ticked: the sound file is opened
// only then.
TEST_F(SequencedWindow, CompletionSoundFollowsTheSetting) {
    AddSerialDisplays(1);
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        FormKVR->CheckBoxSoundOnCompletion->setChecked(ticked);
        FormSequencedUpload->show();
        FormSequencedUpload->ToggleRow(1);  // nothing to upload: every queue ends on the first tick
        // A non-blocking inotify watch makes read return at once with -1 when the sound file was
        // never opened, rather than wait.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // IN_OPEN reports any open of the sound file, which is the only sign the sound was played.
        ASSERT_GE(inotify_add_watch(watch, FormKVR->SoundFilePath.c_str(), IN_OPEN), 0);
        FormSequencedUpload->BitBtnUploadClick();
        ASSERT_TRUE(FormSequencedUpload->SequenceRunning);
        // With nothing selected, this single tick ends the run and takes the completion path.
        FormSequencedUpload->TimerUploadControlTimer();
        EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
        char events[4096];
        // Some event bytes must be readable exactly when the box was ticked.
        EXPECT_EQ(::read(watch, events, sizeof events) > 0, ticked);
        ::close(watch);
        FormSequencedUpload->close();
    }
}

namespace {

// A paint device that keeps the text drawn on it and nothing else.
class TextCatcher : public QPaintDevice {
public:
    // The engine is mutable so this const override can hand out a non-const pointer to it.
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::string Text() const { return StdL1(engine_.text); }

protected:
    // Reports a fixed 200 by 200 pixel device at 96 dpi; 200 / 96 * 25.4 is about 53 mm, which
    // keeps the metrics consistent.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 200;
            case PdmWidthMM:
            case PdmHeightMM:
                return 53;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatioScaled:
                // Passes through the base class's scale factor for device pixel ratio queries.
                return int(devicePixelRatioFScale());
            default:
                return 1;
        }
    }

private:
    // A paint engine that claims all features, so the painter does not fall back to other paths,
    // and drops every drawing call except text.
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        // Text items are appended in the order they are drawn, so a cell painted in pieces gives
        // its whole text.
        void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
        Type type() const override { return User; }
        QString text;
    };
    mutable Engine engine_;
};

// The text the table's delegate paints into a cell (table row and column).
std::string PaintedText(QTableWidget& table, int row, int column) {
    TextCatcher catcher;
    QPainter painter(&catcher);
    QStyleOptionViewItem option;
    // A 60 by 32 rect is the only option set; the delegate paints the index's display data into
    // it.
    option.rect = QRect(0, 0, 60, 32);
    table.itemDelegate()->paint(&painter, option, table.model()->index(row, column));
    // Ending the painter flushes any pending drawing into the engine before its text is read.
    painter.end();
    return catcher.Text();
}

}  // namespace

// The table's model holds what every cell shows: a module's mark or its percentage, never the
// grid's own code; through each change of the selection and order, and each state of a run.
TEST_F(SequencedWindow, TheTableModelHoldsWhatEachCellShows) {
    AddSerialDisplays(4);
    FormKVR->Displays[2].Name = "Alpha";
    auto& form = *FormSequencedUpload;
    // Checks every cell of the table: the item's text must equal what the delegate paints for that
    // index.
    auto expectModelShowsCells = [&](const char* what) {
        for (int r = 0; r < form.StringGridSQ->rowCount(); ++r)
            for (int c = 0; c < sqgrid::Columns; ++c)
                EXPECT_EQ(StdL1(form.StringGridSQ->item(r, c)->text()),
                          PaintedText(*form.StringGridSQ, r, c))
                    << what << " row " << r << " column " << c;
    };
    // Double-clicks on a row, on a cell, on a module heading and on the name heading, each
    // followed by the full check.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"opened", [] { FormSequencedUpload->show(); }},
        {"row toggled", [] { FormSequencedUpload->StringGridSQDblClick(2, 0); }},
        {"cell toggled", [] { FormSequencedUpload->StringGridSQDblClick(3, 6); }},
        {"column toggled", [] { FormSequencedUpload->StringGridSQHeaderDblClick(6); }},
        {"sorted by name", [] { FormSequencedUpload->StringGridSQHeaderDblClick(3); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        expectModelShowsCells(what);
    }
    // Only display 2 has a name, and the others show "-", which sorts before "Alpha", so the first
    // table row is unnamed.
    EXPECT_EQ(StdL1(form.StringGridSQ->item(0, 3)->text()), "-");  // the rows were sorted

    // Each value a module cell takes, as the tick leaves it in the model.
    form.Queues[2].HexLineCount = 8;
    form.Queues[2].Shared->LinesSent = 3;
    struct Case {
        const char* cell;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Required.", "REQ"}, {"NO", "NO"},   {"UP2", "37%"}, {"?", "?"},
        {"OK", "OK"},         {"NAK", "NAK"}, {"-", ""}};
    // Writes the seven cell codes into columns 5 to 11 of grid row 1, which the table shows as its
    // row 0.
    for (size_t i = 0; i < cases.size(); ++i) form.Grid.Cells[1][5 + i] = cases[i].cell;
    // One tick copies the grid into the model, turning "Required." into "REQ", "UP2" into the
    // percentage and "-" into an empty cell.
    form.TimerUploadControlTimer();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(StdL1(form.StringGridSQ->item(0, int(5 + i))->text()), cases[i].shown)
            << cases[i].cell;
    expectModelShowsCells("run states");
    // The grid keeps its codes for the reports.
    EXPECT_EQ(form.QueueGridRows()[1][7], "UP2");
    FormSequencedUpload->close();
}

// After a run, the grid holds what the run did and the CSV summary reports it: double-clicks on
// a module heading or on a display row change only the choices left, never a result.
TEST_F(SequencedWindow, ASelectionAfterARunKeepsItsResults) {
    AddSerialDisplays(3);
    // A loader path in slot 3 gives each display a loader module in column 5 beside the App in
    // column 6.
    FormDefine->DisplayTypes[0].ModulePath[3] = "/m/loader410.hex";
    // Ports that cannot be opened: the run fails every display within a few ticks.
    for (int i = 0; i < 3; ++i)
        FormKVR->Displays[size_t(i)].SerialPort = "/dev/kavera-no-such-port" + std::to_string(i);
    platform::SetTimeScale(0.01);
    FormSequencedUpload->show();
    sqgrid::Grid& grid = FormSequencedUpload->Grid;
    // Row 1 is deselected entirely, and the double-click on row 2's loader cell leaves that row
    // the App only.
    FormSequencedUpload->ToggleRow(1);                                   // row 1: nothing
    FormSequencedUpload->StringGridSQDblClick(2, sqgrid::LoaderColumn);  // row 2: the App only
    FormSequencedUpload->BitBtnUploadClick();
    // Every selected module fails on its unopenable port, so the run ends on its own.
    PumpUntil([] { return !FormSequencedUpload->SequenceRunning; }, 60000);
    platform::SetTimeScale(1.0);
    ASSERT_FALSE(FormSequencedUpload->SequenceRunning);
    const auto modules = [&](int row) {
        return std::vector<std::string>{grid.Cells[row][5], grid.Cells[row][6]};
    };
    using Cells = std::vector<std::string>;
    // Columns 5 and 6 hold the loader and App results for each grid row.
    ASSERT_EQ(modules(1), (Cells{"NO", "NO"}));
    ASSERT_EQ(modules(2), (Cells{"NO", "NAK"}));
    ASSERT_EQ(modules(3), (Cells{"NAK", "NAK"}));

    // As the window system delivers a double-click: press, release, press, double-click,
    // release.
    const auto doubleClick = [](QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    };
    QTableWidget* table = FormSequencedUpload->StringGridSQ;
    QHeaderView* header = table->horizontalHeader();
    // Clicks 10 px into the App heading, halfway down the header.
    doubleClick(header->viewport(),
                QPoint(header->sectionViewportPosition(6) + 10, header->height() / 2));
    // Table row 1 is grid row 2, so this toggles that display's remaining choice.
    doubleClick(table->viewport(), table->visualRect(table->model()->index(1, 0)).center());
    // Only "NO" cells became "Required."; each "NAK" result stayed as the run left it.
    EXPECT_EQ(modules(1), (Cells{"NO", "Required."}));
    EXPECT_EQ(modules(2), (Cells{"Required.", "NAK"}));
    EXPECT_EQ(modules(3), (Cells{"NAK", "NAK"}));

    // Exit writes the CSV summary of the grid as it stands now.
    FormSequencedUpload->BitBtnExitClick();
    const QStringList csv = QDir(L1(folder->Path() + "reports"))
                                .entryList({"KVRSequencedUploadSummary*.csv"}, QDir::Files);
    ASSERT_EQ(csv.size(), 1);
    const std::string lines = folder->ReadFile("reports/" + StdL1(csv[0]));
    // The summary carries row 2's new choice beside its kept result, and row 3's two failures.
    EXPECT_NE(lines.find(",Required.,NAK,"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",NAK,NAK,"), std::string::npos) << lines;
}
