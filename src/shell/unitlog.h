// The main log: the one log sink of the system. Any thread may append.
#pragma once

#include <QDialog>
#include <mutex>
#include <string>
#include <vector>

class TFormLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);
    ~TFormLog() override;

    int MailboxDelay = 70;

    void AddToLog(bool inLine, int indent, const std::string& type, const std::string& message,
                  bool openTag, bool closeTag);
    void LogSocketError(int code);

    // Every line of the log so far (for tests and the saved file).
    std::vector<std::string> Lines() const;

    // The settings files, read and flattened when the log is created; the XML-like reader.
    std::string MemoDefaults;
    std::string MemoSettings;
    std::vector<std::string> MemoXMLtableDefaults;
    std::vector<std::string> MemoXMLtableSettings;
    void LoadSettingsFiles();
    void ParseXML(std::vector<std::string>& table, const std::string& source);
    bool GetXMLtableValue(const std::string& key, std::string& value,
                          const std::vector<std::string>& table);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

extern TFormLog* FormLog;
