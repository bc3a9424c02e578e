#include "locations/unitfile.h"

#include "shell/unitfixwin.h"

TFormFile* FormFile = nullptr;

TFormFile::TFormFile(QWidget* parent) : QDialog(parent) {
    setWindowTitle("FormFile");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormFile::~TFormFile() = default;
