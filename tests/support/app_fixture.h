// A temporary program folder (program path, images/, locations/, reports/, logs/) and the
// windows started in their order, as the program does. Each test gets a fresh set.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "support/scripted_prompter.h"

class ProgramFolder {
public:
    // Copies the shipped images/ files unless told not to. With a name, the program folder is a
    // folder of that name (UTF-8) in the temporary one.
    explicit ProgramFolder(bool withImages = true, const std::string& name = {});
    std::string Path() const;  // ends with "/"
    std::string ImagesPath() const { return Path() + "images"; }
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    QTemporaryDir dir_;
    std::string path_;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the windows now (SetUp does it unless startOnSetUp is false).
    void StartForms();
    void StopForms();
    // Runs the event loop until done() or timeoutMs pass; false on the time-out.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs the event loop for ms.
    static void PumpFor(int ms);

    bool startOnSetUp = true;
    // The program folder's own name, when a test needs one (SetUp makes the folder).
    std::string programFolderName;
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedPrompter> prompter;
    bool started = false;
};
