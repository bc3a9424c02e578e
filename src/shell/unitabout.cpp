#include "shell/unitabout.h"

#include "shell/unitfixwin.h"

TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormAbout::~TFormAbout() = default;
