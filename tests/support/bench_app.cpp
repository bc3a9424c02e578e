/*
 * Sets up a benchmark program. The platform is forced offscreen unless the environment already
 * names one, and the windows are created with the program path inside the BenchApp's own folder.
 * Finish undoes this only once.
 */
#include "support/bench_app.h"

#include <cstdlib>

#include "shell/startup.h"
#include "shell/unitiolog.h"

namespace {
int& Offscreen(int& argc) {
    // This runs in the member initialiser, so the variable is set before QApplication reads it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return argc;
}
}  // namespace

BenchApp::BenchApp(int& argc, char** argv) : app(Offscreen(argc), argv) {
    SetExecutablePath(folder.Path() + "kavera");
    CreateForms();
    running_ = true;
}

BenchApp::~BenchApp() {
    Finish();
}

void BenchApp::Finish() {
    if (!running_) return;
    DestroyForms();
    SetExecutablePath("");
    running_ = false;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}
