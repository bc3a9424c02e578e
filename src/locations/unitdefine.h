// The display-type window: the location's 16 display types with their module files.
#pragma once

#include <QDialog>
#include <array>

#include "locations/display.h"

class TImage;
class QWidget;

class TFormDefine : public QDialog {
    Q_OBJECT
public:
    explicit TFormDefine(QWidget* parent = nullptr);
    ~TFormDefine() override;

    std::array<AvailableDisplayType, MaxDisplayTypes> DisplayTypes;
    // A slot is in use exactly when its TypeTabs entry is set.
    std::array<QWidget*, MaxDisplayTypes> TypeTabs{};
    std::array<TImage*, MaxDisplayTypes> TypeImages{};
    std::array<QWidget*, MaxDisplayTypes> PaletteTabs{};
    std::array<TImage*, MaxDisplayTypes> PaletteImages{};
    int CurrentType = -1;
    int CurrentPage = -1;
    int SelectedPaletteType = -1;
    int PalettePage = -1;
};

extern TFormDefine* FormDefine;
