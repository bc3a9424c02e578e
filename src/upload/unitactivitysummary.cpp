#include "upload/unitactivitysummary.h"

#include "shell/unitfixwin.h"

TFormActivity* FormActivity = nullptr;

TFormActivity::TFormActivity(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Activity Summary");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormActivity::~TFormActivity() = default;
