#include "link/unitserialfail.h"

#include "shell/unitfixwin.h"

TFormSerialFail* FormSerialFail = nullptr;

TFormSerialFail::TFormSerialFail(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Serial Communications Failure");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSerialFail::~TFormSerialFail() = default;
