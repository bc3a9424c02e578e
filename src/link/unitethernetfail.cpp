#include "link/unitethernetfail.h"

#include "shell/unitfixwin.h"

TFormEthernetFail* FormEthernetFail = nullptr;

TFormEthernetFail::TFormEthernetFail(QWidget* parent) : QDialog(parent) {
    FormEthernetFail = this;  // created with the main window: its global is set first
    setWindowTitle("Ethernet Communications Failure");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormEthernetFail::~TFormEthernetFail() = default;
