// "Display Inconsistency": a connected display reported another size than its type; the user
// adopts the reported size when a type of the location has it, or refuses it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TImage;

class TFormResizeDisplay : public QDialog {
    Q_OBJECT
public:
    explicit TFormResizeDisplay(QWidget* parent = nullptr);
    ~TFormResizeDisplay() override;

    QLabel* Label1 = nullptr;
    QLabel* LabelSpecified = nullptr;
    TImage* ImageSpecified = nullptr;
    QLabel* LabelDisplayReported = nullptr;
    QLabel* LabelReported = nullptr;
    TImage* ImageReturned = nullptr;
    QLabel* LabelAvailableDisplays = nullptr;
    QLabel* LabelAccept = nullptr;
    QPushButton* BitBtnAccept = nullptr;
    QPushButton* BitBtnReject = nullptr;

    // Fills the dialog for the main window's selected display and its reported size.
    void FormActivate();
    void BitBtnAcceptClick();
    void BitBtnRejectClick();

    // The first type slot whose palette picture has ImageReturned's size; -1 when none.
    int MatchingType() const;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormResizeDisplay* FormResizeDisplay;
