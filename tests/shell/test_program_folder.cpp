// The build stages the program folder's default files: what its user saved there must survive
// every later build, and only what is missing is added.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_contents.h"

namespace {

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the build's staging step into `to`, as the program_folder target does.
int Stage(const std::string& to) {
    const QString source = KAVERA_SOURCE_DIR;
    return QProcess::execute(
        KAVERA_CMAKE, {"-DFROM=" + source + "/runtime/images", QString::fromStdString("-DTO=" + to),
                       "-P", source + "/cmake/StageDefaults.cmake"});
}

}  // namespace

TEST(ProgramFolder, StagingKeepsWhatTheUserSavedAndAddsWhatIsMissing) {
    QTemporaryDir dir;
    const std::string images = dir.path().toStdString() + "/images";
    const std::string defaults = std::string(KAVERA_SOURCE_DIR) + "/runtime/images/";

    // A first build stages every default.
    ASSERT_EQ(Stage(images), 0);
    for (const char* name : {"settings.txt", "default.dat", "mrp.dat", "mrpAct.dat", "Alarm.wav"})
        EXPECT_EQ(FileContents(images + "/" + name), FileContents(defaults + name)) << name;

    // The user saves settings and types, and loses a template; the next build runs.
    Put(images + "/settings.txt", "<SETTINGS>saved by the user</SETTINGS>\r\n");
    Put(images + "/default.dat", "types the user defined\r\n");
    std::remove((images + "/mrp.dat").c_str());
    ASSERT_EQ(Stage(images), 0);
    EXPECT_EQ(FileContents(images + "/settings.txt"), "<SETTINGS>saved by the user</SETTINGS>\r\n");
    EXPECT_EQ(FileContents(images + "/default.dat"), "types the user defined\r\n");
    EXPECT_EQ(FileContents(images + "/mrp.dat"), FileContents(defaults + "mrp.dat"));
}
