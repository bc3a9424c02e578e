// The query window: the raw replies of the last status query. Normally hidden; the Development
// menu's "Show Query" shows it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

class TFormQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuery(QWidget* parent = nullptr);
    ~TFormQuery() override;

    void FormCreate();

    QPlainTextEdit* MemoConfig = nullptr;  // the configuration reply, one line per line
    QLabel* LabelDate = nullptr;
    QLabel* LabelTime = nullptr;
    QLabel* LabelConfigZ = nullptr;  // also the size reply of the last connect
    QLabel* LabelEstatus = nullptr;
    QLabel* LabelHstatus = nullptr;
    QLabel* LabelSwitch = nullptr;
    QLabel* LabelSerNo = nullptr;
    QLabel* LabelOstatus = nullptr;
    QLabel* LabelFWver = nullptr;
    QLabel* LabelBright = nullptr;
    QLabel* LabelMinBr = nullptr;
    QLabel* LabelMaxBr = nullptr;
    QLabel* LabelLoaderVersion = nullptr;  // set by the loader-mode entry of an upload
    QLabel* LabelGeneral = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QRadioButton* RadioButton8 = nullptr;
    QRadioButton* RadioButton26 = nullptr;
    QRadioButton* RadioButton27 = nullptr;
};

extern TFormQuery* FormQuery;
