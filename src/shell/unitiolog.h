// The I/O log: a coloured trace of the traffic with the displays. Also holds the folder paths.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <string>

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

    QCheckBox* CheckBoxLogIO;

    void AddLine(const std::string& text, const QColor& colour);
    void AddCommand(const std::string& text);
    void AddReply(const std::string& text);
    void AddInformation(const std::string& text);
    void AddError(const std::string& text);

    void FormCreate();
    // Fills the five folder fields from the program's full path.
    void ComputeFolders(const std::string& executablePath);
};

// The running program's full path (from /proc/self/exe, unless a test set another).
std::string ExecutablePath();
// Tests build a program folder of their own; an empty path restores /proc/self/exe.
void SetExecutablePath(const std::string& path);

extern TFormIOLog* FormIOLog;
