// Creates every window in its fixed order and destroys them in reverse.
#pragma once

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

// Steps 2 to 4 of start-up: the early forms, the splash, then the main window and the rest.
void CreateForms();
// Destroys the forms in the reverse order of their creation and clears their globals.
void DestroyForms();
// The class names of the forms created, taken from the objects, in creation order (for tests).
std::vector<std::string> CreatedFormNames();
// The forms created, in creation order (null for one that freed itself).
std::vector<QWidget*> CreatedForms();

// The application's exception display: an error box with the exception's text.
void ShowException(const std::string& message);

// The application object. An exception escaping an event handler is shown by the exception
// display and the message loop goes on, so one failed action never ends the program.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
