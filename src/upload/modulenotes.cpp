/*
 * Routes each note, in the order given, to one place chosen by its kind. Information and error
 * notes go to the main log under an INFORMATION or ERROR type. The two I/O kinds go to the I/O
 * log. A caption goes to the given label and a status goes to the main window's status bar. Each
 * destination is checked for null first, so a note whose window or label is absent has no effect.
 */
#include "upload/modulenotes.h"

#include <QLabel>
#include <QStatusBar>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"

void ShowModuleNotes(const modulefile::Notes& notes, QLabel* labelUploading) {
    using modulefile::Note;
    // A later caption or status in the same list replaces an earlier one.
    for (const Note& note : notes) {
        switch (note.kind) {
            case Note::Information:
            case Note::Error:
                if (FormLog)
                    FormLog->AddToLog(true, 0, note.kind == Note::Error ? "ERROR" : "INFORMATION",
                                      note.text, true, true);
                break;
            case Note::IoInformation:
                if (FormIOLog) FormIOLog->AddInformation(note.text);
                break;
            case Note::IoError:
                if (FormIOLog) FormIOLog->AddError(note.text);
                break;
            case Note::Caption:
                if (labelUploading) labelUploading->setText(ShownQ(note.text));
                break;
            case Note::Status:
                if (FormKVR && FormKVR->StatusBarMain)
                    FormKVR->StatusBarMain->showMessage(ShownQ(note.text));
                break;
        }
    }
}
