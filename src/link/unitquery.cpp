#include "link/unitquery.h"

#include "shell/unitfixwin.h"

TFormQuery* FormQuery = nullptr;

TFormQuery::TFormQuery(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Query");
    resize(400, 300);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormQuery::~TFormQuery() = default;
