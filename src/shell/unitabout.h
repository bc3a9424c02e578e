// The about box: release, build and owner captions (also written to the log at start-up).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "shell/timage.h"

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    TImage* ImageAbout;
    QLabel* LabelRelease;
    QLabel* LabelDateTimeStamp;
    QLabel* LabelCopyright;
    QLabel* LabelUserLine1;
    QLabel* LabelUserLine2;
    QPushButton* ButtonOK;

    // True only while the window is fitted to its controls: the user cannot resize it.
    bool AllowResize = false;
    bool FormCanResize() const { return AllowResize; }

    void ButtonOKClick();
};

extern TFormAbout* FormAbout;
