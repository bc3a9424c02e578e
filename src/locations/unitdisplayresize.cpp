#include "locations/unitdisplayresize.h"

#include "shell/unitfixwin.h"

TFormResizeDisplay* FormResizeDisplay = nullptr;

TFormResizeDisplay::TFormResizeDisplay(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Display Inconsistency");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormResizeDisplay::~TFormResizeDisplay() = default;
