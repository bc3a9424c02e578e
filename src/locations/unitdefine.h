#pragma once

#include <QDialog>

class TFormDefine : public QDialog {
    Q_OBJECT
public:
    explicit TFormDefine(QWidget* parent = nullptr);
    ~TFormDefine() override;
};

extern TFormDefine* FormDefine;
