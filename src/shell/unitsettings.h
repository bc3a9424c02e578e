// The settings window: its controls hold the live settings that every subsystem reads.
#pragma once

#include <QCheckBox>
#include <QDialog>

#include "shell/colorbox.h"

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);
    ~TFormSettings() override;

    // Log tab
    QCheckBox* CheckBoxMSinTimeStamp;
    QCheckBox* CheckBoxUSdateFormat;
    QCheckBox* CheckBoxSuppressTimeStamp;
    QCheckBox* CheckBoxUserCommentInline;
    // Visual tab: the I/O log colours
    TColorBox* ColorBoxCommandsIO;
    TColorBox* ColorBoxRepliesIO;
    TColorBox* ColorBoxInformationIO;
    TColorBox* ColorBoxErrorsIO;
    TColorBox* ColorBoxWarningsIO;
};

extern TFormSettings* FormSettings;
