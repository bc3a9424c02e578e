// The saved-log viewer: shows a log file of an earlier run as plain text.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

class TFormOldLogs : public QDialog {
    Q_OBJECT
public:
    explicit TFormOldLogs(QWidget* parent = nullptr);
    ~TFormOldLogs() override;

    QPlainTextEdit* MemoLog = nullptr;
    QPushButton* BitBtnOpenLog = nullptr;
    QPushButton* BitBtnCopyLog = nullptr;
    QPushButton* BitBtnExit = nullptr;
    bool AllowResize = false;

    void BitBtnOpenLogClick();
    void BitBtnExitClick();
    bool FormCanResize() const { return AllowResize; }
};

extern TFormOldLogs* FormOldLogs;
