#pragma once

#include <QDialog>

class TFormIPconnect : public QDialog {
    Q_OBJECT
public:
    explicit TFormIPconnect(QWidget* parent = nullptr);
    ~TFormIPconnect() override;
};

extern TFormIPconnect* FormIPconnect;
