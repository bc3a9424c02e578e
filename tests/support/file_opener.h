// Stands in for the desktop's handler of local files while it lives: notes each file the program
// asks the desktop to open (a report for the spreadsheet program), and opens nothing.
#pragma once

#include <QObject>
#include <QUrl>
#include <vector>

class FileOpener : public QObject {
    Q_OBJECT
public:
    FileOpener();
    ~FileOpener() override;

    std::vector<QUrl> asked;

public slots:
    void Open(const QUrl& url);
};
