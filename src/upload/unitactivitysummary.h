#pragma once

#include <QDialog>

class TFormActivity : public QDialog {
    Q_OBJECT
public:
    explicit TFormActivity(QWidget* parent = nullptr);
    ~TFormActivity() override;
};

extern TFormActivity* FormActivity;
