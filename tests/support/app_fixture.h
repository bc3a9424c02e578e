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
    // Copies the shipped images/ files unless told not to.
    explicit ProgramFolder(bool withImages = true);
    std::string Path() const;  // ends with "/"
    std::string ImagesPath() const { return Path() + "images"; }
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    QTemporaryDir dir_;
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
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedPrompter> prompter;
    bool started = false;
};
