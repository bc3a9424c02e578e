#pragma once

#include <QDialog>

class TFormSequencedUpload : public QDialog {
    Q_OBJECT
public:
    explicit TFormSequencedUpload(QWidget* parent = nullptr);
    ~TFormSequencedUpload() override;
};

extern TFormSequencedUpload* FormSequencedUpload;
