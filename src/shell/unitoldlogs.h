// The saved-log viewer: shows a log file of an earlier run as plain text.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstddef>

// The largest saved log the viewer reads: some 600,000 entries of a long session (a log of
// 200,000 entries is about 20 MB). A larger file is refused, not allocated.
constexpr size_t MaxSavedLogBytes = size_t(64) << 20;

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
