#include <exception>

#include "shell/startup.h"
#include "shell/termination.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    EndOnTerminationSignals();
    int result = 0;
    try {
        CreateForms();
        if (!TerminationRequested()) result = TApplication::exec();
    } catch (const std::exception& e) {
        ShowException(e.what());
        result = 1;
    } catch (...) {
        // Not one of ours: shown the same way, with an empty message.
        ShowException("");
        result = 1;
    }
    DestroyForms();
    return result;
}
