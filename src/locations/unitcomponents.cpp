#include "locations/unitcomponents.h"

#include "shell/unitfixwin.h"

TFormComponents* FormComponents = nullptr;

TFormComponents::TFormComponents(QWidget* parent) : QDialog(parent) {
    setWindowTitle("FormComponents");
    resize(400, 300);
    CreatePopupMenu();
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormComponents::~TFormComponents() = default;
