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

    QPlainTextEdit* MemoConfig;  // the configuration reply, one line per line
    QLabel* LabelDate;
    QLabel* LabelTime;
    QLabel* LabelConfigZ;  // also the size reply of the last connect
    QLabel* LabelEstatus;
    QLabel* LabelHstatus;
    QLabel* LabelSwitch;
    QLabel* LabelSerNo;
    QLabel* LabelOstatus;
    QLabel* LabelFWver;
    QLabel* LabelBright;
    QLabel* LabelMinBr;
    QLabel* LabelMaxBr;
    QLabel* LabelLoaderVersion;  // set by the loader-mode entry of an upload
    QLabel* LabelGeneral;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton8;
    QRadioButton* RadioButton26;
    QRadioButton* RadioButton27;
};

extern TFormQuery* FormQuery;
