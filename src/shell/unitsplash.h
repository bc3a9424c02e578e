#pragma once

#include <QDialog>

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);
    ~TFormSplash() override;
};

extern TFormSplash* FormSplash;
