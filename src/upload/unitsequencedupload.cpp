#include "upload/unitsequencedupload.h"

#include "shell/unitfixwin.h"

TFormSequencedUpload* FormSequencedUpload = nullptr;

TFormSequencedUpload::TFormSequencedUpload(QWidget* parent) : QDialog(parent) {
    FormSequencedUpload = this;  // created with the main window: its global is set first
    setWindowTitle("Sequenced Upload");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSequencedUpload::~TFormSequencedUpload() = default;
