#include "support/app_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "shell/startup.h"
#include "shell/unitiolog.h"
#include "support/file_contents.h"

ProgramFolder::ProgramFolder(bool withImages, const std::string& name) {
    path_ = dir_.path().toStdString() + "/" + (name.empty() ? "" : name + "/");
    QDir root(QString::fromStdString(path_));
    for (const char* sub : {"images", "locations", "reports", "logs"}) root.mkpath(sub);
    if (withImages) {
        QDir src(QString(KAVERA_SOURCE_DIR) + "/runtime/images");
        for (const QString& name : src.entryList(QDir::Files))
            QFile::copy(src.filePath(name), root.filePath("images/" + name));
    }
}

std::string ProgramFolder::Path() const {
    return path_;
}

void ProgramFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Path() + relative, std::ios::binary);
    out << bytes;
}

std::string ProgramFolder::ReadFile(const std::string& relative) const {
    return FileContents(Path() + relative);
}

bool ProgramFolder::Exists(const std::string& relative) const {
    return QFile::exists(QString::fromStdString(Path() + relative));
}

void AppFixture::SetUp() {
    // A termination request an earlier test raised is not this program run's.
    platform::ClearEndRequest();
    folder = std::make_unique<ProgramFolder>(true, programFolderName);
    prompter = std::make_unique<ScriptedPrompter>();
    SetExecutablePath(folder->Path() + "kavera");
    if (startOnSetUp) StartForms();
}

void AppFixture::StartForms() {
    CreateForms();
    started = true;
}

void AppFixture::StopForms() {
    if (!started) return;
    DestroyForms();
    started = false;
}

void AppFixture::TearDown() {
    StopForms();
    SetExecutablePath("");
    prompter.reset();
    folder.reset();
}

bool AppFixture::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The loop sleeps until an event comes, and this timer's tick looks at done() at least every
    // 2 ms: a pump that spun would take a core from the threads it waits for, and from the tests
    // running beside it.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void AppFixture::PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}
