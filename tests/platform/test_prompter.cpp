// The program's own file dialogs: where they start and what they propose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <iterator>
#include <vector>

#include "platform/prompter.h"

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
