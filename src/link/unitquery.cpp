#include "link/unitquery.h"

#include "shell/unitfixwin.h"

TFormQuery* FormQuery = nullptr;

TFormQuery::TFormQuery(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Query");
    resize(400, 300);
    LabelConfigZ = new QLabel(this);
    LabelConfigZ->setTextFormat(Qt::PlainText);
    LabelConfigZ->setGeometry(10, 10, 380, 17);
    LabelLoaderVersion = new QLabel(this);
    LabelLoaderVersion->setTextFormat(Qt::PlainText);
    LabelLoaderVersion->setGeometry(10, 32, 380, 17);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormQuery::~TFormQuery() = default;
