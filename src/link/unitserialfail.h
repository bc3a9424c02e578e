// Help shown when a display on a serial line does not answer: the likely reasons and remedies.
#pragma once

#include "link/failurehelp.h"

class TFormSerialFail : public FailureHelpDialog {
    Q_OBJECT
public:
    explicit TFormSerialFail(QWidget* parent = nullptr);
    ~TFormSerialFail() override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormSerialFail* FormSerialFail;
