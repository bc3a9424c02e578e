// The program's own dialogs: where the file dialogs start and what they propose, how a message
// box ends when the program does, and which file the desktop is asked to open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/clock.h"
#include "platform/prompter.h"
#include "support/file_opener.h"

namespace {

struct Seen {
    QString directory;
    QString name;
};

// Runs the real save dialog, notes the folder and the proposed name it shows, and accepts it.
std::string SaveThroughTheDialog(const platform::FileDialogRequest& request, Seen& seen) {
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.directory = dialog->directory().absolutePath();
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) seen.name = edit->text();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    platform::QtPrompter prompter;
    return prompter.SaveFile(request);
}

}  // namespace

TEST(FileDialogs, SaveStartsInItsFolderProposingTheNameOfAFileChosenElsewhere) {
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkpath("locations"));
    const std::string locations = program.path().toStdString() + "/locations";
    struct Case {
        const char* proposed;
        const char* shown;
    } cases[] = {
        {"depot.loc", "depot.loc"},
        // The full path the open dialog gave back: not joined onto the folder.
        {"/some/where/else/depot.loc", "depot.loc"},
    };
    const std::string opened = locations + "/depot.loc";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The file the open dialog gave back, in this very folder.
    all.push_back({opened.c_str(), "depot.loc"});
    for (const Case& c : all) {
        SCOPED_TRACE(c.proposed);
        // The dialog falls back on the folder it last visited: make that another one.
        platform::FileDialogRequest elsewhere;
        elsewhere.initialDir = program.path().toStdString();
        elsewhere.fileName = "other.loc";
        Seen ignored;
        SaveThroughTheDialog(elsewhere, ignored);
        platform::FileDialogRequest request;
        request.title = "Save";
        request.filter = "Location|*.loc";
        request.defaultExt = "loc";
        request.initialDir = locations;
        request.fileName = c.proposed;
        Seen seen;
        const std::string chosen = SaveThroughTheDialog(request, seen);
        EXPECT_EQ(seen.directory.toStdString(), locations);
        EXPECT_EQ(seen.name.toStdString(), c.shown);
        EXPECT_EQ(chosen, locations + "/" + c.shown);
    }
}

// The program is ending: a message box open now ends as one closed without a button, a modal
// window or file dialog as one cancelled (the caller then takes the way out), and none is shown
// any more, so none can hold the program's end.
TEST(MessageBoxes, AnEndingProgramEndsTheOpenBoxAndShowsNoOther) {
    platform::QtPrompter prompter;
    QTemporaryDir dir;
    platform::FileDialogRequest request;
    request.initialDir = dir.path().toStdString();
    request.title = "Open";
    request.filter = "Location (*.kvr)|*.kvr";
    auto box = [&prompter](int buttons, int answer) {
        return [&prompter, buttons, answer] {
            return prompter.MessageBox("Are you sure?", "Confirmation", platform::MsgIcon::Question,
                                       buttons) == answer;
        };
    };
    const struct {
        const char* kind;
        std::function<bool()> endsAsDismissed;
    } cases[] = {
        {"Yes/No box", box(platform::MbYes | platform::MbNo, platform::MbNo)},
        {"OK box", box(platform::MbOk, platform::MbOk)},
        {"OK/Cancel box", box(platform::MbOk | platform::MbCancel, platform::MbCancel)},
        {"modal window",
         [&prompter] {
             QDialog dialog;
             return prompter.ExecModal(&dialog) == QDialog::Rejected;
         }},
        {"file dialog", [&prompter, &request] { return prompter.OpenFile(request).empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTimer end, guard;
        end.setSingleShot(true);
        guard.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, [&prompter] { prompter.EndOpenBoxes(); });
        // Should it stay, a box's first button or the dialog's acceptance ends it: an answer the
        // test does not expect.
        QObject::connect(&guard, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                if (auto* b = qobject_cast<QMessageBox*>(dialog))
                    b->buttons().first()->click();
                else
                    dialog->done(QDialog::Accepted);  // a file dialog's accept wants a file
            }
        });
        end.start(50);
        guard.start(5000);
        // First one ended while open, then one asked for once the end is requested.
        for (const bool endRequested : {false, true}) {
            if (endRequested) platform::RequestEnd();
            QElapsedTimer clock;
            clock.start();
            EXPECT_TRUE(c.endsAsDismissed()) << endRequested;
            EXPECT_LT(clock.elapsed(), 3000) << endRequested;
        }
        platform::ClearEndRequest();
    }
}

