// The I/O log: a coloured trace of the traffic with the displays. Also holds the folder paths.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QPushButton>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/logmodel.h"
#include "shell/logview.h"

class TFormIOLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormIOLog(QWidget* parent = nullptr);
    ~TFormIOLog() override;

    // Folder paths: ProgramFolder ends with "/", the other four have no trailing separator.
    std::string ProgramFolder;
    std::string ImagesFolder;
    std::string LocationsFolder;
    std::string ReportsFolder;
    std::string LogsFolder;

    bool AllowResize = false;
    LogView* RichEditIO;
    QCheckBox* CheckBoxLogIO;
    QPushButton* BitBtnExit;

    // The five colours of the I/O log (0xRRGGBB), black until the window is first activated.
    std::atomic<uint32_t> CommandsColour{0};
    std::atomic<uint32_t> RepliesColour{0};
    std::atomic<uint32_t> InformationColour{0};
    std::atomic<uint32_t> ErrorsColour{0};
    std::atomic<uint32_t> WarningsColour{0};

    // Appends one line (trailing CR and LF removed) in that colour; safe on any thread.
    void AddLine(const std::string& text, const QColor& colour);
    void AddCommand(const std::string& text);
    void AddReply(const std::string& text);
    void AddInformation(const std::string& text);
    void AddError(const std::string& text);

    // Every line so far, and with their colours.
    std::vector<std::string> Lines() const;
    const LogModel& Model() const { return model_; }

    // Writes the log to LogsFolder/QuiIOlog<stamp>.rtf (numbered when that name is taken); answers
    // the path written, or "" on failure.
    std::string SaveIOLog();

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void BitBtnExitClick();
    bool FormCanResize() const { return AllowResize; }

    // Fills the five folder fields from the program's full path.
    void ComputeFolders(const std::string& executablePath);

    // Closing by any means (close box, "Done ", Escape) ends in here.
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Add(const std::string& text, uint32_t rgb);

    LogModel model_;
};

// The running program's full path (from /proc/self/exe, unless a test set another).
std::string ExecutablePath();
// Tests build a program folder of their own; an empty path restores /proc/self/exe.
void SetExecutablePath(const std::string& path);

extern TFormIOLog* FormIOLog;
