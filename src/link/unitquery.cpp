#include "link/unitquery.h"

#include "shell/unitfixwin.h"

TFormQuery* FormQuery = nullptr;

TFormQuery::TFormQuery(QWidget* parent) : QDialog(parent) {
    FormQuery = this;  // created with the main window: its global is set first
    setWindowTitle("Query");
    resize(400, 300);
    LabelConfigZ = new QLabel(this);
    LabelConfigZ->setTextFormat(Qt::PlainText);
    LabelConfigZ->setGeometry(10, 10, 380, 17);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormQuery::~TFormQuery() = default;
