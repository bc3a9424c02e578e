// What every benchmark program starts with: the windows created in a program folder of their
// own, offscreen, with a scripted prompter so nothing blocks.
#pragma once

#include <QApplication>
#include <chrono>

#include "support/app_fixture.h"
#include "support/scripted_prompter.h"

class BenchApp {
public:
    BenchApp(int& argc, char** argv);
    ~BenchApp();  // destroys the windows if Finish() did not

    // Destroys the windows now (the logs are saved then).
    void Finish();

    // In this order: the application exists before anything that uses it.
    QApplication app;
    ProgramFolder folder;
    ScriptedPrompter prompter;

private:
    bool running_ = false;
};

double MsSince(std::chrono::steady_clock::time_point start);
