#include "link/unitserialfail.h"

#include "shell/unitfixwin.h"

TFormSerialFail* FormSerialFail = nullptr;

TFormSerialFail::TFormSerialFail(QWidget* parent) : QDialog(parent) {
    FormSerialFail = this;  // created with the main window: its global is set first
    setWindowTitle("Serial Communications Failure");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSerialFail::~TFormSerialFail() = default;
