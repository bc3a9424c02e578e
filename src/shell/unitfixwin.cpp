#include "shell/unitfixwin.h"

TFormFixWin* FormFixWin = nullptr;

TFormFixWin::TFormFixWin(QWidget* parent) : QDialog(parent) { setWindowTitle("FormFixWin"); }

TFormFixWin::~TFormFixWin() = default;

void TFormFixWin::FixForm(QWidget* form) { (void)form; }
