#include <QApplication>
#include <exception>
#include <string>

#include "platform/prompter.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kavera");
    QApplication::setApplicationDisplayName("Kavera");
    int result = 0;
    try {
        CreateForms();
        result = QApplication::exec();
    } catch (const std::exception& e) {
        platform::Prompt().MessageBox(e.what(), "Kavera", platform::MsgIcon::Error, platform::MbOk);
    } catch (...) {
        platform::Prompt().MessageBox("", "Kavera", platform::MsgIcon::Error, platform::MbOk);
    }
    DestroyForms();
    return result;
}
