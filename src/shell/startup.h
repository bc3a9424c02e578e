// Creates every window in its fixed order and destroys them in reverse.
#pragma once

#include <string>
#include <vector>

// Steps 2 to 4 of start-up: the early forms, the splash, then the main window and the rest.
void CreateForms();
// Destroys the forms in the reverse order of their creation and clears their globals.
void DestroyForms();
// The class names of the forms alive, in creation order (for tests).
std::vector<std::string> CreatedFormNames();
