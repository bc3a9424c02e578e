#pragma once

#include <QDialog>

class TFormQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuery(QWidget* parent = nullptr);
    ~TFormQuery() override;
};

extern TFormQuery* FormQuery;
