#pragma once

#include <QDialog>

class TFormEthernetFail : public QDialog {
    Q_OBJECT
public:
    explicit TFormEthernetFail(QWidget* parent = nullptr);
    ~TFormEthernetFail() override;
};

extern TFormEthernetFail* FormEthernetFail;
