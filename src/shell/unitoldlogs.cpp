#include "shell/unitoldlogs.h"

#include "shell/unitfixwin.h"

TFormOldLogs* FormOldLogs = nullptr;

TFormOldLogs::TFormOldLogs(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Display Saved Log File");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormOldLogs::~TFormOldLogs() = default;
