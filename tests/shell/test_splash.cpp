#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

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

TEST_F(SplashTest, UnreadablePictureKeepsTheBuiltInOneAndFadesAway) {
    folder->WriteFile("images/splash.jpg", "not a picture");
    StartWith("<SPLASHSCREEN><BITMAP>splash.jpg</BITMAP><SHOW>TRUE</SHOW></SPLASHSCREEN>");
    EXPECT_TRUE(LogHas("ERROR", "Splashscreen bitmap failed to load."));
    EXPECT_EQ(FormSplash->ImageSplash->Picture.size(), TFormSplash::BuiltInPicture().size());
    // One second of delay, then 255 fading steps of 5 ms.
    EXPECT_TRUE(SplashGoneWithin(8000));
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
