#pragma once

#include <QDialog>
#include <QLabel>

class TFormQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFormQuery(QWidget* parent = nullptr);
    ~TFormQuery() override;

    // The last size reply of a connect.
    QLabel* LabelConfigZ;
    // The loader text of the last firmware upload's loader check.
    QLabel* LabelLoaderVersion;
};

extern TFormQuery* FormQuery;
