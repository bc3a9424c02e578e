// Window scaling: rescales a form's controls for the screen's pixel density and fixes its size.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace fixwin {
// A design value times a ratio, rounded half up by truncating value * ratio + 0.5.
int ScaleValue(int value, float ratio);
// The font height (negative: pixel height of the characters) that a point size has at 96 pixels
// per inch, truncated toward zero.
int HeightForPoints(int points);
// The point size a font of that height has at pixelsPerInch, rounded to the nearest integer.
int PointsForHeight(int height, int pixelsPerInch);
// Places a window centred on the screen, shifted by `offset`; windows of the same size placed
// with different offsets do not hide each other.
void PlaceOnScreen(QWidget* form, QPoint offset);
}  // namespace fixwin

class TFormFixWin : public QDialog {
    Q_OBJECT
public:
    explicit TFormFixWin(QWidget* parent = nullptr);
    ~TFormFixWin() override;

    // Reference controls of known design size: whatever the toolkit makes of them gives the ratios.
    QTableWidget* StringGrid1;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;

    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    float EditScale = 1.0f;
    int DpiX = 96;
    int DpiY = 96;

    // Sets the ratios from the measured sizes of the reference controls (the constructor does so
    // with their actual sizes; tests may give others).
    void SetMeasuredSizes(int gridWidth, int gridHeight, int editHeight);

    // Called by every scaled form's constructor: scales its controls, sizes it to them and fixes
    // its size.
    void FixForm(QWidget* form);
    void FixComponent(QWidget* control);
    void ScaleBounds(QWidget* control);
    void FixFont(QWidget* control);

private:
    bool Unscaled() const { return ScaleX == 1.0f && ScaleY == 1.0f; }
};

extern TFormFixWin* FormFixWin;
