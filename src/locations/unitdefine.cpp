#include "locations/unitdefine.h"

#include "shell/unitfixwin.h"

TFormDefine* FormDefine = nullptr;

TFormDefine::TFormDefine(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Available Display Types");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormDefine::~TFormDefine() = default;
