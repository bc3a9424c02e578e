/*
 * Builds the fixed-size query window: a column of caption and value label pairs, a text area, and
 * four radio buttons that start disabled. At creation only the loader-version label is cleared;
 * nothing here fills the other labels.
 */
#include "link/unitquery.h"

TFormQuery* FormQuery = nullptr;

namespace {
// Places the caption at x 10 and the plain-text value label at x 85, both 17 pixels high on row y.
// Only the value label is returned; the caption stays owned by the parent.
QLabel* RawLabel(QWidget* parent, const char* caption, int y) {
    auto* c = new QLabel(caption, parent);
    c->setGeometry(10, y, 70, 17);
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(85, y, 405, 17);
    return l;
}
}  // namespace

// Not scaled: a developer's window, shown as designed, at a fixed size like every window.
TFormQuery::TFormQuery(QWidget* parent) : QDialog(parent) {
    FormQuery = this;  // created with the main window: its global is set first
    setWindowTitle("Query");
    setFixedSize(500, 520);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    int y = 10;
    // next returns the current y and then advances it by 20, so rows fall at 10, 30, 50 and so on.
    // After the fourteen rows y is 290, and the text area starts at 295.
    auto next = [&y] { return (y += 20) - 20; };
    LabelDate = RawLabel(this, "Date:", next());
    LabelTime = RawLabel(this, "Time:", next());
    LabelConfigZ = RawLabel(this, "Config Z:", next());
    LabelEstatus = RawLabel(this, "E status:", next());
    LabelHstatus = RawLabel(this, "H status:", next());
    LabelSwitch = RawLabel(this, "Switches:", next());
    LabelSerNo = RawLabel(this, "Serial no:", next());
    LabelOstatus = RawLabel(this, "O status:", next());
    LabelFWver = RawLabel(this, "Firmware:", next());
    LabelBright = RawLabel(this, "Brightness:", next());
    LabelMinBr = RawLabel(this, "MinBr:", next());
    LabelMaxBr = RawLabel(this, "MaxBr:", next());
    LabelLoaderVersion = RawLabel(this, "Loader:", next());
    LabelGeneral = RawLabel(this, "", next());
    MemoConfig = new QPlainTextEdit(this);
    MemoConfig->setGeometry(10, y + 5, 300, 225);
    MemoConfig->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The radio buttons stack beside the text area from its top, 24 pixels apart: 295, 319, 343
    // and 367.
    int ry = y + 5;
    for (auto [button, caption] : {std::pair{&RadioButton7, "Set Brightness 100%"},
                                   {&RadioButton8, "Set Brightness 40% "},
                                   {&RadioButton26, "Set Brightness 25%"},
                                   {&RadioButton27, "Force Timeout"}}) {
        *button = new QRadioButton(caption, this);
        (*button)->setGeometry(320, ry, 170, 20);
        (*button)->setEnabled(false);
        ry += 24;
    }
    FormCreate();
}

TFormQuery::~TFormQuery() = default;

void TFormQuery::FormCreate() {
    LabelLoaderVersion->clear();
}
