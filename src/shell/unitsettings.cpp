#include "shell/unitsettings.h"

#include "shell/unitfixwin.h"

TFormSettings* FormSettings = nullptr;

namespace {
const std::vector<TColorBox::Item>& IOColours() {
    static const std::vector<TColorBox::Item> items = {
        {"Black", QColor(0, 0, 0)},          {"Aqua", QColor(0, 255, 255)},
        {"Blue", QColor(0, 0, 255)},         {"Bright Green", QColor(0, 255, 0)},
        {"Cream", QColor(255, 254, 163)},    {"Fuchsia", QColor(255, 0, 255)},
        {"Green", QColor(0, 128, 0)},        {"Light Blue", QColor(51, 153, 255)},
        {"Maroon", QColor(128, 0, 0)},       {"Purple", QColor(128, 0, 128)},
        {"Red", QColor(255, 0, 0)},          {"Teal", QColor(0, 128, 128)},
        {"Yellow", QColor(255, 255, 0)}};
    return items;
}
}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Settings");
    CheckBoxMSinTimeStamp = new QCheckBox("Milliseconds in time stamp.", this);
    CheckBoxUSdateFormat = new QCheckBox("US date format.", this);
    CheckBoxSuppressTimeStamp = new QCheckBox("Suppress time stamp.", this);
    CheckBoxUserCommentInline = new QCheckBox("User comments in-line.", this);
    ColorBoxCommandsIO = new TColorBox(IOColours(), "Green", this);
    ColorBoxRepliesIO = new TColorBox(IOColours(), "Blue", this);
    ColorBoxInformationIO = new TColorBox(IOColours(), "Maroon", this);
    ColorBoxErrorsIO = new TColorBox(IOColours(), "Red", this);
    ColorBoxWarningsIO = new TColorBox(IOColours(), "Fuchsia", this);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSettings::~TFormSettings() = default;
