#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsplash.h"
#include "support/app_fixture.h"
#include "support/fifo_watchdog.h"

namespace {

bool LogHas(const std::string& type, const std::string& text) {
    for (const std::string& line : FormLog->Lines())
        if (line.find("<" + type + ">" + text + "</" + type + ">") != std::string::npos)
            return true;
    return false;
}

class SplashTest : public AppFixture {
protected:
    void SetUp() override {
        startOnSetUp = false;
        AppFixture::SetUp();
    }
    void StartWith(const std::string& defaults) {
        folder->WriteFile("images/default.dat", defaults);
        StartForms();
    }
    // Runs the message loop until the splash has freed itself or the time is up.
    static bool SplashGoneWithin(int ms) {
        return PumpUntil([] { return FormSplash == nullptr; }, ms);
    }
};

}  // namespace

TEST_F(SplashTest, ShowSettingDecidesWhetherThePictureIsSeen) {
    const struct {
        const char* defaults;
        const char* entry;
        bool pictureShown;
    } cases[] = {
        {"<SPLASHSCREEN><SHOW>true</SHOW></SPLASHSCREEN>", "splashscreen requested.", true},
        {"<SPLASHSCREEN><SHOW>NO</SHOW></SPLASHSCREEN>", "splashscreen suppressed.", false},
        {"<TITLE>X</TITLE>", "splashscreen suppressed due to omission.", false},
    };
    for (const auto& c : cases) {
        StartWith(c.defaults);
        EXPECT_TRUE(LogHas("INFORMATION", c.entry)) << c.defaults;
        if (c.pictureShown) {
            ASSERT_NE(FormSplash, nullptr) << c.defaults;
            EXPECT_FALSE(FormSplash->ImageSplash->isHidden()) << c.defaults;
        } else {
            // A suppressed splash frees itself as soon as the message loop runs.
            EXPECT_TRUE(SplashGoneWithin(2000)) << c.defaults;
        }
        StopForms();
    }
}

