#include "link/unitcomms.h"

#include "shell/unitfixwin.h"

TFormComms* FormComms = nullptr;

TFormComms::TFormComms(QWidget* parent) : QDialog(parent) {
    setWindowTitle("FormComms");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormComms::~TFormComms() = default;
