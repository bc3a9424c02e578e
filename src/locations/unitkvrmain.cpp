#include "locations/unitkvrmain.h"

#include "shell/unitfixwin.h"

TFormKVR* FormKVR = nullptr;
bool CloseConfirmed = false;

TFormKVR::TFormKVR(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Kavera");
    StatusBarMain = new QStatusBar(this);
    setStatusBar(StatusBarMain);
    PageControlAvailDisplays = new QTabWidget(this);
    BitBtnAddDisplays = new QPushButton(this);
    BitBtnAdd2Location = new QPushButton(this);
    EditLocation = new QLineEdit(this);
    resize(1000, 700);
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
    CreateMainMenu();
}

TFormKVR::~TFormKVR() = default;

void TFormKVR::FormCreate() {
    HighestDisplay = 0;
    CloseConfirmed = false;
    DialogOpen = false;
    FirmwarePanelStale = false;
    AdministratorMode = false;
}
