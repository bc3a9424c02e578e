#pragma once

#include <QDialog>

class TFormSerialFail : public QDialog {
    Q_OBJECT
public:
    explicit TFormSerialFail(QWidget* parent = nullptr);
    ~TFormSerialFail() override;
};

extern TFormSerialFail* FormSerialFail;