// A box's text shows a file's path as its folder is named, and a Latin-1 byte as before.
TEST(MessageBoxes, AFileNamedInAnyScriptShowsAsItsFolderIsNamed) {
    platform::QtPrompter prompter;
    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        box->buttons().first()->click();
    });
    prompter.MessageBox("Location /home/J\xC3\xBCrgen\xE5\xB7\xA5\xE5\x85\xB7/a.loc saved: caf\xe9",
                        "Error", platform::MsgIcon::Error, platform::MbOk);
    EXPECT_EQ(shown,
              QString::fromUtf16(u"Location /home/J\u00fcrgen\u5de5\u5177/a.loc saved: caf\u00e9"));
}

// A box asked for while the splash screen is the active window (the first moments after start-up)
// stays open when the splash closes and frees itself; a box whose owner is freed while it is open
// goes with it, answered as closed without a button, and takes nothing else down.
TEST(MessageBoxes, ABoxOutlivesTheSplashAndSurvivesItsOwnerGoing) {
    platform::QtPrompter prompter;
    for (const bool splash : {true, false}) {
        SCOPED_TRACE(splash ? "over the splash" : "its owner freed");
        auto* owner = new QDialog(nullptr, splash ? Qt::SplashScreen : Qt::Dialog);
        owner->setAttribute(Qt::WA_DeleteOnClose);
        owner->show();
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
        const QPointer<QDialog> watched(owner);
        bool openAfterwards = false;
        QTimer close, end, guard;
        for (QTimer* t : {&close, &end, &guard}) t->setSingleShot(true);
        QObject::connect(&close, &QTimer::timeout, [&watched] {
            if (watched) watched->close();
        });
        QObject::connect(&end, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible()) openAfterwards = true;
            prompter.EndOpenBoxes();
        });
        // Should it stay, its Yes ends it: an answer the test does not expect.
        QObject::connect(&guard, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->buttons().first()->click();
        });
        close.start(50);
        end.start(300);
        guard.start(5000);
        EXPECT_EQ(prompter.MessageBox("Go on?", "Kavera", platform::MsgIcon::Question,
                                      platform::MbYes | platform::MbNo),
                  platform::MbNo);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(openAfterwards, splash);
    }
}

// A report in a program folder whose name is not ASCII: the desktop is asked for the very file
// that was written (the path's bytes are the file system's UTF-8, not Latin-1 characters).
TEST(Documents, TheDesktopIsAskedForTheReportInAFolderNamedInAnyScript) {
    QTemporaryDir dir;
    for (const char* folder : {"Jürgen", "工具", "plain"}) {
        SCOPED_TRACE(folder);
        const std::string reports = dir.path().toStdString() + "/" + folder + "/reports";
        std::filesystem::create_directories(reports);
        const std::string report = reports + "/KVRReport202612060905.xls";
        std::ofstream(report, std::ios::binary) << "book";
        FileOpener opener;
        platform::QtPrompter prompter;
        EXPECT_TRUE(prompter.OpenDocument(report));
        ASSERT_EQ(opener.asked.size(), 1u);
        const QString asked = opener.asked[0].toLocalFile();
        EXPECT_EQ(asked.toStdString(), report);
        EXPECT_TRUE(QFileInfo::exists(asked)) << asked.toStdString();
    }
}
