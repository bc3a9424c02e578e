// The body shared by the two link-failure help windows: a warning picture, the opening text, a
// table of likely reasons with their remedies, and an OK button.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "shell/timage.h"

struct FailureReason {
    const char* reason;
    const char* resolution;
};

class FailureHelpDialog : public QDialog {
    Q_OBJECT
public:
    TImage* ImageWarning;
    QLabel* LabelIntro;
    QLabel* LabelReasonHeading;
    QLabel* LabelResolutionHeading;
    std::vector<QLabel*> ReasonLabels;
    std::vector<QLabel*> ResolutionLabels;
    QPushButton* ButtonOK;

    // True only while the window is fitted to its controls: the user cannot resize it.
    bool AllowResize = false;
    bool FormCanResize() const { return AllowResize; }
    void ButtonOKClick();

protected:
    FailureHelpDialog(QWidget* parent, const char* caption,
                      const std::vector<FailureReason>& reasons);
};
