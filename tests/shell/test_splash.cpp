#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsplash.h"
#include "support/app_fixture.h"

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
        QElapsedTimer t;
        t.start();
        while (FormSplash && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return FormSplash == nullptr;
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
TEST_F(SplashTest, OnlyThePictureIsSeen) {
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

// Paths cross between bytes and Qt in the file-name encoding, not as Latin-1.
TEST(Paths, BytesAndQtNamesConvertBothWays) {
    const std::string bytes = "/tmp/Spl\xC3\xA4sh \xE2\x82\xAC.log";
    EXPECT_EQ(PathQ(bytes), QString::fromUtf8("/tmp/Spl\u00e4sh \u20ac.log"));
    EXPECT_EQ(PathBytes(PathQ(bytes)), bytes);
}
