// Shows what the module reader reported (modulefile::Notes) where the main window shows it: the
// main log, the I/O log, the status bar and the uploading caption. User-interface thread only.
#pragma once

#include "upload/modulefile.h"

class QLabel;

// labelUploading may be null: a caption is then not shown.
void ShowModuleNotes(const modulefile::Notes& notes, QLabel* labelUploading);
