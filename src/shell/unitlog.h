// The main log: the one log sink of the system. Any thread may append; the window catches up on
// the user-interface thread and the whole log is saved at exit.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <string>
#include <vector>

#include "shell/logentry.h"
#include "shell/logmodel.h"
#include "shell/logview.h"

class TFormLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);
    ~TFormLog() override;

    // Worker threads that post to the thread mailbox sleep twice this many milliseconds first.
    int MailboxDelay = 70;
    bool AllowResize = false;

    LogView* MemoLog;
    QLineEdit* EditAddToLog;
    QCheckBox* CheckBoxIOLog;
    QPushButton* BitBtnCopyLog2Clipboard;
    QPushButton* BitBtnOpenLog;
    QPushButton* BitBtnAdd2Log;
    QPushButton* BitBtnExit;

    // Appends one entry; safe on any thread. An empty type appends nothing.
    void AddToLog(bool inLine, int indent, const std::string& type, const std::string& message,
                  bool openTag, bool closeTag);
    // Appends the ERROR entry for a runtime or socket error number.
    void LogSocketError(int code);

    // Every line of the log so far.
    std::vector<std::string> Lines() const;
    const LogModel& Model() const { return model_; }

    // Writes the log to LogsFolder/KVRlog<stamp>.log (numbered when that name is taken); answers
    // the path written, or "" on failure.
    std::string SaveLog();

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void BitBtnCopyLog2ClipboardClick();
    void BitBtnOpenLogClick();
    void BitBtnAdd2LogClick();
    void CheckBoxIOLogClick();
    void FormDblClick();
    void BitBtnExitClick();
    bool FormCanResize() const { return AllowResize; }

    // The settings files, read and flattened when the log is created; the XML-like reader.
    std::string MemoDefaults;
    std::string MemoSettings;
    std::vector<std::string> MemoXMLtableDefaults;
    std::vector<std::string> MemoXMLtableSettings;
    void LoadSettingsFiles();
    void ParseXML(std::vector<std::string>& table, const std::string& source);
    bool GetXMLtableValue(const std::string& key, std::string& value,
                          const std::vector<std::string>& table);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ReadStampSettings();
    logentry::StampOptions StampSettings();

    LogModel model_;
    // The settings form's stamp options as last read on the user-interface thread.
    std::atomic<bool> suppressStamp_{false};
    std::atomic<bool> msInStamp_{false};
    std::atomic<bool> usDate_{true};
};

extern TFormLog* FormLog;
