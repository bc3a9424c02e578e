/*
 * Builds a drop-down whose items carry a 12-pixel colour swatch and the QColor as item data, which
 * Selected and SelectColor read back.
 */
#include "shell/colorbox.h"

#include <QPixmap>

#include "platform/text.h"

TColorBox::TColorBox(const std::vector<Item>& items, const std::string& selected, QWidget* parent)
    : QComboBox(parent) {
    for (const Item& item : items) {
        QPixmap swatch(12, 12);
        swatch.fill(item.second);
        addItem(QIcon(swatch), L1(item.first), item.second);
    }
    // Matched by name; an unknown name keeps the first item, which the combo box selected when it
    // was added.
    int i = findText(L1(selected));
    if (i >= 0) setCurrentIndex(i);
}

QColor TColorBox::Selected() const { return currentData().value<QColor>(); }

bool TColorBox::SelectColor(const QColor& colour) {
    for (int i = 0; i < count(); ++i)
        if (itemData(i).value<QColor>() == colour) {
            setCurrentIndex(i);
            return true;
        }
    return false;
}
