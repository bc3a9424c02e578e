#pragma once

#include <QDialog>

class TFormOldLogs : public QDialog {
    Q_OBJECT
public:
    explicit TFormOldLogs(QWidget* parent = nullptr);
    ~TFormOldLogs() override;
};

extern TFormOldLogs* FormOldLogs;
