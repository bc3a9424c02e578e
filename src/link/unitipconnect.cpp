#include "link/unitipconnect.h"

#include "shell/unitfixwin.h"

TFormIPconnect* FormIPconnect = nullptr;

TFormIPconnect::TFormIPconnect(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Ethernet Connection");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormIPconnect::~TFormIPconnect() = default;
