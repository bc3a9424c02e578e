// A colour box: a drop-down of named colours; the selected colour is the setting.
#pragma once

#include <QColor>
#include <QComboBox>
#include <string>
#include <utility>
#include <vector>

class TColorBox : public QComboBox {
    Q_OBJECT
public:
    using Item = std::pair<std::string, QColor>;
    TColorBox(const std::vector<Item>& items, const std::string& selected, QWidget* parent = nullptr);

    QColor Selected() const;
    // Selects the item of that colour; answers false (and changes nothing) when none has it.
    bool SelectColor(const QColor& colour);
};