// The window is larger than its picture (the scaling adds a margin); only the picture is seen.
TEST_F(SplashTest, TheScalingMarginIsNotSeen) {
    StartWith("<SPLASHSCREEN><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    ASSERT_NE(FormSplash, nullptr);
    const QImage seen = FormSplash->grab().toImage();
    const QRect picture = FormSplash->ImageSplash->geometry();
    ASSERT_GT(seen.width(), picture.right() + 1);
    ASSERT_GT(seen.height(), picture.bottom() + 1);
    EXPECT_EQ(qAlpha(seen.pixel(picture.center())), 255);
    for (QPoint margin : {QPoint(seen.width() - 1, 10), QPoint(10, seen.height() - 1),
                          QPoint(seen.width() - 1, seen.height() - 1)})
        EXPECT_EQ(qAlpha(seen.pixel(margin)), 0) << margin.x() << "," << margin.y();
}

// A picture whose file name is not ASCII: the name's bytes are the file system's.
TEST_F(SplashTest, PictureWithANonAsciiFileNameLoads) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string name = "Spl\xC3\xA4sh \xE2\x82\xAC.png";  // "Spläsh €.png" in UTF-8
    ASSERT_TRUE(picture.save(QFile::decodeName((folder->ImagesPath() + "/" + name).c_str())));
    StartWith("<SPLASHSCREEN><BITMAP>" + name + "</BITMAP><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    EXPECT_TRUE(LogHas("INFORMATION", "Splashscreen bitmap loaded."));
    EXPECT_EQ(FormSplash->ImageSplash->Picture.size(), QSize(40, 30));
}

TEST_F(SplashTest, UnreadablePictureKeepsTheBuiltInOneAndFadesAway) {
    folder->WriteFile("images/splash.jpg", "not a picture");
    StartWith("<SPLASHSCREEN><BITMAP>splash.jpg</BITMAP><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    EXPECT_TRUE(LogHas("ERROR", "Splashscreen bitmap failed to load."));
    EXPECT_EQ(FormSplash->ImageSplash->Picture.size(), TFormSplash::BuiltInPicture().size());
    // One second of delay, then 255 fading steps of 5 ms.
    EXPECT_TRUE(SplashGoneWithin(8000));
}

// The picture is read only from a regular file of a bounded size: a FIFO or an oversized file
// named as the picture is refused at once, and start-up goes on with the built-in picture.
TEST_F(SplashTest, APictureThatIsNoRegularFileOrTooLargeIsRefusedWithoutWaiting) {
    const std::string fifo = folder->ImagesPath() + "/splash.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A picture that would load, followed by more than the bound allows (sparse).
    const std::string huge = folder->ImagesPath() + "/huge.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(huge), "PNG"));
    ASSERT_EQ(::truncate(huge.c_str(), off_t(MaxSplashPictureBytes) + 1), 0);
    for (const char* name : {"splash.png", "huge.png"}) {
        SCOPED_TRACE(name);
        FifoWatchdog watchdog(fifo, "not a picture");
        StartWith(std::string("<SPLASHSCREEN><BITMAP>") + name +
                  "</BITMAP><SHOW>TRUE</SHOW></SPLASHSCREEN>");
        EXPECT_FALSE(watchdog.Stop()) << "start-up waited on the picture";
        EXPECT_TRUE(LogHas("ERROR", "Splashscreen bitmap failed to load."));
        ASSERT_NE(FormSplash, nullptr);
        EXPECT_EQ(FormSplash->ImageSplash->Picture, TFormSplash::BuiltInPicture());
        StopForms();
    }
}

TEST_F(SplashTest, OnlyThePictureIsSeen) {
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(200, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(folder->ImagesPath() + "/half.png")));
    StartWith("<SPLASHSCREEN><BITMAP>half.png</BITMAP><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    ASSERT_NE(FormSplash, nullptr);
    const QImage seen = FormSplash->grab().toImage();
    EXPECT_EQ(seen.pixelColor(seen.width() / 4, seen.height() / 2), QColor(200, 0, 0));
    EXPECT_EQ(seen.pixelColor(seen.width() * 3 / 4, seen.height() / 2).alpha(), 0);
}

TEST_F(SplashTest, EachFadeStepLowersTheOpacityAndMovesDownOnePixel) {
    StartWith("<SPLASHSCREEN><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    ASSERT_NE(FormSplash, nullptr);
    EXPECT_EQ(FormSplash->Opacity, 255);
    FormSplash->TimerInitialDelayTimer();
    EXPECT_FALSE(FormSplash->TimerInitialDelay->isActive());
    EXPECT_TRUE(FormSplash->TimerFadeOut->isActive());
    FormSplash->TimerFadeOut->stop();  // the steps are taken by hand below
    const int top = FormSplash->y();
    for (int i = 0; i < 254; ++i) FormSplash->TimerFadeOutTimer();
    EXPECT_EQ(FormSplash->Opacity, 1);
    EXPECT_EQ(FormSplash->y(), top + 254);
    EXPECT_TRUE(FormSplash->isVisible());
    FormSplash->TimerFadeOutTimer();
    EXPECT_TRUE(SplashGoneWithin(1000));
}

TEST_F(SplashTest, SavedLogViewerShowsTheChosenFileAsText) {
    StartForms();
    folder->WriteFile("logs/KVRlog20260101120000.log",
                      "{\\rtf1 <INFORMATION>old run</INFORMATION>}");
    prompter->fileAnswers.push_back(folder->Path() + "logs/KVRlog20260101120000.log");
    FormOldLogs->BitBtnOpenLogClick();
    ASSERT_EQ(prompter->prompts.back().kind, Prompt::OpenFile);
    EXPECT_EQ(prompter->prompts.back().file.title, "Open Log File");
    EXPECT_EQ(prompter->prompts.back().file.initialDir, folder->Path() + "logs");
    EXPECT_EQ(FormOldLogs->MemoLog->toPlainText().toStdString(),
              "{\\rtf1 <INFORMATION>old run</INFORMATION>}");
}

TEST_F(SplashTest, SavedLogViewerReadsNonAsciiNamesAndRefusesWhatIsNoFile) {
    StartForms();
    const std::string named = folder->Path() + "logs/KVRlog \xC3\xA4.log";
    folder->WriteFile("logs/KVRlog \xC3\xA4.log", "shown");
    const std::string fifo = folder->Path() + "logs/KVRlogfifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    prompter->fileAnswers = {named, fifo};
    FormOldLogs->BitBtnOpenLogClick();
    EXPECT_EQ(FormOldLogs->MemoLog->toPlainText().toStdString(), "shown");
    EXPECT_TRUE(prompter->MessageTexts().empty());
    FormOldLogs->BitBtnOpenLogClick();  // would wait for a writer for ever if read
    EXPECT_EQ(FormOldLogs->MemoLog->toPlainText().toStdString(), "shown");
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_NE(prompter->MessageTexts()[0].find(fifo), std::string::npos);
}

// A file larger than the viewer reads is refused with a box naming it, and the viewer keeps what
// it showed; a long session's log still opens.
TEST_F(SplashTest, SavedLogViewerRefusesAFileOverItsBoundAndOpensALongLog) {
    StartForms();
    std::string longLog;
    for (int i = 0; i < 100000; ++i)
        longLog += "\\cf1 <TIME>2026/01/01 12:00</TIME><INFORMATION>entry " + std::to_string(i) +
                   "</INFORMATION>\\par\n";
    folder->WriteFile("logs/KVRlog20260101120000.log", longLog);
    const std::string huge = folder->Path() + "logs/KVRlog20260101130000.log";
    folder->WriteFile("logs/KVRlog20260101130000.log", "{\\rtf1");
    ASSERT_EQ(::truncate(huge.c_str(), off_t(MaxSavedLogBytes) + 1), 0);  // sparse
    prompter->fileAnswers = {folder->Path() + "logs/KVRlog20260101120000.log", huge};
    FormOldLogs->BitBtnOpenLogClick();
    EXPECT_TRUE(prompter->MessageTexts().empty());
    EXPECT_EQ(FormOldLogs->MemoLog->blockCount(), 100001);
    FormOldLogs->BitBtnOpenLogClick();
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_EQ(prompter->MessageTexts()[0],
              huge + " cannot be shown: it is not a readable log file (Larger than " +
                  std::to_string(MaxSavedLogBytes) + " bytes).");
    EXPECT_EQ(FormOldLogs->MemoLog->blockCount(), 100001);
}

// Paths cross between bytes and Qt in the file-name encoding, not as Latin-1.
TEST(Paths, BytesAndQtNamesConvertBothWays) {
    const std::string bytes = "/tmp/Spl\xC3\xA4sh \xE2\x82\xAC.log";
    EXPECT_EQ(PathQ(bytes), QString::fromUtf8("/tmp/Spl\u00e4sh \u20ac.log"));
    EXPECT_EQ(PathBytes(PathQ(bytes)), bytes);
}

// The program's own open dialog: a name typed without extension finds the .log file.
TEST_F(SplashTest, SavedLogViewerDialogTakesLogAsTheDefaultExtension) {
    StartForms();
    EXPECT_EQ(FormOldLogs->MemoLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(FormOldLogs->MemoLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    folder->WriteFile("logs/KVRlog1.log", "saved text");
    prompter.reset();  // the real dialogs from here on
    QString suffix;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                suffix = dialog->defaultSuffix();
                dialog->selectFile("KVRlog1");
                // Accepted only when the name found a file (the dialog would refuse it otherwise).
                const QStringList chosen = dialog->selectedFiles();
                if (!chosen.isEmpty() && QFileInfo::exists(chosen.first()))
                    QMetaObject::invokeMethod(dialog, "accept");
                else
                    dialog->reject();
            }
    });
    // A dialog still open after a while is closed, so the test never hangs on it.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
    });
    watchdog.start(3000);
    FormOldLogs->BitBtnOpenLogClick();
    EXPECT_EQ(suffix, "log");
    EXPECT_EQ(FormOldLogs->MemoLog->toPlainText(), "saved text");
}
