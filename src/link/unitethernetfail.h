// Help shown when a display over TCP cannot be reached: the likely reasons and remedies.
#pragma once

#include "link/failurehelp.h"

class TFormEthernetFail : public FailureHelpDialog {
    Q_OBJECT
public:
    explicit TFormEthernetFail(QWidget* parent = nullptr);
    ~TFormEthernetFail() override;
};

extern TFormEthernetFail* FormEthernetFail;
