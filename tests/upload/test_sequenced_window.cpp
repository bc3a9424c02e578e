#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "upload/reports.h"
#include "upload/unitsequencedupload.h"

namespace {

class SequencedWindow : public AppFixture {
protected:
    void AddSerialDisplays(int count) {
        AvailableDisplayType& type = FormDefine->DisplayTypes[0];
        type.Name = "Hall sign";
        type.Width = 96;
        type.ModulePath[0] = "/m/app410.hex";
        type.ModulePath[7] = "/m/app630.hex";
        for (int i = 0; i < count; ++i) {
            display& d = FormKVR->Displays[size_t(i)];
            d.HasAddress = true;
            d.Address = std::string(1, i % 2 ? '1' : '0') + char('A' + i % 26);
            d.IsSerial = true;
            d.SerialPort = "ttyS" + std::to_string(i % 6);
            d.Baud = "19200";
            d.TypeIndex = 0;
        }
        FormKVR->HighestDisplay = count - 1;
    }
};

}  // namespace

TEST_F(SequencedWindow, MoreThan127DisplaysAreRefusedWithAMessage) {
    AddSerialDisplays(130);
    FormSequencedUpload->FormActivate();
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
    platform::SetTimeScale(0.01);
    FormSequencedUpload->show();
    ASSERT_EQ(FormSequencedUpload->Grid.DisplayRows, 3);
    FormSequencedUpload->ToggleRow(1);
    ASSERT_EQ(FormSequencedUpload->Grid.Cells[1][6], "NO");
    FormSequencedUpload->BitBtnUploadClick();
    ASSERT_TRUE(FormSequencedUpload->SequenceRunning);
    FormSequencedUpload->TimerUploadControlTimer();
    // Focus back from a message box, and the window hidden and shown again during the run,
    // rebuild nothing: the selection and the run's state stay.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(FormSequencedUpload, &activate);
    FormSequencedUpload->hide();
    FormSequencedUpload->show();
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][6], "NO");
    EXPECT_TRUE(FormSequencedUpload->SequenceHasRun);
    EXPECT_FALSE(FormSequencedUpload->Queues[1].QueueComplete);
    EXPECT_FALSE(FormSequencedUpload->BitBtnUpload->isEnabled());
    // A running upload refuses to close.
    EXPECT_FALSE(FormSequencedUpload->close());
    EXPECT_NE(prompter->MessageTexts().back().find("Attempting to close while uploading"),
              std::string::npos);
    QElapsedTimer clock;
    clock.start();
    while (FormSequencedUpload->SequenceRunning && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    platform::SetTimeScale(1.0);
    ASSERT_FALSE(FormSequencedUpload->SequenceRunning);
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[2][6], "NAK");
    EXPECT_TRUE(FormSequencedUpload->close());
    // A new opening starts afresh.
    FormSequencedUpload->show();
    EXPECT_EQ(FormSequencedUpload->Grid.Cells[1][6], "Required.");
    EXPECT_TRUE(FormSequencedUpload->BitBtnUpload->isEnabled());
    FormSequencedUpload->close();
}

TEST_F(SequencedWindow, AConnectedDisplayBlocksTheStart) {
    AddSerialDisplays(2);
    FormKVR->Displays[1].Connected = true;
    FormKVR->Displays[1].Name = "Gate";
    FormSequencedUpload->FormActivate();
    FormSequencedUpload->BitBtnUploadClick();
    EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
    EXPECT_FALSE(FormSequencedUpload->SequenceHasRun);
    EXPECT_EQ(prompter->MessageTexts().back(),
              "Currently connected to Display 1B:Gate.\nDisconnect from all displays before "
              "continuing.");
}

