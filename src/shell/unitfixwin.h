// Window scaling: rescales a form's controls for the screen's pixel density and fixes its size.
#pragma once

#include <QDialog>

class TFormFixWin : public QDialog {
    Q_OBJECT
public:
    explicit TFormFixWin(QWidget* parent = nullptr);
    ~TFormFixWin() override;

    // Called by every scaled form's constructor.
    void FixForm(QWidget* form);
};

extern TFormFixWin* FormFixWin;
