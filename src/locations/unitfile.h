#pragma once

#include <QDialog>

class TFormFile : public QDialog {
    Q_OBJECT
public:
    explicit TFormFile(QWidget* parent = nullptr);
    ~TFormFile() override;
};

extern TFormFile* FormFile;