TEST_F(SequencedWindow, QueuePanelsFollowTheQueues) {
    AddSerialDisplays(5);  // ports ttyS0..ttyS4
    FormSettings->ComboBoxMaxQueues->setCurrentText("2");
    FormSequencedUpload->FormActivate();
    EXPECT_EQ(FormSequencedUpload->Grid.QueueDisplays, (std::array<int, 4>{3, 2, 0, 0}));
    EXPECT_EQ(FormSequencedUpload->LabelDisplaysIn[0]->text(), "3");
    EXPECT_EQ(FormSequencedUpload->LabelModulesIn[1]->text(), "2");
    EXPECT_FALSE(FormSequencedUpload->PanelQueue[2]->isVisibleTo(FormSequencedUpload));
    EXPECT_TRUE(FormSequencedUpload->PanelQueue[1]->isVisibleTo(FormSequencedUpload));
}

TEST(SequencedSpan, TimeLabelText) {
    EXPECT_EQ(SpanText(0), "0 mins, 0 seconds.");
    EXPECT_EQ(SpanText(61), "1 min, 1 second. ");
    EXPECT_EQ(SpanText(3600 + 120 + 5), "1 hour, 2 mins, 5 seconds.");
    EXPECT_EQ(SpanText(7200), "2 hours, 0 mins, 0 seconds.");
}

TEST_F(SequencedWindow, LeavingWithoutAnUploadWritesOnlyTheCsvSummary) {
    AddSerialDisplays(2);
    FormSequencedUpload->show();
    FormSequencedUpload->BitBtnExitClick();
    EXPECT_FALSE(FormSequencedUpload->isVisible());
    QDir reports(QString::fromStdString(folder->Path() + "reports"));
    QStringList made = reports.entryList(QDir::Files);
    ASSERT_EQ(made.size(), 1) << made.join(",").toStdString();
    EXPECT_TRUE(made[0].startsWith("KVRSequencedUploadSummary"));
    QFile csv(reports.filePath(made[0]));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readLine().startsWith(" Address,Port/IP,Size,Name,Type,Loader,App"));
}

// The longest texts the queue panels show fit their labels: a queue of many displays runs for
// hours.
TEST_F(SequencedWindow, QueuePanelTextsFitTheirLabels) {
    FormSequencedUpload->show();
    struct Case {
        QLabel* label;
        std::string text;
    };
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
        if (c.label->wordWrap())
            EXPECT_LE(c.label->heightForWidth(c.label->width()), c.label->height()) << c.text;
        else
            EXPECT_LE(c.label->fontMetrics().horizontalAdvance(c.label->text()),
                      c.label->contentsRect().width())
                << c.text;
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
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, FormKVR->SoundFilePath.c_str(), IN_OPEN), 0);
        FormSequencedUpload->BitBtnUploadClick();
        ASSERT_TRUE(FormSequencedUpload->SequenceRunning);
        FormSequencedUpload->TimerUploadControlTimer();
        EXPECT_FALSE(FormSequencedUpload->SequenceRunning);
        char events[4096];
        EXPECT_EQ(::read(watch, events, sizeof events) > 0, ticked);
        ::close(watch);
        FormSequencedUpload->close();
    }
}

// The table's model holds the text of every cell the window paints, through each change of the
// selection and order.
TEST_F(SequencedWindow, TheTableModelHoldsTheGridTexts) {
    AddSerialDisplays(4);
    FormKVR->Displays[2].Name = "Alpha";
    const auto& form = *FormSequencedUpload;
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"opened", [] { FormSequencedUpload->show(); }},
        {"row toggled", [] { FormSequencedUpload->StringGridSQDblClick(2, 0); }},
        {"cell toggled", [] { FormSequencedUpload->StringGridSQDblClick(3, 6); }},
        {"column toggled", [] { FormSequencedUpload->StringGridSQHeaderDblClick(6); }},
        {"sorted by name", [] { FormSequencedUpload->StringGridSQHeaderDblClick(3); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_EQ(TableRows(*form.StringGridSQ, true), form.QueueGridRows()) << what;
    }
    EXPECT_EQ(StdL1(form.StringGridSQ->item(0, 3)->text()), "-");  // the rows were sorted
    FormSequencedUpload->close();
}
