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

    QLabel* Label1;
    QLabel* LabelSpecified;
    TImage* ImageSpecified;
    QLabel* LabelDisplayReported;
    QLabel* LabelReported;
    TImage* ImageReturned;
    QLabel* LabelAvailableDisplays;
    QLabel* LabelAccept;
    QPushButton* BitBtnAccept;
    QPushButton* BitBtnReject;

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
