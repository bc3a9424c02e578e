// A terminal's Ctrl-C (SIGINT) or a SIGTERM ends Kavera as a confirmed close does: the message
// loop ends without questions, and the forms are destroyed in order, so both logs are written.
#pragma once

// Installs the handlers; the ending itself happens on the user-interface thread once the message
// loop runs (a signal that came earlier waits for it).
void EndOnTerminationSignals();
// True once a signal asked the program to end (from the moment it came: the waits for a display
// end then, before the message loop acts on it).
bool TerminationRequested();
