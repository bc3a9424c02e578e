#pragma once

#include <QDialog>

class TFormComponents : public QDialog {
    Q_OBJECT
public:
    explicit TFormComponents(QWidget* parent = nullptr);
    ~TFormComponents() override;
};

extern TFormComponents* FormComponents;
