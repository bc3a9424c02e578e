#include "shell/unitsplash.h"

#include "shell/unitfixwin.h"

TFormSplash* FormSplash = nullptr;

TFormSplash::TFormSplash(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Kavera");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSplash::~TFormSplash() = default;
