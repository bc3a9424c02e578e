#pragma once

#include <QDialog>

class TFormResizeDisplay : public QDialog {
    Q_OBJECT
public:
    explicit TFormResizeDisplay(QWidget* parent = nullptr);
    ~TFormResizeDisplay() override;
};

extern TFormResizeDisplay* FormResizeDisplay;
